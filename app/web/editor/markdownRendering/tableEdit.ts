// Formatting pipe tables and the table editing operations. Every operation takes the whole text
// and a position and answers a `TableEdit` (one change plus the new cursor) or null when the
// position is not in a table or the operation does not apply.

import {
  charAtSource,
  locateTable,
  type LocatedTable,
  type TableAlignment,
  type TableModel,
  type TableSource,
} from "./tableRead";

export interface TableChange {
  from: number;
  to: number;
  insert: string;
}

export interface TableEdit {
  selection: number;
  change?: TableChange;
}

export interface FormattedTable {
  text: string;
  /** Per row (header first, then body rows; the divider has none) and column. */
  cellOffsets: number[][];
}

export interface TableCellValue {
  row: number;
  col: number;
  value?: string;
}

const ALIGNMENTS: readonly TableAlignment[] = ["left", "right", "center"];

const clamp = (value: number, low: number, high: number) => Math.min(Math.max(value, low), high);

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

// ---------------------------------------------------------------------------------------------
// Applying models

function modelOf(table: LocatedTable): TableModel {
  return { header: [...table.header], alignments: [...table.alignments], rows: table.rows.map((row) => [...row]) };
}

/** The table replaced by `model`, cursor on (row, col) of the new text. */
function applyModel(table: LocatedTable, model: TableModel, row: number, col: number): TableEdit {
  const formatted = formatTableModel(model);
  const r = clamp(row, 0, formatted.cellOffsets.length - 1);
  const c = clamp(col, 0, formatted.cellOffsets[r].length - 1);
  return {
    change: { from: table.from, to: table.to, insert: formatted.text },
    selection: table.from + formatted.cellOffsets[r][c],
  };
}

function moveTo(table: LocatedTable, row: number, col: number): TableEdit {
  const r = clamp(row, 0, table.cellPositions.length - 1);
  const c = clamp(col, 0, table.columnCount - 1);
  return { selection: table.cellPositions[r][c] };
}

function insertTable(source: TableSource, from: number, to: number, model: TableModel): TableEdit {
  const formatted = formatTableModel(model);
  const before = charAtSource(source, from - 1);
  const after = charAtSource(source, to);
  const prefix = before !== null && before !== "\n" ? "\n" : "";
  const suffix = after !== null && after !== "\n" ? "\n" : "";
  const row = formatted.cellOffsets.length > 1 ? 1 : 0;
  return {
    change: { from, to, insert: prefix + formatted.text + suffix },
    selection: from + prefix.length + formatted.cellOffsets[row][0],
  };
}

function modelFromRows(header: readonly string[], rows: readonly (readonly string[])[]): TableModel {
  const columnCount = rows.reduce((most, row) => Math.max(most, row.length), Math.max(1, header.length));
  return {
    header: pad(header, columnCount),
    alignments: Array.from({ length: columnCount }, () => "none" as const),
    rows: rows.map((row) => pad(row, columnCount)),
  };
}

const emptyRow = (count: number) => Array.from({ length: count }, () => "");

// ---------------------------------------------------------------------------------------------
// Whole tables

export function insertDefaultTable(source: TableSource, position: number, columns = 3, rows = 2): TableEdit | null {
  const columnCount = Math.max(1, Math.floor(columns) || 0);
  const rowCount = Math.max(1, Math.floor(rows) || 0);
  const header = Array.from({ length: columnCount }, (_, c) => `Column ${c + 1}`);
  const pos = clamp(position, 0, source.length);
  return insertTable(source, pos, pos, {
    header,
    alignments: header.map(() => "none"),
    rows: Array.from({ length: rowCount }, () => emptyRow(columnCount)),
  });
}

export function replaceRangeWithTable(
  source: TableSource,
  from: number,
  to: number,
  content: { header: readonly string[]; rows: readonly (readonly string[])[] },
): TableEdit | null {
  const start = clamp(Math.min(from, to), 0, source.length);
  const end = clamp(Math.max(from, to), 0, source.length);
  return insertTable(source, start, end, modelFromRows(content.header, content.rows));
}

export function replaceTableRowsAt(
  source: TableSource,
  position: number,
  content: { header: readonly string[]; rows: readonly (readonly string[])[] },
): TableEdit | null {
  const table = locateTable(source, position);
  if (!table) return null;
  return applyModel(table, modelFromRows(content.header, content.rows), 0, 0);
}

export function formatTableAt(source: TableSource, position: number): TableEdit | null {
  const table = locateTable(source, position);
  if (!table) return null;
  return applyModel(table, modelOf(table), table.cursorRow, table.cursorCol);
}

// ---------------------------------------------------------------------------------------------
// Rows

export function insertTableRow(source: TableSource, position: number, side: "above" | "below" = "below"): TableEdit | null {
  const table = locateTable(source, position);
  if (!table) return null;
  const model = modelOf(table);
  const at = table.cursorRow === 0 ? 1 : side === "above" ? table.cursorRow : table.cursorRow + 1;
  model.rows.splice(at - 1, 0, emptyRow(table.columnCount));
  return applyModel(table, model, at, table.cursorCol);
}

function removeRow(table: LocatedTable): TableEdit {
  const model = modelOf(table);
  if (model.rows.length === 1) {
    model.rows[0] = emptyRow(table.columnCount);
    return applyModel(table, model, 1, table.cursorCol);
  }
  model.rows.splice(table.cursorRow - 1, 1);
  return applyModel(table, model, Math.min(table.cursorRow, model.rows.length), table.cursorCol);
}

export function removeTableRowAt(source: TableSource, position: number): TableEdit | null {
  const table = locateTable(source, position);
  if (!table || table.cursorRow < 1) return null;
  return removeRow(table);
}

export function removeEmptyTableRow(source: TableSource, position: number): TableEdit | null {
  const table = locateTable(source, position);
  if (!table || table.cursorRow < 1 || table.rows.length < 2) return null;
  if (!table.rows[table.cursorRow - 1].every((cell) => cell.trim() === "")) return null;
  return removeRow(table);
}

export function duplicateTableRowAt(source: TableSource, position: number): TableEdit | null {
  const table = locateTable(source, position);
  if (!table) return null;
  const model = modelOf(table);
  if (model.rows.length === 0) {
    model.rows.push(emptyRow(table.columnCount));
    return applyModel(table, model, 1, table.cursorCol);
  }
  const row = Math.max(1, table.cursorRow);
  model.rows.splice(row, 0, [...model.rows[row - 1]]);
  return applyModel(table, model, row + 1, table.cursorCol);
}

export function moveTableRow(source: TableSource, position: number, direction: "up" | "down"): TableEdit | null {
  const table = locateTable(source, position);
  if (!table || table.cursorRow < 1) return null;
  const target = direction === "up" ? table.cursorRow - 1 : table.cursorRow + 1;
  if (target < 1 || target > table.rows.length) return null;
  const model = modelOf(table);
  [model.rows[table.cursorRow - 1], model.rows[target - 1]] = [model.rows[target - 1], model.rows[table.cursorRow - 1]];
  return applyModel(table, model, target, table.cursorCol);
}

// ---------------------------------------------------------------------------------------------
// Columns

export function insertTableColumn(source: TableSource, position: number, side: "left" | "right" = "right"): TableEdit | null {
  const table = locateTable(source, position);
  if (!table) return null;
  const model = modelOf(table);
  const at = side === "left" ? table.cursorCol : table.cursorCol + 1;
  model.header.splice(at, 0, "");
  model.alignments.splice(at, 0, "none");
  for (const row of model.rows) row.splice(at, 0, "");
  return applyModel(table, model, table.cursorRow, at);
}

export function removeTableColumnAt(source: TableSource, position: number): TableEdit | null {
  const table = locateTable(source, position);
  if (!table || table.columnCount < 2) return null;
  const model = modelOf(table);
  const at = table.cursorCol;
  model.header.splice(at, 1);
  model.alignments.splice(at, 1);
  for (const row of model.rows) row.splice(at, 1);
  return applyModel(table, model, table.cursorRow, Math.min(at, model.header.length - 1));
}

export function duplicateTableColumnAt(source: TableSource, position: number): TableEdit | null {
  const table = locateTable(source, position);
  if (!table) return null;
  const model = modelOf(table);
  const at = table.cursorCol;
  model.header.splice(at + 1, 0, model.header[at]);
  model.alignments.splice(at + 1, 0, model.alignments[at]);
  for (const row of model.rows) row.splice(at + 1, 0, row[at]);
  return applyModel(table, model, table.cursorRow, at + 1);
}

function swap<T>(list: T[], a: number, b: number): void {
  [list[a], list[b]] = [list[b], list[a]];
}

export function moveTableColumn(source: TableSource, position: number, direction: "left" | "right"): TableEdit | null {
  const table = locateTable(source, position);
  if (!table) return null;
  const at = table.cursorCol;
  const target = direction === "left" ? at - 1 : at + 1;
  if (target < 0 || target >= table.columnCount) return null;
  const model = modelOf(table);
  swap(model.header, at, target);
  swap(model.alignments, at, target);
  for (const row of model.rows) swap(row, at, target);
  return applyModel(table, model, table.cursorRow, target);
}

export function setTableColumnAlignment(source: TableSource, position: number, alignment: TableAlignment): TableEdit | null {
  const table = locateTable(source, position);
  if (!table) return null;
  const model = modelOf(table);
  model.alignments[table.cursorCol] = alignment;
  return applyModel(table, model, table.cursorRow, table.cursorCol);
}

const sortCollator = new Intl.Collator(undefined, { numeric: true, sensitivity: "base" });

export function sortTableByColumn(source: TableSource, position: number, direction: "asc" | "desc" = "asc"): TableEdit | null {
  const table = locateTable(source, position);
  if (!table || table.rows.length < 2) return null;
  const model = modelOf(table);
  const col = table.cursorCol;
  const sign = direction === "desc" ? -1 : 1;
  // Array.prototype.sort is stable, so equal keys keep their order in both directions.
  model.rows.sort((a, b) => sign * sortCollator.compare(a[col].trim(), b[col].trim()));
  const row = table.cursorRow === 0 ? 1 : Math.min(table.cursorRow, model.rows.length);
  return applyModel(table, model, row, col);
}

// ---------------------------------------------------------------------------------------------
// Cells and the cursor

export function setTableCells(source: TableSource, position: number, cells: readonly TableCellValue[]): TableEdit | null {
  const table = locateTable(source, position);
  if (!table) return null;
  if (cells.length === 0) return moveTo(table, table.cursorRow, table.cursorCol);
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
  return applyModel(table, model, row, col);
}

export function selectTableCell(source: TableSource, position: number, row: number, col: number): TableEdit | null {
  const table = locateTable(source, position);
  if (!table) return null;
  return moveTo(table, row, col);
}

function appendRow(table: LocatedTable, col: number): TableEdit {
  const model = modelOf(table);
  model.rows.push(emptyRow(table.columnCount));
  return applyModel(table, model, model.rows.length, col);
}

export function moveToAdjacentTableCell(source: TableSource, position: number, direction: "next" | "previous"): TableEdit | null {
  const table = locateTable(source, position);
  if (!table) return null;
  const last = table.columnCount - 1;
  const { cursorRow: row, cursorCol: col } = table;
  if (direction === "next") {
    if (col < last) return moveTo(table, row, col + 1);
    if (row < table.rows.length) return moveTo(table, row + 1, 0);
    return appendRow(table, 0);
  }
  if (col > 0) return moveTo(table, row, col - 1);
  if (row === 0) return moveTo(table, 0, last);
  return moveTo(table, row - 1, last);
}

export function enterTableRow(source: TableSource, position: number): TableEdit | null {
  const table = locateTable(source, position);
  if (!table) return null;
  if (table.cursorRow < table.rows.length) return moveTo(table, table.cursorRow + 1, table.cursorCol);
  return appendRow(table, table.cursorCol);
}

export function moveToTableRowAbove(source: TableSource, position: number): TableEdit | null {
  const table = locateTable(source, position);
  if (!table) return null;
  return moveTo(table, Math.max(0, table.cursorRow - 1), table.cursorCol);
}
