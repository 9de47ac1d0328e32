// Reading pipe tables out of markdown text: lines, rows, dividers, fenced code, table blocks and
// the table under a position. Pure and stateless; nothing here throws on user text.

export type TableAlignment = "left" | "right" | "center" | "none";

export interface TableLine {
  text: string;
  /** Start of the line's text. */
  from: number;
  /** End of the line's text, before its line break. */
  to: number;
  /** After the line break (equal to `to` on the last line). */
  endWithBreak: number;
}

/** An editor document as the engine reads it (CodeMirror's `Text` fits). */
export interface TableDocument {
  readonly length: number;
  readonly lines: number;
  line(n: number): { from: number; to: number; text: string };
}

export type TableSource = string | TableDocument;

export interface CellRange {
  from: number;
  to: number;
  cursor: number;
}

export interface ParsedRow {
  cells: string[];
  ranges: CellRange[];
  delimiterCount: number;
  hasOuterPipes: boolean;
}

export interface TableModel {
  header: string[];
  alignments: TableAlignment[];
  rows: string[][];
}

export interface TableBlock {
  startLine: number;
  endLine: number;
}

export interface TableRead extends TableModel {
  from: number;
  to: number;
  startLine: number;
  endLine: number;
  columnCount: number;
  cursorRow: number;
  cursorCol: number;
  onDivider: boolean;
}

export interface LocatedTable extends TableRead {
  /** Per row (header first, divider left out) and column: where the cursor goes for that cell. */
  readonly cellPositions: number[][];
}

/** A table read for an edit. */
export interface TableToEdit extends LocatedTable {
  /** Where the cursor goes for one cell (row 0 = header), without making `cellPositions`. */
  cursorAt(row: number, col: number): number;
}

export interface MarkdownTableRange {
  from: number;
  to: number;
  lineRanges: { from: number; to: number }[];
}

// ---------------------------------------------------------------------------------------------
// Lines

let lastText: string | null = null;
let lastLines: TableLine[] = [];

function splitText(text: string): TableLine[] {
  // The engine is asked about the same text many times in a row (one call per table, per key).
  if (text === lastText) return lastLines;
  const lines: TableLine[] = [];
  let start = 0;
  for (;;) {
    const newline = text.indexOf("\n", start);
    if (newline < 0) {
      lines.push({ text: text.slice(start), from: start, to: text.length, endWithBreak: text.length });
      break;
    }
    lines.push({ text: text.slice(start, newline), from: start, to: newline, endWithBreak: newline + 1 });
    start = newline + 1;
  }
  lastText = text;
  lastLines = lines;
  return lines;
}

function splitDocument(doc: TableDocument): TableLine[] {
  const lines: TableLine[] = [];
  for (let n = 1; n <= doc.lines; n += 1) {
    const line = doc.line(n);
    lines.push({ text: line.text, from: line.from, to: line.to, endWithBreak: line.to });
  }
  for (let i = 0; i + 1 < lines.length; i += 1) lines[i].endWithBreak = lines[i + 1].from;
  return lines;
}

export function splitTableLines(source: TableSource): TableLine[] {
  return typeof source === "string" ? splitText(source) : splitDocument(source);
}

/** The character at `pos` ("\n" at a line end), or null outside the text. */
export function charAtSource(source: TableSource, pos: number): string | null {
  if (pos < 0 || pos >= source.length) return null;
  if (typeof source === "string") return source[pos];
  const lines = splitTableLines(source);
  const line = lines[lineIndexAt(lines, pos)];
  return pos >= line.to ? "\n" : line.text[pos - line.from];
}

/** Index of the line holding `position` (binary search; out-of-range positions clamp). */
export function lineIndexAt(lines: readonly TableLine[], position: number): number {
  if (position <= 0 || lines.length === 0) return 0;
  let low = 0;
  let high = lines.length - 1;
  if (position >= lines[high].endWithBreak) return high;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (position < lines[mid].endWithBreak) high = mid;
    else low = mid + 1;
  }
  return low;
}

// ---------------------------------------------------------------------------------------------
// Rows

const isBlank = (text: string) => text.trim().length === 0;
const isSpace = (char: string) => char === " " || char === "\t" || char === "\r" || char === "\n" || char === "\f" || char === "\v";

export function parseTableRow(line: string): ParsedRow | null {
  if (isBlank(line) || !line.includes("|")) return null;
  let start = 0;
  let end = line.length - 1;
  while (start <= end && isSpace(line[start])) start += 1;
  while (end >= start && isSpace(line[end])) end -= 1;
  const leading = line[start] === "|";
  const trailing = end > start && line[end] === "|" && line[end - 1] !== "\\";
  const contentFrom = leading ? start + 1 : start;
  const contentTo = trailing ? end : end + 1;

  const cells: string[] = [];
  const ranges: CellRange[] = [];
  let delimiterCount = 0;
  const addCell = (from: number, to: number) => {
    const raw = line.slice(from, to);
    const lead = raw.length - raw.trimStart().length;
    const text = raw.trim();
    cells.push(text);
    ranges.push({ from, to, cursor: text ? from + lead : from });
  };
  let cellStart = contentFrom;
  for (let i = contentFrom; i < contentTo; i += 1) {
    const char = line[i];
    if (char === "\\") {
      i += 1;
    } else if (char === "|") {
      addCell(cellStart, i);
      delimiterCount += 1;
      cellStart = i + 1;
    }
  }
  addCell(cellStart, Math.max(cellStart, contentTo));
  const hasOuterPipes = leading || trailing;
  if (delimiterCount === 0 && !hasOuterPipes) return null;
  return { cells, ranges, delimiterCount, hasOuterPipes };
}

export function parseDividerCell(cell: string): TableAlignment | null {
  return dividerAlignment(cell, 0, cell.length);
}

// ---------------------------------------------------------------------------------------------
// Rows read in place: a range of the text, scanned by character code, with nothing allocated for
// the rows that only need recognising. Each answers exactly what `parseTableRow` would.

const PIPE = 124;
const BACKSLASH = 92;
const COLON = 58;
const DASH = 45;

/** The whitespace that delimits a row: space, tab and the ASCII line breaks. */
const isRowSpace = (code: number) => code === 32 || (code >= 9 && code <= 13);

/** The whitespace that `String.prototype.trim` removes. */
function isTrimmable(code: number): boolean {
  if (code <= 32) return code === 32 || (code >= 9 && code <= 13);
  if (code < 0xa0) return false;
  return (
    code === 0xa0 || code === 0x1680 || (code >= 0x2000 && code <= 0x200a) || code === 0x2028 || code === 0x2029 || code === 0x202f || code === 0x205f || code === 0x3000 || code === 0xfeff
  );
}

/** The alignment of the divider cell `text[from, to)` (whitespace around it allowed), or null when it is none. */
function dividerAlignment(text: string, from: number, to: number): TableAlignment | null {
  let start = from;
  let end = to;
  while (start < end && isTrimmable(text.charCodeAt(start))) start += 1;
  while (end > start && isTrimmable(text.charCodeAt(end - 1))) end -= 1;
  const left = start < end && text.charCodeAt(start) === COLON;
  if (left) start += 1;
  const right = end > start && text.charCodeAt(end - 1) === COLON;
  if (right) end -= 1;
  if (end - start < 3) return null;
  for (let i = start; i < end; i += 1) if (text.charCodeAt(i) !== DASH) return null;
  if (left && right) return "center";
  if (left) return "left";
  if (right) return "right";
  return "none";
}

/** Where the cells of the row `text[from, to)` lie: after a leading pipe, before a trailing one. */
interface RowSpan {
  contentFrom: number;
  contentTo: number;
  outerPipes: boolean;
}

const rowSpan: RowSpan = { contentFrom: 0, contentTo: 0, outerPipes: false };

/** Fills `rowSpan` for the line `text[from, to)`; answers false for a line with nothing but spaces. */
function spanRow(text: string, from: number, to: number): boolean {
  let start = from;
  let end = to - 1;
  while (start <= end && isRowSpace(text.charCodeAt(start))) start += 1;
  while (end >= start && isRowSpace(text.charCodeAt(end))) end -= 1;
  if (start > end) return false;
  const leading = text.charCodeAt(start) === PIPE;
  const trailing = end > start && text.charCodeAt(end) === PIPE && text.charCodeAt(end - 1) !== BACKSLASH;
  rowSpan.contentFrom = leading ? start + 1 : start;
  rowSpan.contentTo = trailing ? end : end + 1;
  rowSpan.outerPipes = leading || trailing;
  return true;
}

/** Whether the line `text[from, to)` is a table row. */
function isRowAt(text: string, from: number, to: number): boolean {
  if (!spanRow(text, from, to)) return false;
  if (rowSpan.outerPipes) return true;
  for (let i = rowSpan.contentFrom; i < rowSpan.contentTo; i += 1) {
    const code = text.charCodeAt(i);
    if (code === BACKSLASH) i += 1;
    else if (code === PIPE) return true;
  }
  return false;
}

/** Whether the line `text[from, to)` is a table divider: a row whose every cell is dashes with optional colons. */
function isDividerAt(text: string, from: number, to: number): boolean {
  if (!isRowAt(text, from, to)) return false;
  const { contentFrom, contentTo } = rowSpan;
  let cellStart = contentFrom;
  for (let i = contentFrom; i < contentTo; i += 1) {
    const code = text.charCodeAt(i);
    if (code === BACKSLASH) i += 1;
    else if (code === PIPE) {
      if (dividerAlignment(text, cellStart, i) === null) return false;
      cellStart = i + 1;
    }
  }
  return dividerAlignment(text, cellStart, Math.max(cellStart, contentTo)) !== null;
}

/** Adds the trimmed cell `text[cellFrom, cellTo)` to `cells`, and where the cursor goes in it to `cursors`. */
function addCell(text: string, cellFrom: number, cellTo: number, cells: string[], cursors: number[]): void {
  let start = cellFrom;
  let end = cellTo;
  while (start < end && isTrimmable(text.charCodeAt(start))) start += 1;
  while (end > start && isTrimmable(text.charCodeAt(end - 1))) end -= 1;
  cells.push(start < end ? text.slice(start, end) : "");
  cursors.push(start < end ? start : cellFrom);
}

/**
 * Reads rows of `text`, in increasing order of position: the trimmed cells of each into `cells`,
 * and where the cursor goes in each (absolute) onto `cursors`. Every line must be a row
 * (`isRowAt`). Cells are found with the string search (rows without a backslash, most of them,
 * need no character loop), so a cold page reads a long table quickly too.
 */
function rowReader(text: string): (from: number, to: number, cells: string[], cursors: number[]) => void {
  // The first backslash at or after the rows read so far.
  let backslash = -1;
  return (from, to, cells, cursors) => {
    spanRow(text, from, to);
    const { contentFrom, contentTo } = rowSpan;
    if (backslash !== Infinity && backslash < contentFrom) {
      backslash = text.indexOf("\\", contentFrom);
      if (backslash < 0) backslash = Infinity;
    }
    let cellStart = contentFrom;
    if (backslash >= contentTo) {
      for (let pipe = text.indexOf("|", contentFrom); pipe >= 0 && pipe < contentTo; pipe = text.indexOf("|", pipe + 1)) {
        addCell(text, cellStart, pipe, cells, cursors);
        cellStart = pipe + 1;
      }
    } else {
      for (let i = contentFrom; i < contentTo; i += 1) {
        const code = text.charCodeAt(i);
        if (code === BACKSLASH) i += 1;
        else if (code === PIPE) {
          addCell(text, cellStart, i, cells, cursors);
          cellStart = i + 1;
        }
      }
    }
    addCell(text, cellStart, Math.max(cellStart, contentTo), cells, cursors);
  };
}

/** The index of the cell of row `text[from, to)` holding `position`: the first whose text ends at or after it. */
function cellIndexAt(text: string, from: number, to: number, position: number): number {
  spanRow(text, from, to);
  const { contentFrom, contentTo } = rowSpan;
  let index = 0;
  for (let i = contentFrom; i < contentTo; i += 1) {
    const code = text.charCodeAt(i);
    if (code === BACKSLASH) i += 1;
    else if (code === PIPE) {
      if (i >= position) return index;
      index += 1;
    }
  }
  return index;
}

// ---------------------------------------------------------------------------------------------
// Fenced code and table blocks

/** The code fence opening `text[from, to)` (up to three spaces, then three or more "`" or "~"), or null. */
function fenceAt(text: string, from: number, to: number): { char: number; count: number; end: number } | null {
  let start = from;
  while (start < to && start - from < 3 && text.charCodeAt(start) === 32) start += 1;
  const char = text.charCodeAt(start);
  if (start >= to || (char !== 96 && char !== 126)) return null;
  let end = start;
  while (end < to && text.charCodeAt(end) === char) end += 1;
  return end - start >= 3 ? { char, count: end - start, end } : null;
}

/** Which lines are fenced code (fence lines included); line `i` is `textOf(i)[fromOf(i), toOf(i))`. */
function codeFlagsOf(count: number, textOf: (i: number) => string, fromOf: (i: number) => number, toOf: (i: number) => number): Uint8Array {
  const flags = new Uint8Array(count);
  let open: { char: number; count: number } | null = null;
  for (let i = 0; i < count; i += 1) {
    const text = textOf(i);
    const from = fromOf(i);
    // Outside code, a line starting with neither a space nor a fence character opens nothing.
    const first = text.charCodeAt(from);
    if (!open && first !== 32 && first !== 96 && first !== 126) continue;
    const to = toOf(i);
    const fence = fenceAt(text, from, to);
    if (open) {
      flags[i] = 1;
      if (fence && fence.char === open.char && fence.count >= open.count && isBlank(text.slice(fence.end, to))) open = null;
    } else if (fence) {
      flags[i] = 1;
      open = fence;
    }
  }
  return flags;
}

/** Which lines are fenced code (fence lines included). */
export function codeLineFlags(lines: readonly TableLine[]): boolean[] {
  const flags = codeFlagsOf(lines.length, (i) => lines[i].text, () => 0, (i) => lines[i].text.length);
  return Array.from(flags, (flag) => flag === 1);
}

/**
 * The table blocks among `count` lines: a row followed by a divider starts one, which takes in the
 * rows after it. Fenced code holds no tables.
 */
function scanTableBlocks(count: number, isCode: (i: number) => boolean, isRow: (i: number) => boolean, isDivider: (i: number) => boolean): TableBlock[] {
  const blocks: TableBlock[] = [];
  let r = 0;
  while (r + 1 < count) {
    if (isCode(r) || !isRow(r) || isCode(r + 1) || !isDivider(r + 1)) {
      r += 1;
      continue;
    }
    let end = r + 1;
    while (end + 1 < count && !isCode(end + 1) && isRow(end + 1)) end += 1;
    blocks.push({ startLine: r, endLine: end });
    r = end + 1;
  }
  return blocks;
}

export function findTableBlocks(lines: readonly TableLine[]): TableBlock[] {
  const code = codeFlagsOf(lines.length, (i) => lines[i].text, () => 0, (i) => lines[i].text.length);
  return scanTableBlocks(
    lines.length,
    (i) => code[i] === 1,
    (i) => isRowAt(lines[i].text, 0, lines[i].text.length),
    (i) => isDividerAt(lines[i].text, 0, lines[i].text.length),
  );
}

/** Where each table of the text starts and ends (its first line's start, its last line's end). */
export function findTableSpans(text: string): { from: number; to: number }[] {
  const lines = textLinesOf(text);
  const blocks = scanTableBlocks(
    lines.count,
    (i) => lines.isCode(i),
    (i) => isRowAt(text, lines.from(i), lines.to(i)),
    (i) => isDividerAt(text, lines.from(i), lines.to(i)),
  );
  return blocks.map(({ startLine, endLine }) => ({ from: lines.from(startLine), to: lines.to(endLine) }));
}

export function findMarkdownTables(source: TableSource): MarkdownTableRange[] {
  const lines = splitTableLines(source);
  return findTableBlocks(lines).map(({ startLine, endLine }) => ({
    from: lines[startLine].from,
    to: lines[endLine].to,
    lineRanges: lines.slice(startLine, endLine + 1).map((line) => ({ from: line.from, to: line.to })),
  }));
}

// ---------------------------------------------------------------------------------------------
// The table under a position

const clamp = (value: number, low: number, high: number) => Math.min(Math.max(value, low), high);

/** A text's line starts and fenced-code lines, found once per text (the engine reads the same text many times in a row). */
class TextLines {
  readonly starts: number[] = [0];
  private code: Uint8Array | null = null;

  constructor(readonly text: string) {
    for (let at = text.indexOf("\n"); at >= 0; at = text.indexOf("\n", at + 1)) this.starts.push(at + 1);
  }

  get count(): number {
    return this.starts.length;
  }

  from(i: number): number {
    return this.starts[i];
  }

  /** End of line `i`, before its line break. */
  to(i: number): number {
    return i + 1 < this.starts.length ? this.starts[i + 1] - 1 : this.text.length;
  }

  /** The line holding `position` (a line break belongs to the line it ends; out-of-range positions clamp). */
  indexAt(position: number): number {
    let low = 0;
    let high = this.starts.length - 1;
    while (low < high) {
      const mid = (low + high + 1) >> 1;
      if (this.starts[mid] <= position) low = mid;
      else high = mid - 1;
    }
    return low;
  }

  isCode(i: number): boolean {
    this.code ??= codeFlagsOf(this.count, () => this.text, (line) => this.from(line), (line) => this.to(line));
    return this.code[i] === 1;
  }
}

let lastTextLines: TextLines | null = null;

function textLinesOf(text: string): TextLines {
  if (lastTextLines?.text !== text) lastTextLines = new TextLines(text);
  return lastTextLines;
}

/** An editor document as text (its lines are separated by single line breaks). */
export function sourceText(source: TableSource): string {
  if (typeof source === "string") return source;
  const parts: string[] = [];
  for (let n = 1; n <= source.lines; n += 1) parts.push(source.line(n).text);
  return parts.join("\n");
}

/** Reads the table holding `position` from the text; `text` is the text it was read from. */
export function locateTableIn(text: string, position: number): TableToEdit | null {
  const lines = textLinesOf(text);
  const isRow = (i: number) => !lines.isCode(i) && isRowAt(text, lines.from(i), lines.to(i));
  const index = lines.indexAt(position);
  if (!isRow(index)) return null;
  // The rows around the position: a table starts at the first of them followed by a divider and
  // takes in all the rest.
  let first = index;
  while (first > 0 && isRow(first - 1)) first -= 1;
  let last = index;
  while (last + 1 < lines.count && isRow(last + 1)) last += 1;
  let start = -1;
  for (let r = first; r < last && r <= index; r += 1) {
    if (isDividerAt(text, lines.from(r + 1), lines.to(r + 1))) {
      start = r;
      break;
    }
  }
  if (start < 0) return null;

  const readRowAt = rowReader(text);
  const header: string[] = [];
  // Where the cursor goes in each cell, all rows in one list: `rowCursors[r]` is where row r's
  // start (row 0 the header, the divider left out).
  const cursors: number[] = [];
  const rowCursors: number[] = [0];
  readRowAt(lines.from(start), lines.to(start), header, cursors);
  rowCursors.push(cursors.length);
  const dividerCells: string[] = [];
  readRowAt(lines.from(start + 1), lines.to(start + 1), dividerCells, []);
  const rows: string[][] = [];
  let columnCount = Math.max(1, header.length, dividerCells.length);
  for (let i = start + 2; i <= last; i += 1) {
    const cells: string[] = [];
    readRowAt(lines.from(i), lines.to(i), cells, cursors);
    rowCursors.push(cursors.length);
    if (cells.length > columnCount) columnCount = cells.length;
    rows.push(cells);
  }
  // Missing cells: empty text, the cursor at the end of their line.
  while (header.length < columnCount) header.push("");
  for (const cells of rows) while (cells.length < columnCount) cells.push("");
  const lineOfRow = (row: number) => (row === 0 ? start : start + 1 + row);
  const cursorAt = (row: number, col: number) => (rowCursors[row] + col < rowCursors[row + 1] ? cursors[rowCursors[row] + col] : lines.to(lineOfRow(row)));
  const alignments: TableAlignment[] = [];
  for (let c = 0; c < columnCount; c += 1) alignments.push(c < dividerCells.length ? (parseDividerCell(dividerCells[c]) ?? "none") : "none");

  const cursorCol = clamp(cellIndexAt(text, lines.from(index), lines.to(index), position), 0, columnCount - 1);
  const located = {
    header,
    alignments,
    rows,
    from: lines.from(start),
    to: lines.to(last),
    startLine: start,
    endLine: last,
    columnCount,
    cursorRow: index <= start + 1 ? 0 : clamp(index - start - 1, 0, rows.length),
    cursorCol,
    onDivider: index === start + 1,
  };
  // The positions of every cell as lists are made only when asked for: most edits need none.
  let cellPositions: number[][] | null = null;
  return Object.defineProperties(located as TableToEdit, {
    cellPositions: {
      enumerable: true,
      get: () => (cellPositions ??= Array.from({ length: rows.length + 1 }, (_, row) => Array.from({ length: columnCount }, (_, col) => cursorAt(row, col)))),
    },
    cursorAt: { value: cursorAt },
  });
}

export function locateTable(source: TableSource, position: number): LocatedTable | null {
  return locateTableIn(sourceText(source), position);
}

export function readTableAtPosition(source: TableSource, position: number): TableRead | null {
  const located = locateTable(source, position);
  if (!located) return null;
  const { header, alignments, rows, from, to, startLine, endLine, columnCount, cursorRow, cursorCol, onDivider } = located;
  return { header, alignments, rows, from, to, startLine, endLine, columnCount, cursorRow, cursorCol, onDivider };
}

// ---------------------------------------------------------------------------------------------
// Lines around a table

interface TableSpan {
  from: number;
  to: number;
}

export function isLineAboveTable(source: TableSource, position: number, table: TableSpan): boolean {
  const lines = splitTableLines(source);
  const first = lineIndexAt(lines, table.from);
  return first > 0 && lineIndexAt(lines, position) === first - 1;
}

export function isLineBelowTable(source: TableSource, position: number, table: TableSpan): boolean {
  const lines = splitTableLines(source);
  const last = lineIndexAt(lines, table.to);
  return last + 1 < lines.length && lineIndexAt(lines, position) === last + 1;
}

export function endOfLineAboveTable(source: TableSource, table: TableSpan): number {
  const lines = splitTableLines(source);
  const first = lineIndexAt(lines, table.from);
  return first > 0 ? lines[first - 1].to : 0;
}

export type PositionAfterTable =
  | { kind: "move"; anchor: number }
  | { kind: "insert"; from: number; insert: "\n"; anchor: number };

export function positionAfterTable(source: TableSource, table: TableSpan): PositionAfterTable {
  const lines = splitTableLines(source);
  const last = lineIndexAt(lines, table.to);
  if (last + 1 < lines.length) return { kind: "move", anchor: lines[last + 1].from };
  const end = source.length;
  return { kind: "insert", from: end, insert: "\n", anchor: end + 1 };
}
