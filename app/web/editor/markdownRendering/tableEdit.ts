// Formatting pipe tables and the table editing operations. Every operation takes the whole text
// and a position and answers a `TableEdit` (one change plus the new cursor) or null when the
// position is not in a table or the operation does not apply.

import {
  charAtSource,
  locateTableIn,
  sourceText,
  type TableAlignment,
  type TableModel,
  type TableSource,
  type TableToEdit,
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
  const out: string[] = new Array(count);
  for (let c = 0; c < count; c += 1) out[c] = (cells?.[c] ?? "").trim();
  return out;
}

function dividerCell(width: number, alignment: TableAlignment): string {
  const dashes = "-".repeat(Math.max(3, width));
  switch (alignment) {
    case "left":
      return `:${dashes}`;
    case "right":
      return `${dashes}:`;
    case "center":
      return `:${dashes}:`;
    default:
      return dashes;
  }
}

/** A formatted table's text, and where the cursor goes for a cell (row 0 = header, then body rows). */
interface TableLayout {
  text: string;
  rowCount: number;
  columnCount: number;
  offsetOf(row: number, col: number): number;
}

const cellOf = (cells: readonly string[], c: number) => (cells[c] ?? "").trim();

/** Runs of spaces by length, kept for the lengths most padding needs. */
const padding: string[] = Array.from({ length: 128 }, (_, n) => " ".repeat(n));

const spaces = (length: number) => (length < padding.length ? padding[length] : " ".repeat(length));

function layoutTable(model: TableModel): TableLayout {
  let columnCount = Math.max(1, model.header.length);
  for (const row of model.rows) if (row.length > columnCount) columnCount = row.length;
  const widths: number[] = new Array(columnCount);
  for (let c = 0; c < columnCount; c += 1) {
    let width = Math.max(3, cellOf(model.header, c).length);
    for (const row of model.rows) {
      const length = cellOf(row, c).length;
      if (length > width) width = length;
    }
    widths[c] = width;
  }
  const divider: string[] = new Array(columnCount);
  for (let c = 0; c < columnCount; c += 1) divider[c] = dividerCell(widths[c], ALIGNMENTS.includes(model.alignments[c]) ? model.alignments[c] : "none");

  // Cells are padded to their column's width, so the header and every body line have the same
  // length and a cell's place follows from its row and column.
  const columnOffsets: number[] = new Array(columnCount);
  let lineLength = 2;
  for (let c = 0; c < columnCount; c += 1) {
    columnOffsets[c] = lineLength;
    lineLength += widths[c] + 3;
  }
  lineLength -= 1;
  // Each line is joined from one list of pieces (separators, the cells themselves, padding) that
  // every line reuses, so a long table allocates little more than its lines.
  const lines: string[] = new Array(model.rows.length + 2);
  const pieces: string[] = new Array(columnCount * 3 + 1);
  const line = (cells: readonly string[], trim: boolean) => {
    let k = 0;
    pieces[k++] = "| ";
    for (let c = 0; c < columnCount; c += 1) {
      const cell = trim ? cellOf(cells, c) : cells[c];
      if (c > 0) pieces[k++] = " | ";
      pieces[k++] = cell;
      pieces[k++] = cell.length < widths[c] ? spaces(widths[c] - cell.length) : "";
    }
    pieces[k] = " |";
    return pieces.join("");
  };
  lines[0] = line(model.header, true);
  lines[1] = line(divider, false);
  for (let r = 0; r < model.rows.length; r += 1) lines[r + 2] = line(model.rows[r], true);
  const bodyStart = lineLength + 1 + lines[1].length + 1;
  return {
    text: lines.join("\n"),
    rowCount: model.rows.length + 1,
    columnCount,
    offsetOf: (row, col) => (row === 0 ? 0 : bodyStart + (row - 1) * (lineLength + 1)) + columnOffsets[col],
  };
}

export function formatTableModel(model: TableModel): FormattedTable {
  const layout = layoutTable(model);
  const cellOffsets: number[][] = [];
  for (let r = 0; r < layout.rowCount; r += 1) {
    const offsets: number[] = [];
    for (let c = 0; c < layout.columnCount; c += 1) offsets.push(layout.offsetOf(r, c));
    cellOffsets.push(offsets);
  }
  return { text: layout.text, cellOffsets };
}

// ---------------------------------------------------------------------------------------------
// Applying models

/** A table read from the text, with that text. */
interface Located extends TableToEdit {
  text: string;
}

function locate(source: TableSource, position: number): Located | null {
  const text = sourceText(source);
  const table = locateTableIn(text, position);
  return table && Object.assign(table, { text });
}

/** The change from `before` to `after` at `from`, narrowed to the part that differs (one range). */
function narrowChange(from: number, before: string, after: string): TableChange {
  const shorter = Math.min(before.length, after.length);
  let head = 0;
  while (head < shorter && before.charCodeAt(head) === after.charCodeAt(head)) head += 1;
  let tail = 0;
  while (tail < shorter - head && before.charCodeAt(before.length - 1 - tail) === after.charCodeAt(after.length - 1 - tail)) tail += 1;
  return { from: from + head, to: from + before.length - tail, insert: after.slice(head, after.length - tail) };
}

/** The table's content to edit: every table is read afresh for one operation, so its lists are the operation's own. */
function modelOf(table: Located): TableModel {
  return { header: table.header, alignments: table.alignments, rows: table.rows };
}

/** The blanks before the table's header line: every line of the table keeps them, so a table in a list item stays in it. */
function indentOf(table: Located): string {
  let end = table.from;
  while (end < table.to && (table.text[end] === " " || table.text[end] === "\t")) end += 1;
  return table.text.slice(table.from, end);
}

/** The table replaced by `model` (only the part that changes is written), cursor on (row, col) of the new text. */
function applyModel(table: Located, model: TableModel, row: number, col: number): TableEdit {
  const layout = layoutTable(model);
  const r = clamp(row, 0, layout.rowCount - 1);
  const c = clamp(col, 0, layout.columnCount - 1);
  const indent = indentOf(table);
  const text = indent ? indent + layout.text.replace(/\n/g, `\n${indent}`) : layout.text;
  // The cursor's line (the divider is line 1) and every line above it start with the indent.
  const linesUpToCursor = r === 0 ? 1 : r + 2;
  return {
    change: narrowChange(table.from, table.text.slice(table.from, table.to), text),
    selection: table.from + layout.offsetOf(r, c) + indent.length * linesUpToCursor,
  };
}

function moveTo(table: Located, row: number, col: number): TableEdit {
  const r = clamp(row, 0, table.rows.length);
  const c = clamp(col, 0, table.columnCount - 1);
  return { selection: table.cursorAt(r, c) };
}

function insertTable(source: TableSource, from: number, to: number, model: TableModel): TableEdit {
  const layout = layoutTable(model);
  const before = charAtSource(source, from - 1);
  const after = charAtSource(source, to);
  const prefix = before !== null && before !== "\n" ? "\n" : "";
  const suffix = after !== null && after !== "\n" ? "\n" : "";
  const row = layout.rowCount > 1 ? 1 : 0;
  return {
    change: { from, to, insert: prefix + layout.text + suffix },
    selection: from + prefix.length + layout.offsetOf(row, 0),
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
  const table = locate(source, position);
  if (!table) return null;
  return applyModel(table, modelFromRows(content.header, content.rows), 0, 0);
}

export function formatTableAt(source: TableSource, position: number): TableEdit | null {
  const table = locate(source, position);
  if (!table) return null;
  return applyModel(table, modelOf(table), table.cursorRow, table.cursorCol);
}

// ---------------------------------------------------------------------------------------------
// Rows

export function insertTableRow(source: TableSource, position: number, side: "above" | "below" = "below"): TableEdit | null {
  const table = locate(source, position);
  if (!table) return null;
  const model = modelOf(table);
  const at = table.cursorRow === 0 ? 1 : side === "above" ? table.cursorRow : table.cursorRow + 1;
  model.rows.splice(at - 1, 0, emptyRow(table.columnCount));
  return applyModel(table, model, at, table.cursorCol);
}

function removeRow(table: Located): TableEdit {
  const model = modelOf(table);
  if (model.rows.length === 1) {
    model.rows[0] = emptyRow(table.columnCount);
    return applyModel(table, model, 1, table.cursorCol);
  }
  model.rows.splice(table.cursorRow - 1, 1);
  return applyModel(table, model, Math.min(table.cursorRow, model.rows.length), table.cursorCol);
}

export function removeTableRowAt(source: TableSource, position: number): TableEdit | null {
  const table = locate(source, position);
  if (!table || table.cursorRow < 1) return null;
  return removeRow(table);
}

export function removeEmptyTableRow(source: TableSource, position: number): TableEdit | null {
  const table = locate(source, position);
  if (!table || table.cursorRow < 1 || table.rows.length < 2) return null;
  if (!table.rows[table.cursorRow - 1].every((cell) => cell.trim() === "")) return null;
  return removeRow(table);
}

export function duplicateTableRowAt(source: TableSource, position: number): TableEdit | null {
  const table = locate(source, position);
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
  const table = locate(source, position);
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
  const table = locate(source, position);
  if (!table) return null;
  const model = modelOf(table);
  const at = side === "left" ? table.cursorCol : table.cursorCol + 1;
  model.header.splice(at, 0, "");
  model.alignments.splice(at, 0, "none");
  for (const row of model.rows) row.splice(at, 0, "");
  return applyModel(table, model, table.cursorRow, at);
}

export function removeTableColumnAt(source: TableSource, position: number): TableEdit | null {
  const table = locate(source, position);
  if (!table || table.columnCount < 2) return null;
  const model = modelOf(table);
  const at = table.cursorCol;
  model.header.splice(at, 1);
  model.alignments.splice(at, 1);
  for (const row of model.rows) row.splice(at, 1);
  return applyModel(table, model, table.cursorRow, Math.min(at, model.header.length - 1));
}

export function duplicateTableColumnAt(source: TableSource, position: number): TableEdit | null {
  const table = locate(source, position);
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
  const table = locate(source, position);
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
  const table = locate(source, position);
  if (!table) return null;
  const model = modelOf(table);
  model.alignments[table.cursorCol] = alignment;
  return applyModel(table, model, table.cursorRow, table.cursorCol);
}

const sortCollator = new Intl.Collator(undefined, { numeric: true, sensitivity: "base" });

/**
 * The keys' values when every key is a whole number written in ASCII digits (at most 15, so the
 * value is exact), else null. For such keys the collator's numeric order is the order of their
 * values (leading zeros count for nothing), so a column of numbers sorts without a collator call
 * per comparison.
 */
function wholeNumberValues(keys: readonly string[]): number[] | null {
  const values = new Array<number>(keys.length);
  for (let k = 0; k < keys.length; k += 1) {
    const key = keys[k];
    if (key.length === 0 || key.length > 15) return null;
    for (let i = 0; i < key.length; i += 1) {
      const code = key.charCodeAt(i);
      if (code < 48 || code > 57) return null;
    }
    values[k] = Number(key);
  }
  return values;
}

// ---------------------------------------------------------------------------------------------
// Sorting text by the collator with few collator calls
//
// A collator call costs far more than comparing two strings, and a sort makes some n·log n of
// them. Instead the keys are first put in a likely order by a cheap guess of the collator's order
// (see `guessCompare`), and then sorted by the collator itself with a merge sort that takes the runs
// already in order as they stand: when the guess is right that is one collator call per key, and
// when it is wrong (another locale's rules, scripts the guess knows nothing of) the merge sort
// still puts every key in the collator's order, only with more calls. The guess decides the cost,
// never the order.

const DIGIT_ZERO = 48;
const DIGIT_NINE = 57;

/** Per collator: each ASCII character's place among the others (equal places compare equal; -1: ignored). */
const asciiPlaces = new WeakMap<Intl.Collator, Int16Array>();

function asciiPlacesOf(collator: Intl.Collator): Int16Array {
  let places = asciiPlaces.get(collator);
  if (places) return places;
  places = new Int16Array(128).fill(-1);
  const chars: string[] = [];
  for (let code = 1; code < 128; code += 1) {
    const char = String.fromCharCode(code);
    if (collator.compare(char, "") !== 0) chars.push(char);
  }
  chars.sort(collator.compare);
  let place = 0;
  for (let i = 0; i < chars.length; i += 1) {
    if (i > 0 && collator.compare(chars[i - 1], chars[i]) !== 0) place += 1;
    places[chars[i].charCodeAt(0)] = place;
  }
  asciiPlaces.set(collator, places);
  return places;
}

/** Accents as combining marks, which the guess leaves out. */
const COMBINING_MARKS = /[\u0300-\u036f]/g;

/** A key as the guess reads it: keys with characters beyond ASCII lose their accents. */
function guessForm(key: string): string {
  for (let i = 0; i < key.length; i += 1) if (key.charCodeAt(i) > 127) return key.normalize("NFD").replace(COMBINING_MARKS, "");
  return key;
}

const isDigit = (code: number) => code >= DIGIT_ZERO && code <= DIGIT_NINE;

/**
 * A guess at the collator's order of `a` and `b` (their guess forms): ASCII characters by their
 * place among single characters (ignored ones skipped), a run of ASCII digits as its number
 * (leading zeros dropped), other characters after all ASCII by their code.
 */
function guessCompare(a: string, b: string, places: Int16Array): number {
  const zeroPlace = places[DIGIT_ZERO];
  let i = 0;
  let j = 0;
  for (;;) {
    while (i < a.length && a.charCodeAt(i) < 128 && places[a.charCodeAt(i)] < 0) i += 1;
    while (j < b.length && b.charCodeAt(j) < 128 && places[b.charCodeAt(j)] < 0) j += 1;
    if (i === a.length || j === b.length) return (a.length - i > 0 ? 1 : 0) - (b.length - j > 0 ? 1 : 0);
    const ca = a.charCodeAt(i);
    const cb = b.charCodeAt(j);
    if (isDigit(ca) && isDigit(cb)) {
      // Two numbers: the one with more digits (leading zeros aside) is larger, else the first digit that differs.
      while (i + 1 < a.length && a.charCodeAt(i) === DIGIT_ZERO && isDigit(a.charCodeAt(i + 1))) i += 1;
      while (j + 1 < b.length && b.charCodeAt(j) === DIGIT_ZERO && isDigit(b.charCodeAt(j + 1))) j += 1;
      let endA = i;
      while (endA < a.length && isDigit(a.charCodeAt(endA))) endA += 1;
      let endB = j;
      while (endB < b.length && isDigit(b.charCodeAt(endB))) endB += 1;
      if (endA - i !== endB - j) return endA - i - (endB - j);
      for (; i < endA; i += 1, j += 1) if (a.charCodeAt(i) !== b.charCodeAt(j)) return a.charCodeAt(i) - b.charCodeAt(j);
      continue;
    }
    const pa = isDigit(ca) ? zeroPlace : ca < 128 ? places[ca] : 0x10000 + ca;
    const pb = isDigit(cb) ? zeroPlace : cb < 128 ? places[cb] : 0x10000 + cb;
    if (pa !== pb) return pa - pb;
    i += 1;
    j += 1;
  }
}

/**
 * `order` sorted by `compare` (a consistent order, ties allowed), keeping the runs that are
 * already in order: a list in order costs one comparison per item. `relation[i]` answers the sign
 * of comparing the sorted list's items i - 1 and i.
 */
function mergeSortRuns(order: Int32Array, compare: (a: number, b: number) => number): { sorted: Int32Array; relation: Int8Array } {
  const n = order.length;
  const relation = new Int8Array(n);
  const starts: number[] = [0];
  for (let i = 1; i < n; i += 1) {
    const sign = Math.sign(compare(order[i - 1], order[i]));
    relation[i] = sign;
    if (sign > 0) starts.push(i);
  }
  if (starts.length === 1) return { sorted: order, relation };
  starts.push(n);
  let from: Int32Array = order;
  let into: Int32Array = new Int32Array(n);
  let runs = starts;
  while (runs.length > 2) {
    const merged: number[] = [0];
    for (let r = 0; r + 1 < runs.length; r += 2) {
      const low = runs[r];
      const middle = runs[r + 1];
      const high = r + 2 < runs.length ? runs[r + 2] : middle;
      let a = low;
      let b = middle;
      let out = low;
      while (a < middle && b < high) into[out++] = compare(from[a], from[b]) <= 0 ? from[a++] : from[b++];
      while (a < middle) into[out++] = from[a++];
      while (b < high) into[out++] = from[b++];
      merged.push(high);
    }
    if (merged[merged.length - 1] !== n) merged.push(n);
    [from, into] = [into, from];
    runs = merged;
  }
  for (let i = 1; i < n; i += 1) relation[i] = Math.sign(compare(from[i - 1], from[i]));
  return { sorted: from, relation };
}

/**
 * The order of `keys` (indices) that a stable sort by `collator` gives, ascending (`sign` 1) or
 * descending (-1); keys that compare equal keep their order in both directions.
 */
export function collatorSortOrder(keys: readonly string[], collator: Intl.Collator, sign: 1 | -1): number[] {
  const n = keys.length;
  if (n < 2) return keys.map((_, index) => index);
  const places = asciiPlacesOf(collator);
  const forms = keys.map(guessForm);
  const byGuess = (a: number, b: number) => {
    const guess = guessCompare(forms[a], forms[b], places);
    if (guess !== 0) return guess;
    const ka = keys[a];
    const kb = keys[b];
    if (ka !== kb) return ka < kb ? -1 : 1;
    return a - b;
  };
  const guessed = Int32Array.from(keys, (_, index) => index);
  // A column already in order (sorted before) is seen in one pass; the look stops at the first
  // row out of order. Otherwise equal keys end up side by side, so they cost no collator call.
  let inOrder = 1;
  while (inOrder < n && byGuess(inOrder - 1, inOrder) < 0) inOrder += 1;
  if (inOrder < n) guessed.sort(byGuess);
  const { sorted, relation } = mergeSortRuns(guessed, (a, b) => (keys[a] === keys[b] ? 0 : collator.compare(keys[a], keys[b])));
  // Each key's class among keys the collator finds equal, in ascending order; then the rows are
  // dealt out by class, each class in the keys' own order.
  const classOf = new Int32Array(n);
  let classes = 1;
  for (let i = 1; i < n; i += 1) {
    if (relation[i] !== 0) classes += 1;
    classOf[sorted[i]] = classes - 1;
  }
  classOf[sorted[0]] = 0;
  const next = new Int32Array(classes + 1);
  const slot = (index: number) => (sign > 0 ? classOf[index] : classes - 1 - classOf[index]);
  for (let index = 0; index < n; index += 1) next[slot(index) + 1] += 1;
  for (let c = 1; c <= classes; c += 1) next[c] += next[c - 1];
  const order = new Array<number>(n);
  for (let index = 0; index < n; index += 1) order[next[slot(index)]++] = index;
  return order;
}

export function sortTableByColumn(source: TableSource, position: number, direction: "asc" | "desc" = "asc"): TableEdit | null {
  const table = locate(source, position);
  if (!table || table.rows.length < 2) return null;
  const model = modelOf(table);
  const col = table.cursorCol;
  const sign = direction === "desc" ? -1 : 1;
  // The rows' keys are read once; Array.prototype.sort is stable, so equal keys keep their order
  // in both directions.
  const keys = model.rows.map((cells) => cells[col].trim());
  const values = wholeNumberValues(keys);
  let order: number[];
  if (values) {
    order = keys.map((_, index) => index);
    order.sort((a, b) => sign * (values[a] - values[b]));
  } else order = collatorSortOrder(keys, sortCollator, sign);
  const rows = model.rows;
  model.rows = order.map((index) => rows[index]);
  const row = table.cursorRow === 0 ? 1 : Math.min(table.cursorRow, model.rows.length);
  return applyModel(table, model, row, col);
}

// ---------------------------------------------------------------------------------------------
// Cells and the cursor

export function setTableCells(source: TableSource, position: number, cells: readonly TableCellValue[]): TableEdit | null {
  const table = locate(source, position);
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
  const table = locate(source, position);
  if (!table) return null;
  return moveTo(table, row, col);
}

function appendRow(table: Located, col: number): TableEdit {
  const model = modelOf(table);
  model.rows.push(emptyRow(table.columnCount));
  return applyModel(table, model, model.rows.length, col);
}

export function moveToAdjacentTableCell(source: TableSource, position: number, direction: "next" | "previous"): TableEdit | null {
  const table = locate(source, position);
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
  const table = locate(source, position);
  if (!table) return null;
  if (table.cursorRow < table.rows.length) return moveTo(table, table.cursorRow + 1, table.cursorCol);
  return appendRow(table, table.cursorCol);
}

export function moveToTableRowAbove(source: TableSource, position: number): TableEdit | null {
  const table = locate(source, position);
  if (!table) return null;
  return moveTo(table, Math.max(0, table.cursorRow - 1), table.cursorCol);
}
