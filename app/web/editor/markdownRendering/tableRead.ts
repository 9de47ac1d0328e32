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
  cellPositions: number[][];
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
  const match = /^(:?)-{3,}(:?)$/.exec(cell.trim());
  if (!match) return null;
  const left = match[1] === ":";
  const right = match[2] === ":";
  if (left && right) return "center";
  if (left) return "left";
  if (right) return "right";
  return "none";
}

function isDividerRow(row: ParsedRow | null): row is ParsedRow {
  return row !== null && row.cells.length > 0 && row.cells.every((cell) => parseDividerCell(cell) !== null);
}

// ---------------------------------------------------------------------------------------------
// Fenced code and table blocks

const FENCE = /^ {0,3}(`{3,}|~{3,})/;

/** Which lines are fenced code (fence lines included). */
export function codeLineFlags(lines: readonly TableLine[]): boolean[] {
  const flags = new Array<boolean>(lines.length).fill(false);
  let open: { char: string; count: number } | null = null;
  for (let i = 0; i < lines.length; i += 1) {
    const text = lines[i].text;
    if (open) {
      flags[i] = true;
      const match = FENCE.exec(text);
      if (match && match[1][0] === open.char && match[1].length >= open.count && isBlank(text.slice(match[0].length))) open = null;
      continue;
    }
    const match = FENCE.exec(text);
    if (match) {
      flags[i] = true;
      open = { char: match[1][0], count: match[1].length };
    }
  }
  return flags;
}

export function findTableBlocks(lines: readonly TableLine[]): TableBlock[] {
  const code = codeLineFlags(lines);
  const blocks: TableBlock[] = [];
  let r = 0;
  while (r + 1 < lines.length) {
    if (code[r] || code[r + 1] || !lines[r].text.includes("|")) {
      r += 1;
      continue;
    }
    if (!parseTableRow(lines[r].text) || !isDividerRow(parseTableRow(lines[r + 1].text))) {
      r += 1;
      continue;
    }
    let end = r + 1;
    while (end + 1 < lines.length && !code[end + 1] && !isBlank(lines[end + 1].text) && parseTableRow(lines[end + 1].text)) end += 1;
    blocks.push({ startLine: r, endLine: end });
    r = end + 1;
  }
  return blocks;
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

function padCells(cells: readonly string[], count: number): string[] {
  const padded = cells.slice(0, count).map((cell) => cell.trim());
  while (padded.length < count) padded.push("");
  return padded;
}

const clamp = (value: number, low: number, high: number) => Math.min(Math.max(value, low), high);

export function locateTable(source: TableSource, position: number): LocatedTable | null {
  const lines = splitTableLines(source);
  const index = lineIndexAt(lines, position);
  const block = findTableBlocks(lines).find((candidate) => candidate.startLine <= index && index <= candidate.endLine);
  if (!block) return null;
  const header = parseTableRow(lines[block.startLine].text)!;
  const divider = parseTableRow(lines[block.startLine + 1].text)!;
  const body: { line: TableLine; row: ParsedRow }[] = [];
  for (let i = block.startLine + 2; i <= block.endLine; i += 1) body.push({ line: lines[i], row: parseTableRow(lines[i].text)! });
  const columnCount = body.reduce((most, { row }) => Math.max(most, row.cells.length), Math.max(1, header.cells.length, divider.cells.length));
  const alignments: TableAlignment[] = [];
  for (let c = 0; c < columnCount; c += 1) alignments.push(c < divider.cells.length ? (parseDividerCell(divider.cells[c]) ?? "none") : "none");

  const line = lines[index];
  const row = parseTableRow(line.text)!;
  const offset = position - line.from;
  let cursorCol = row.ranges.findIndex((range) => range.to >= offset);
  if (cursorCol < 0) cursorCol = row.ranges.length - 1;
  cursorCol = clamp(cursorCol, 0, columnCount - 1);
  const onDivider = index === block.startLine + 1;
  const cursorRow = index <= block.startLine + 1 ? 0 : clamp(index - block.startLine - 1, 0, body.length);

  const positionRows = [{ line: lines[block.startLine], row: header }, ...body];
  const cellPositions = positionRows.map(({ line: rowLine, row: parsed }) => {
    const positions: number[] = [];
    for (let c = 0; c < columnCount; c += 1) positions.push(c < parsed.ranges.length ? rowLine.from + parsed.ranges[c].cursor : rowLine.to);
    return positions;
  });

  return {
    header: padCells(header.cells, columnCount),
    alignments,
    rows: body.map(({ row: parsed }) => padCells(parsed.cells, columnCount)),
    from: lines[block.startLine].from,
    to: lines[block.endLine].to,
    startLine: block.startLine,
    endLine: block.endLine,
    columnCount,
    cursorRow,
    cursorCol,
    onDivider,
    cellPositions,
  };
}

export function readTableAtPosition(source: TableSource, position: number): TableRead | null {
  const located = locateTable(source, position);
  if (!located) return null;
  const { cellPositions: _cellPositions, ...read } = located;
  return read;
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
