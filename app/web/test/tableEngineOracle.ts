// The table engine's first, straightforward reading and formatting of pipe tables: every line
// split and parsed on its own, each operation rebuilding the whole table. Kept only as the oracle
// the engine's tests compare its faster reading against, byte for byte (lines and rows are split
// by the engine's own `splitTableLines` and `parseTableRow`, which the faster reading mirrors).

import {
  lineIndexAt,
  parseTableRow,
  splitTableLines,
  type LocatedTable,
  type ParsedRow,
  type TableAlignment,
  type TableBlock,
  type TableLine,
  type TableModel,
} from "../editor/markdownRendering/tableRead";
import type { FormattedTable, TableCellValue, TableEdit } from "../editor/markdownRendering/tableEdit";

/** The note's lines (the engine's own line splitter, which the faster reading does not use). */
export const splitLines = (text: string): TableLine[] => splitTableLines(text);

const isBlank = (text: string) => text.trim().length === 0;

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

function padCells(cells: readonly string[], count: number): string[] {
  const padded = cells.slice(0, count).map((cell) => cell.trim());
  while (padded.length < count) padded.push("");
  return padded;
}

const clamp = (value: number, low: number, high: number) => Math.min(Math.max(value, low), high);

export function locateTable(source: string, position: number): LocatedTable | null {
  const lines = splitLines(source);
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

const ALIGNMENTS: readonly TableAlignment[] = ["left", "right", "center"];


function pad(cells: readonly string[] | undefined, count: number): string[] {
  const out: string[] = [];
  for (let c = 0; c < count; c += 1) out.push((cells?.[c] ?? "").trim());
  return out;
}

export function formatTableModel(model: TableModel): FormattedTable {
  const columnCount = model.rows.reduce((most, row) => Math.max(most, row.length), Math.max(1, model.header.length));
  const header = pad(model.header, columnCount);
  const rows = model.rows.map((row) => pad(row, columnCount));
  const alignments = Array.from({ length: columnCount }, (_, c) =>
    ALIGNMENTS.includes(model.alignments[c]) ? model.alignments[c] : "none",
  );
  const widths = Array.from({ length: columnCount }, (_, c) =>
    rows.reduce((most, row) => Math.max(most, row[c].length), Math.max(3, header[c].length)),
  );
  const dividerCells = widths.map((width, c) => {
    const dashes = "-".repeat(Math.max(3, width));
    switch (alignments[c]) {
      case "left":
        return `:${dashes}`;
      case "right":
        return `${dashes}:`;
      case "center":
        return `:${dashes}:`;
      default:
        return dashes;
    }
  });

  const lines: string[] = [];
  const cellOffsets: number[][] = [];
  let offset = 0;
  const writeRow = (cells: readonly string[], record: boolean) => {
    const offsets: number[] = [];
    let column = offset + 2;
    const parts = cells.map((cell, c) => {
      offsets.push(column);
      const text = cell.padEnd(widths[c], " ");
      column += text.length + 3;
      return text;
    });
    const line = `| ${parts.join(" | ")} |`;
    lines.push(line);
    if (record) cellOffsets.push(offsets);
    offset += line.length + 1;
  };
  writeRow(header, true);
  writeRow(dividerCells, false);
  for (const row of rows) writeRow(row, true);
  return { text: lines.join("\n"), cellOffsets };
}

function modelOf(table: LocatedTable): TableModel {
  return { header: [...table.header], alignments: [...table.alignments], rows: table.rows.map((row) => [...row]) };
}

/** The table replaced by `model`, cursor on (row, col) of the new text; every line keeps the header line's leading blanks. */
function applyModel(source: string, table: LocatedTable, model: TableModel, row: number, col: number): TableEdit {
  const formatted = formatTableModel(model);
  const r = clamp(row, 0, formatted.cellOffsets.length - 1);
  const c = clamp(col, 0, formatted.cellOffsets[r].length - 1);
  const indent = /^[ \t]*/.exec(source.slice(table.from, table.to))![0];
  const lines = formatted.text.split("\n");
  // The cell's line (header 0, divider 1, body row k on line k + 1) and its column in that line.
  const cursorLine = r === 0 ? 0 : r + 1;
  const lineStart = lines.slice(0, cursorLine).reduce((sum, line) => sum + line.length + 1, 0);
  const column = formatted.cellOffsets[r][c] - lineStart;
  const indentedLines = lines.map((line) => indent + line);
  const indentedLineStart = indentedLines.slice(0, cursorLine).reduce((sum, line) => sum + line.length + 1, 0);
  return {
    change: { from: table.from, to: table.to, insert: indentedLines.join("\n") },
    selection: table.from + indentedLineStart + indent.length + column,
  };
}

const sortCollator = new Intl.Collator(undefined, { numeric: true, sensitivity: "base" });

export function formatTableAt(source: string, position: number): TableEdit | null {
  const table = locateTable(source, position);
  return table && applyModel(source, table, modelOf(table), table.cursorRow, table.cursorCol);
}

export function sortTableByColumn(source: string, position: number, direction: "asc" | "desc" = "asc"): TableEdit | null {
  const table = locateTable(source, position);
  if (!table || table.rows.length < 2) return null;
  const model = modelOf(table);
  const col = table.cursorCol;
  const sign = direction === "desc" ? -1 : 1;
  model.rows.sort((a, b) => sign * sortCollator.compare(a[col].trim(), b[col].trim()));
  const row = table.cursorRow === 0 ? 1 : Math.min(table.cursorRow, model.rows.length);
  return applyModel(source, table, model, row, col);
}

export function setTableCells(source: string, position: number, cells: readonly TableCellValue[]): TableEdit | null {
  const table = locateTable(source, position);
  if (!table) return null;
  if (cells.length === 0) return { selection: table.cellPositions[clamp(table.cursorRow, 0, table.cellPositions.length - 1)][table.cursorCol] };
  const model = modelOf(table);
  let row = table.cursorRow;
  let col = table.cursorCol;
  for (const cell of cells) {
    row = clamp(Math.floor(cell.row) || 0, 0, model.rows.length);
    col = clamp(Math.floor(cell.col) || 0, 0, table.columnCount - 1);
    const value = cell.value ?? "";
    if (row === 0) model.header[col] = value;
    else model.rows[row - 1][col] = value;
  }
  return applyModel(source, table, model, row, col);
}
