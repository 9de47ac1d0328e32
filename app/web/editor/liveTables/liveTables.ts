// Live tables: in live preview every pipe table is an editable HTML table. Typed cell text is
// written back into the note as one transaction, reformatted by the table engine: while typing
// (debounced), when the focus leaves the table, and before anything else acts on the text (an
// editor command, a mode switch, the editor being taken down). Table positions are read from the
// DOM when writing, so a table that moved since it was drawn is still written in the right place.

import { type EditorState, type Extension, Prec, StateEffect, StateField, type StateEffectType, type Text as DocumentText } from "@codemirror/state";
import { Decoration, type DecorationSet, EditorView, ViewPlugin } from "@codemirror/view";
import { findMarkdownTables, findTableSpans, readTableAtPosition } from "../markdownRendering/tableRead";
import { enterTableRow, moveToAdjacentTableCell, selectTableCell, setTableCells, type TableEdit } from "../markdownRendering/tableEdit";
import { endOfLineAboveTable, positionAfterTable } from "../markdownRendering/tableRead";
import { isTableColsLine, parseTableColsLine } from "../markdownRendering/tableCheck";
import { changeTouches, crossedLimit } from "../widgets/changeScope";
import { rangesDrawnByWidgets } from "../language/decorationRanges";
import { holdPendingEdits } from "../../lib/pendingEdits";
import { cellIn } from "./liveTableRows";
import { CELL_CONTENT, cellRawValue, LiveTableWidget, renderCellPreview, showCellSource } from "./liveTableWidget";
import "./liveTables.css";

export const LIVE_TABLE_DOCUMENT_LIMIT = 300_000;
export const LIVE_TABLE_COUNT_LIMIT = 250;
/** Typing pauses this long before the table is written back. */
export const LIVE_TABLE_WRITE_DELAY_MS = 400;

const WRAP = "cm-live-table-wrap";

/** Text as it is written into a cell: "|" becomes "\|" (one already escaped stays), line breaks a space. */
export function escapeCellText(text: string): string {
  let out = "";
  const flat = text.replace(/\r\n|\r|\n/g, " ");
  for (let i = 0; i < flat.length; i += 1) {
    const char = flat[i]!;
    if (char === "\\" && i + 1 < flat.length) {
      out += char + flat[i + 1];
      i += 1;
    } else out += char === "|" ? "\\|" : char;
  }
  return out;
}

/** A cell's typed text as its markdown: escaped as above, trimmed. */
export const cellMarkdown = (raw: string): string => escapeCellText(raw).trim();

function buildTables(state: EditorState, readOnly: boolean, fit: boolean): DecorationSet {
  const doc = state.doc;
  if (doc.length > LIVE_TABLE_DOCUMENT_LIMIT) return Decoration.none;
  const text = doc.toString();
  const tables = findTableSpans(text);
  if (tables.length > LIVE_TABLE_COUNT_LIMIT) return Decoration.none;
  const ranges = [];
  for (const range of tables) {
    // Each table is read from its own text: the cost stays linear in the note.
    const read = readTableAtPosition(text.slice(range.from, range.to), 1);
    if (!read) continue;
    // A "table-cols" line right above gives the column widths and is drawn as part of the table.
    const first = doc.lineAt(range.from);
    const above = first.number > 1 ? doc.line(first.number - 1) : null;
    const colsLine = above && isTableColsLine(above.text) ? above : null;
    const widths = colsLine ? parseTableColsLine(colsLine.text) : null;
    const table = { header: read.header, rows: read.rows, alignments: read.alignments, columnCount: read.columnCount };
    const widget = new LiveTableWidget(table, readOnly, { widths, fit });
    ranges.push(Decoration.replace({ widget, block: true }).range(colsLine ? colsLine.from : range.from, range.to));
  }
  return Decoration.set(ranges, true);
}

const contentOf = (target: EventTarget | null) => (target as Element | null)?.closest?.<HTMLElement>(`.${CELL_CONTENT}`) ?? null;
const wrapOf = (node: Element | null) => node?.closest<HTMLElement>(`.${WRAP}`) ?? null;
const coords = (element: Element) => ({ row: Number(element.getAttribute("data-table-row")), col: Number(element.getAttribute("data-table-col")) });

/** Focuses a cell in source mode with the caret at its end (or start). */
export function focusCell(content: HTMLElement, atStart = false): void {
  showCellSource(content);
  content.focus();
  const selection = content.ownerDocument.getSelection();
  if (!selection) return;
  const range = content.ownerDocument.createRange();
  range.selectNodeContents(content);
  range.collapse(atStart);
  selection.removeAllRanges();
  selection.addRange(range);
}

/** The text node and offset holding character `offset` of the cell's text (the content itself when empty). */
function pointAt(content: HTMLElement, offset: number): { node: Node; offset: number } {
  const walker = content.ownerDocument.createTreeWalker(content, NodeFilter.SHOW_TEXT);
  let left = offset;
  let last: Text | null = null;
  for (let node = walker.nextNode() as Text | null; node; node = walker.nextNode() as Text | null) {
    if (left <= node.length) return { node, offset: left };
    left -= node.length;
    last = node;
  }
  return last ? { node: last, offset: last.length } : { node: content, offset: 0 };
}

/** Where a DOM point lies in the cell's text, or null when it is outside the cell. */
function offsetOf(content: HTMLElement, node: Node | null, offset: number): number | null {
  if (!node || !content.contains(node)) return null;
  const before = content.ownerDocument.createRange();
  before.selectNodeContents(content);
  before.setEnd(node, offset);
  return before.toString().length;
}

type CaretLookup = Document & {
  caretPositionFromPoint?: (x: number, y: number) => { offsetNode: Node; offset: number } | null;
  caretRangeFromPoint?: (x: number, y: number) => Range | null;
};

/** The DOM point of the caret at a screen point, when the engine can tell. */
function caretFromPoint(doc: Document, x: number, y: number): { node: Node; offset: number } | null {
  const lookup = doc as CaretLookup;
  if (lookup.caretPositionFromPoint) {
    const position = lookup.caretPositionFromPoint(x, y);
    return position ? { node: position.offsetNode, offset: position.offset } : null;
  }
  const range = lookup.caretRangeFromPoint?.(x, y);
  return range ? { node: range.startContainer, offset: range.startOffset } : null;
}

/** The page selection as offsets in the cell's text (anchor stays, focus moves), when it lies inside the cell. */
function selectionIn(content: HTMLElement): { anchor: number; focus: number } | null {
  const selection = content.ownerDocument.getSelection();
  if (!selection || selection.rangeCount === 0) return null;
  const anchor = offsetOf(content, selection.anchorNode, selection.anchorOffset);
  const focus = offsetOf(content, selection.focusNode, selection.focusOffset);
  return anchor === null || focus === null ? null : { anchor, focus };
}

/** The caret's offset in the cell's text, when the page selection is a caret inside it. */
function caretOffset(content: HTMLElement): number | null {
  const selection = selectionIn(content);
  return selection && selection.anchor === selection.focus ? selection.focus : null;
}

/** Selects the cell's text from `anchor` to `focus` (a caret when they are equal). */
function setSelection(content: HTMLElement, anchor: number, focus = anchor): void {
  const selection = content.ownerDocument.getSelection();
  if (!selection) return;
  const from = pointAt(content, anchor);
  const to = pointAt(content, focus);
  selection.setBaseAndExtent(from.node, from.offset, to.node, to.offset);
}

const setCaret = (content: HTMLElement, offset: number) => setSelection(content, offset);

/** The caret's place one line up or down in a cell text holding line breaks, or null on its first or last line. */
export function caretOnNextLine(text: string, offset: number, direction: "up" | "down"): number | null {
  const lineStart = text.lastIndexOf("\n", offset - 1) + 1;
  const column = offset - lineStart;
  if (direction === "up") {
    if (lineStart === 0) return null;
    const previousStart = text.lastIndexOf("\n", lineStart - 2) + 1;
    return previousStart + Math.min(column, lineStart - 1 - previousStart);
  }
  const lineEnd = text.indexOf("\n", offset);
  if (lineEnd < 0) return null;
  const nextEnd = text.indexOf("\n", lineEnd + 1);
  return lineEnd + 1 + Math.min(column, (nextEnd < 0 ? text.length : nextEnd) - lineEnd - 1);
}

export type ArrowKey = "ArrowLeft" | "ArrowRight" | "ArrowUp" | "ArrowDown";

const graphemes = typeof Intl !== "undefined" && "Segmenter" in Intl ? new Intl.Segmenter(undefined, { granularity: "grapheme" }) : null;

/**
 * The caret's place one character before (-1) or after (1) `offset` in `text`, a character being
 * what is drawn as one: a letter with its combining marks, an emoji with its modifiers. A step of
 * one code unit put the caret inside an emoji or between a letter and its accent, where the
 * browser keeps it on the same side, so the key seemed to do nothing.
 */
export function characterStep(text: string, offset: number, direction: -1 | 1): number {
  if (direction < 0 ? offset <= 0 : offset >= text.length) return offset;
  const segment = graphemes?.segment(text).containing(direction < 0 ? offset - 1 : offset);
  if (segment) return direction < 0 ? segment.index : segment.index + segment.segment.length;
  // Without grapheme segmentation a surrogate pair at least is stepped over whole.
  const pair = (at: number) => /[\uD800-\uDBFF]/.test(text[at] ?? "") && /[\uDC00-\uDFFF]/.test(text[at + 1] ?? "");
  return direction < 0 ? offset - (pair(offset - 2) ? 2 : 1) : offset + (pair(offset) ? 2 : 1);
}

/**
 * Shift+arrow in a cell's text: where the selection's moving end goes, or null when it is at the
 * cell's edge in that direction. Up on the first line and Down on the last reach the text's start
 * and end first, as in a text field.
 */
export function extendCellSelection(text: string, focus: number, key: ArrowKey): number | null {
  switch (key) {
    case "ArrowLeft":
      return focus > 0 ? characterStep(text, focus, -1) : null;
    case "ArrowRight":
      return focus < text.length ? characterStep(text, focus, 1) : null;
    case "ArrowUp":
      return caretOnNextLine(text, focus, "up") ?? (focus > 0 ? 0 : null);
    case "ArrowDown":
      return caretOnNextLine(text, focus, "down") ?? (focus < text.length ? text.length : null);
  }
}

const CONTEXT_MENU_OPEN = "cm-table-context-menu-open";
const setContextMenuOpen = StateEffect.define<boolean>();
/**
 * Whether a cell was chosen with the secondary button; the editor's root carries the class
 * meanwhile. The editor writes its root's class attribute whole (on a focus change among others),
 * so the class comes from the editor's attributes rather than being added to the element.
 */
const contextMenuOpen = StateField.define<boolean>({
  create: () => false,
  update: (open, tr) => tr.effects.reduce((value, effect) => (effect.is(setContextMenuOpen) ? effect.value : value), open),
  provide: (field) => EditorView.editorAttributes.from(field, (open): Record<string, string> => (open ? { class: CONTEXT_MENU_OPEN } : {})),
});

/** Marks the editor's root while a cell is chosen with the secondary button, or unmarks it. */
export function markTableContextMenu(view: EditorView, open: boolean): void {
  const current = view.state.field(contextMenuOpen, false);
  if (current !== undefined && current !== open) view.dispatch({ effects: setContextMenuOpen.of(open) });
}
const FOUND = "cm-live-table-found";
/** The cell marked as holding the find panel's match, per editor. */
const foundCells = new WeakMap<EditorView, HTMLElement>();

/** Where a table's widget starts (its "table-cols" line when it has one), read from the DOM now. */
function widgetStart(view: EditorView, wrap: HTMLElement): number | null {
  try {
    return view.posAtDOM(wrap);
  } catch {
    return null;
  }
}

/** The table's start in the document (its header line), read from the DOM now. */
function tableStart(view: EditorView, wrap: HTMLElement): number | null {
  const start = widgetStart(view, wrap);
  if (start === null) return null;
  const { doc } = view.state;
  const line = doc.lineAt(start);
  return isTableColsLine(line.text) && line.number < doc.lines ? doc.line(line.number + 1).from : start;
}

function dispatchEdit(view: EditorView, refresh: StateEffectType<null>, edit: TableEdit) {
  view.dispatch({ changes: edit.change, selection: { anchor: edit.selection }, effects: refresh.of(null), userEvent: "input.table" });
}

/** Writes the dirty cells of one table back; answers the table's start, or null when nothing was written. */
function writeBack(view: EditorView, refresh: StateEffectType<null>, wrap: HTMLElement): number | null {
  const dirty = Array.from(wrap.querySelectorAll<HTMLElement>(`.${CELL_CONTENT}[data-dirty="1"]`));
  const start = tableStart(view, wrap);
  if (dirty.length === 0 || start === null) return start;
  const cells = dirty.map((content) => ({ ...coords(content), value: cellMarkdown(cellRawValue(content)) }));
  for (const content of dirty) {
    content.removeAttribute("data-dirty");
    content.dataset.rawValue = cellRawValue(content);
  }
  const active = contentOf(view.dom.ownerDocument.activeElement);
  const typing = active && wrap.contains(active) ? { ...coords(active), caret: caretOffset(active) } : null;
  const edit = setTableCells(view.state.doc.toString(), start + 1, cells);
  if (edit?.change) {
    // The editor's own cursor stays where it was (mapped); the typing goes on in the cell.
    const changes = view.state.changes(edit.change);
    view.dispatch({ changes, selection: view.state.selection.map(changes), effects: refresh.of(null), userEvent: "input.table" });
    if (typing && !wrap.isConnected) keepTypingInText(view, start, typing);
  }
  return start;
}

/**
 * The cell being typed in is gone with its table: the note outgrew the tables drawn (their count
 * or its length). The typing goes on in the cell's text, the editor's cursor where the caret was,
 * rather than nowhere or at the table's start.
 */
function keepTypingInText(view: EditorView, start: number, typing: { row: number; col: number; caret: number | null }) {
  const drawn = Array.from(view.contentDOM.querySelectorAll<HTMLElement>(`.${WRAP}`)).some((wrap) => tableStart(view, wrap) === start);
  if (drawn) return;
  const text = view.state.doc.toString();
  const read = readTableAtPosition(text, start + 1);
  const cell = read && selectTableCell(text, start + 1, typing.row, typing.col);
  if (!read || !cell) return;
  const length = (cellOf(read, typing.row, typing.col) ?? "").length;
  view.dispatch({ selection: { anchor: cell.selection + Math.min(typing.caret ?? length, length) }, scrollIntoView: true, userEvent: "select.table" });
  view.focus();
}

const pendingWrites = new WeakMap<EditorView, ReturnType<typeof setTimeout>>();
const refreshOf = new WeakMap<EditorView, StateEffectType<null>>();

/** Writes every table's pending cell edits back now. Safe to call any time; does nothing without edits. */
export function flushLiveTables(view: EditorView | null): void {
  if (!view) return;
  const timer = pendingWrites.get(view);
  if (timer !== undefined) clearTimeout(timer);
  pendingWrites.delete(view);
  const refresh = refreshOf.get(view);
  if (!refresh) return;
  for (const wrap of Array.from(view.contentDOM.querySelectorAll<HTMLElement>(`.${WRAP}`))) {
    if (wrap.querySelector(`[data-dirty="1"]`)) writeBack(view, refresh, wrap);
  }
}

/** A cell being typed in (or focused) when a change from outside arrives, by its table's place among the note's tables. */
interface HeldCell {
  element: HTMLElement;
  /** The table's place among the note's tables, their number, and its header line, before the change. */
  table: number;
  tables: number;
  header: string;
  row: number;
  col: number;
  value: string;
  /** The cell's text in the note before the change, the text the typing started from. */
  base: string;
  dirty: boolean;
  focused: boolean;
  caret: number | null;
}

function heldCells(view: EditorView): HeldCell[] {
  const active = view.dom.ownerDocument.activeElement;
  const held: HeldCell[] = [];
  let text: string | null = null;
  let spans: { from: number }[] | null = null;
  for (const wrap of Array.from(view.contentDOM.querySelectorAll<HTMLElement>(`.${WRAP}`))) {
    const cells = Array.from(wrap.querySelectorAll<HTMLElement>(`.${CELL_CONTENT}`)).filter(
      (content) => content.getAttribute("data-dirty") === "1" || content === active,
    );
    if (cells.length === 0) continue;
    const start = tableStart(view, wrap);
    if (start === null) continue;
    text ??= view.state.doc.toString();
    spans ??= findTableSpans(text);
    const table = spans.findIndex((span) => span.from === start);
    if (table < 0) continue;
    const place = { table, tables: spans.length, header: view.state.doc.lineAt(start).text };
    const read = readTableAtPosition(text, start + 1);
    for (const content of cells) {
      const focused = content === active;
      const caret = focused ? caretOffset(content) : null;
      const at = coords(content);
      const value = cellMarkdown(cellRawValue(content));
      const base = (read && cellOf(read, at.row, at.col)) ?? "";
      // Typing that put back the note's text is no edit: it must not undo a change from outside.
      if (value === base) content.removeAttribute("data-dirty");
      const dirty = content.getAttribute("data-dirty") === "1";
      held.push({ element: content, ...place, ...at, value, base, dirty, focused, caret });
    }
  }
  return held;
}

/** The text of cell (row, col) of a read table (row 0 = header), or null when it has no such cell. */
function cellOf(table: { header: readonly string[]; rows: readonly (readonly string[])[] }, row: number, col: number): string | null {
  return (row === 0 ? table.header[col] : table.rows[row - 1]?.[col]) ?? null;
}

/** Whether a held cell's typing can go into `text`: its cell is there and holds what the typing started from (or the typing itself). */
function cellStillThere(text: string, spans: readonly { from: number }[], cell: HeldCell): boolean {
  const span = spans[tableAgain(text, spans, cell)];
  const read = span && readTableAtPosition(text, span.from + 1);
  const now = read ? cellOf(read, cell.row, cell.col) : null;
  return now === cell.base || now === cell.value;
}

/** `text` with the typed cells written into their tables (by their place among the note's tables). */
function withCells(text: string, cells: readonly HeldCell[]): string {
  let out = text;
  for (const table of new Set(cells.map((cell) => cell.table))) {
    const span = findTableSpans(out)[table];
    const own = cells.filter((cell) => cell.table === table).map(({ row, col, value }) => ({ row, col, value }));
    const change = span && setTableCells(out, span.from + 1, own)?.change;
    if (change) out = out.slice(0, change.from) + change.insert + out.slice(change.to);
  }
  return out;
}

/** The one change turning `before` into `after`: what lies between their common start and end. */
function changeBetween(before: string, after: string): { from: number; to: number; insert: string } {
  const shorter = Math.min(before.length, after.length);
  let start = 0;
  while (start < shorter && before.charCodeAt(start) === after.charCodeAt(start)) start += 1;
  let end = 0;
  while (end < shorter - start && before.charCodeAt(before.length - 1 - end) === after.charCodeAt(after.length - 1 - end)) end += 1;
  return { from: start, to: before.length - end, insert: after.slice(start, after.length - end) };
}

/** Puts the note's text of the cell back in `content` (its table starting at `start`), rendered, not marked as typed in. */
function showNoteCell(text: string, start: number, content: HTMLElement) {
  content.removeAttribute("data-dirty");
  const table = readTableAtPosition(text, start + 1);
  if (!table) return;
  const { row, col } = coords(content);
  const raw = (row === 0 ? table.header[col] : table.rows[row - 1]?.[col]) ?? "";
  content.dataset.rawValue = raw;
  renderCellPreview(content, raw);
}

/**
 * The held cell's table in `text`: among the tables with the same header line the one nearest its
 * old place, else the table at its old place when the note still has as many tables; -1 when none.
 */
function tableAgain(text: string, spans: readonly { from: number }[], cell: HeldCell): number {
  let best = -1;
  spans.forEach((span, i) => {
    const end = text.indexOf("\n", span.from);
    if (text.slice(span.from, end < 0 ? text.length : end) !== cell.header) return;
    if (best < 0 || Math.abs(i - cell.table) < Math.abs(best - cell.table)) best = i;
  });
  if (best >= 0) return best;
  return spans.length === cell.tables ? cell.table : -1;
}

/**
 * Runs `replace`, a change of the note from outside (a reload), without losing a table cell being
 * typed in. A table the change leaves drawn keeps its cells and writes them back as usual; when
 * the change redraws it, the typed text goes into the same table of the new text (found by its
 * header line and its place among the note's tables) as an edit of its own, and the cell that had
 * the focus gets it back.
 */
export function keepLiveTableEdits(view: EditorView, replace: () => void): "kept" | "conflict" {
  const held = heldCells(view);
  const before = held.some((cell) => cell.dirty) ? view.state.doc.toString() : null;
  replace();
  if (held.length === 0) return "kept";
  const refresh = refreshOf.get(view);
  const after = view.state.doc.toString();
  const afterSpans = findTableSpans(after);
  // The change took away or changed a cell being typed in: writing the typing into it would undo
  // the other change unseen. The note goes back to the text before the change with the typing in
  // it, as when text was typed meanwhile, and the caller shows the conflict.
  const typed = held.filter((cell) => cell.dirty);
  if (before !== null && refresh && typed.some((cell) => !cellStillThere(after, afterSpans, cell))) {
    const mine = withCells(before, typed);
    for (const cell of typed) cell.element.removeAttribute("data-dirty");
    view.dispatch({ changes: changeBetween(after, mine), effects: refresh.of(null), userEvent: "input.table" });
    const focused = held.find((cell) => cell.focused);
    const span = focused && findTableSpans(mine)[focused.table];
    if (focused && span) refocusCell(view, span.from, focused);
    return "conflict";
  }
  // A cell is lost when it was redrawn, or when its drawing now shows another table (the editor
  // may draw a table that came in above with the cells it had): such a cell shows its table's text
  // again, and its typing goes where it belongs.
  const lost = held.filter((cell) => {
    const wrap = cell.element.isConnected ? wrapOf(cell.element) : null;
    const start = wrap && tableStart(view, wrap);
    if (start !== null && start !== undefined && afterSpans.findIndex((span) => span.from === start) === tableAgain(after, afterSpans, cell)) return false;
    if (start !== null && start !== undefined) showNoteCell(after, start, cell.element);
    return true;
  });
  if (lost.length === 0 || !refresh) return "kept";
  // Where each table went; writing cells changes no table's place among the others.
  const placed = new Map<number, number>();
  for (const table of new Set(lost.map((cell) => cell.table))) {
    const cells = lost.filter((cell) => cell.table === table && cell.dirty);
    if (cells.length === 0) continue;
    const text = view.state.doc.toString();
    const spans = findTableSpans(text);
    const again = tableAgain(text, spans, cells[0]!);
    placed.set(table, again);
    const span = spans[again];
    const edit = span && setTableCells(text, span.from + 1, cells.map(({ row, col, value }) => ({ row, col, value })));
    if (!edit?.change) continue;
    const changes = view.state.changes(edit.change);
    view.dispatch({ changes, selection: view.state.selection.map(changes), effects: refresh.of(null), userEvent: "input.table" });
  }
  const focused = lost.find((cell) => cell.focused);
  if (!focused) return "kept";
  const text = view.state.doc.toString();
  const spans = findTableSpans(text);
  const span = spans[placed.get(focused.table) ?? tableAgain(text, spans, focused)];
  if (span) refocusCell(view, span.from, focused);
  return "kept";
}

/** Gives the keyboard back to a held cell of the table starting at `start`, its caret where it was. */
function refocusCell(view: EditorView, start: number, cell: HeldCell) {
  focusTableCell(view, start, cell.row, cell.col, false);
  const content = contentOf(view.dom.ownerDocument.activeElement);
  if (content && cell.caret !== null) setCaret(content, Math.min(cell.caret, (content.textContent ?? "").length));
}

/** Pastes up to this long go into a cell without a look at what they make of the note. */
const SHORT_PASTE = 2_000;

/**
 * A paste into a cell that would make the note longer than live tables are drawn for (every row
 * of a column is padded to its widest cell, so one long cell grows the note by its length for
 * each row) is declined, and the user is told: the browser would take many seconds over a paste
 * of megabytes, and the table would then turn into text under the keyboard.
 */
function declineLongCellPaste(event: ClipboardEvent, view: EditorView, notify: (text: string) => void): void {
  const content = contentOf(event.target);
  const wrap = wrapOf(content);
  if (!content || !wrap) return;
  const pasted = event.clipboardData?.getData("text/plain") ?? "";
  if (pasted.length <= SHORT_PASTE) return;
  const start = tableStart(view, wrap);
  if (start === null) return;
  // Every line of the table holds the column at the cell's width at least, and the cell at least
  // half the pasted text (a "\r\n" becomes one space): a paste past that bound needs no closer look.
  const lines = Number(wrap.dataset.tableRowCount) + 1;
  let tooLong = (Math.ceil(pasted.trim().length / 2) * lines) > LIVE_TABLE_DOCUMENT_LIMIT;
  if (!tooLong) {
    const text = cellRawValue(content);
    const selection = selectionIn(content);
    const from = selection ? Math.min(selection.anchor, selection.focus) : text.length;
    const to = selection ? Math.max(selection.anchor, selection.focus) : text.length;
    const value = cellMarkdown(text.slice(0, from) + pasted + text.slice(to));
    const change = setTableCells(view.state.doc.toString(), start + 1, [{ ...coords(content), value }])?.change;
    tooLong = !!change && view.state.doc.length - (change.to - change.from) + change.insert.length > LIVE_TABLE_DOCUMENT_LIMIT;
  }
  if (!tooLong) return;
  event.preventDefault();
  event.stopPropagation();
  const limit = LIVE_TABLE_DOCUMENT_LIMIT.toLocaleString("en");
  notify(`not pasted: ${pasted.length.toLocaleString("en")} characters in this table cell would make the note longer than tables are edited in (${limit} characters)`);
}

function scheduleWrite(view: EditorView) {
  const timer = pendingWrites.get(view);
  if (timer !== undefined) clearTimeout(timer);
  pendingWrites.set(
    view,
    setTimeout(() => {
      pendingWrites.delete(view);
      flushLiveTables(view);
    }, LIVE_TABLE_WRITE_DELAY_MS),
  );
}

/**
 * Focuses a cell of the drawn table at `start` (its row clamped to the table). With `keepCaret`, a
 * cell that has the keyboard already keeps it where it is (typing may have begun there).
 */
function focusTableCell(view: EditorView, start: number, row: number, col: number, atStart: boolean, keepCaret = false) {
  for (const wrap of Array.from(view.contentDOM.querySelectorAll<HTMLElement>(`.${WRAP}`))) {
    if (tableStart(view, wrap) !== start) continue;
    const rows = Number(wrap.dataset.tableRowCount);
    const target = cellIn(wrap, Math.min(row, rows - 1), col);
    if (target && !(keepCaret && target === view.dom.ownerDocument.activeElement)) focusCell(target, atStart);
    return;
  }
}

/** After a redraw, focus a cell of the table at `start` in the next frame. */
function focusLater(view: EditorView, start: number, row: number, col: number) {
  requestAnimationFrame(() => focusTableCell(view, start, row, col, true));
}

/**
 * Once the key in hand has been handled (its command run and the table redrawn), focus the cell
 * holding the editor's cursor, when it is in a drawn table. Before the next key: it types there.
 */
function focusCursorCellSoon(view: EditorView) {
  queueMicrotask(() => {
    const table = readTableAtPosition(view.state.doc.toString(), view.state.selection.main.head);
    if (table) focusTableCell(view, table.from, table.cursorRow, table.cursorCol, false);
  });
}

/**
 * Moves the keyboard into the drawn cell that holds document position `pos`, once the table is
 * drawn (the next frame). The editor's own cursor cannot stand inside a drawn table: what is typed
 * would land on the line above it. Nothing happens when no table holds `pos`, and when the table
 * is not drawn (source mode, a note over the limits).
 */
export function focusTableCellAt(view: EditorView, pos: number): void {
  if (!view.state.doc.lineAt(pos).text.includes("|")) return;
  const read = readTableAtPosition(view.state.doc.toString(), pos);
  // A command pressed in a cell has put the keyboard in the cell it chose before this frame.
  if (read) requestAnimationFrame(() => focusTableCell(view, read.from, read.cursorRow, read.cursorCol, true, true));
}

/** Where the text of the cell holding character `offset` of a table row starts: after its "|" and the blanks behind it. */
function cellTextStart(row: string, offset: number): number {
  let start = 0;
  for (let i = 0; i < offset; i += 1) {
    if (row[i] === "\\") i += 1;
    else if (row[i] === "|") start = i + 1;
  }
  while (row[start] === " " || row[start] === "\t") start += 1;
  return start;
}

/**
 * Gives the keyboard to the drawn cell holding the editor's main selection (a match the find
 * panel selected), with the same text selected in the cell, or the caret at the cell's end when
 * the selection is not within the cell's text. The editor's own cursor cannot stand inside a
 * drawn table: what is typed would land on the line beside it. Answers whether a cell took it.
 */
export function focusSelectedCell(view: EditorView): boolean {
  const { from, to } = view.state.selection.main;
  const line = view.state.doc.lineAt(from);
  if (!line.text.includes("|")) return false;
  const read = readTableAtPosition(view.state.doc.toString(), from);
  if (!read || read.onDivider) return false;
  const wrap = Array.from(view.contentDOM.querySelectorAll<HTMLElement>(`.${WRAP}`)).find((element) => tableStart(view, element) === read.from);
  const content = wrap ? cellIn(wrap, read.cursorRow, read.cursorCol) : null;
  if (!content) return false;
  focusCell(content);
  const start = line.from + cellTextStart(line.text, from - line.from);
  const text = content.textContent ?? "";
  if (to <= line.to && from >= start && text.slice(from - start, to - start) === view.state.sliceDoc(from, to)) setSelection(content, from - start, to - start);
  return true;
}

/**
 * A command run from a cell (undo of a row that Tab added) may redraw the table without that
 * cell: the keyboard would be left nowhere and the next keys lost. Once the command has run, it
 * goes to the cell holding the editor's cursor, else to the editor.
 */
function keepKeyboardAfterCommand(view: EditorView, content: HTMLElement) {
  queueMicrotask(() => {
    if (content.isConnected) return;
    const active = view.dom.ownerDocument.activeElement;
    if (active && active !== view.dom.ownerDocument.body) return;
    const { head } = view.state.selection.main;
    const read = view.state.doc.lineAt(head).text.includes("|") ? readTableAtPosition(view.state.doc.toString(), head) : null;
    if (read) focusTableCell(view, read.from, read.cursorRow, read.cursorCol, false);
    if (!contentOf(view.dom.ownerDocument.activeElement)) view.focus();
  });
}

/** Writes the table's pending edits back and puts the editor's cursor into cell (row, col). */
function chooseCell(view: EditorView, refresh: StateEffectType<null>, wrap: HTMLElement, row: number, col: number): boolean {
  const start = writeBack(view, refresh, wrap);
  if (start === null) return false;
  const cell = selectTableCell(view.state.doc.toString(), start + 1, row, col);
  if (!cell) return false;
  view.dispatch({ selection: { anchor: cell.selection }, effects: refresh.of(null), userEvent: "select.table" });
  return true;
}

/** Gives the keyboard to a cell and answers where in its text a drop at (x, y) lands: its end when the point is not in the text. */
function dropOffset(content: HTMLElement, x: number, y: number): number {
  focusCell(content);
  const point = caretFromPoint(content.ownerDocument, x, y);
  return (point && offsetOf(content, point.node, point.offset)) ?? (content.textContent ?? "").length;
}

/**
 * Text dropped on a cell goes into the cell's text where it was dropped (its end when the point
 * is not in the text) and is written back at once. The editor would put it where the table's
 * drawing starts or ends in the note: before the header or after the last row, changing the
 * table's shape.
 */
function dropIntoCell(view: EditorView, refresh: StateEffectType<null>, wrap: HTMLElement, content: HTMLElement, text: string, x: number, y: number) {
  const offset = dropOffset(content, x, y);
  const shown = content.textContent ?? "";
  content.textContent = shown.slice(0, offset) + text + shown.slice(offset);
  setCaret(content, offset + text.length);
  content.setAttribute("data-dirty", "1");
  writeBack(view, refresh, wrap);
}

/**
 * Keys that go with Ctrl and keep their own targets: the note's history, the cell's text on the
 * clipboard, and a new table (put where the editor's cursor is, then scrolled to and given the
 * keyboard: in the cell it would split the table in two).
 */
const OWN_TARGET_KEYS = new Set(["z", "y", "c", "x", "v", "insert", "t"]);
/** A modifier pressed on its own, before the key it goes with: it runs nothing and moves no cursor. */
const MODIFIER_KEYS = new Set(["Control", "Shift", "Alt", "AltGraph", "Meta", "OS", "CapsLock", "Hyper", "Super"]);

/**
 * Writes the table's pending edits back and puts the editor's selection where the cell's caret or
 * selection is in the note's text (the cell's start when the cell shows other text than the note
 * holds, such as a typed "|" the note holds escaped).
 */
function selectAtCaret(
  view: EditorView,
  refresh: StateEffectType<null>,
  wrap: HTMLElement,
  content: HTMLElement,
  at: { anchor: number; focus: number } | null = selectionIn(content),
): boolean {
  const start = writeBack(view, refresh, wrap);
  if (start === null) return false;
  const { row, col } = coords(content);
  const text = view.state.doc.toString();
  const read = readTableAtPosition(text, start + 1);
  const cell = read && selectTableCell(text, start + 1, row, col);
  if (!read || !cell) return false;
  const inNote = cellOf(read, row, col);
  const exact = !!at && !!inNote && cellRawValue(content) === inNote;
  view.dispatch({
    selection: { anchor: cell.selection + (exact ? at.anchor : 0), head: cell.selection + (exact ? at.focus : 0) },
    userEvent: "select.table",
  });
  return true;
}

/**
 * After an editor key pressed in a cell has run: when it changed the note, the keyboard goes on in
 * the cell holding the editor's cursor (the table is drawn anew), or in the editor when the cursor
 * left the table. A key that gave the keyboard elsewhere (a panel) keeps it there.
 */
function keyboardToCursorCell(view: EditorView, content: HTMLElement, before: DocumentText) {
  queueMicrotask(() => {
    if (view.state.doc === before) return;
    const page = view.dom.ownerDocument;
    const active = page.activeElement;
    if (active && active !== content && active !== view.contentDOM && active !== page.body) return;
    const { head } = view.state.selection.main;
    const read = view.state.doc.lineAt(head).text.includes("|") ? readTableAtPosition(view.state.doc.toString(), head) : null;
    if (read) focusTableCell(view, read.from, read.cursorRow, read.cursorCol, false);
    if (!contentOf(page.activeElement)) view.focus();
  });
}

/**
 * Shift+arrow extends the selection within the cell's text. At the cell's edge a selection stays
 * as it is (it cannot reach into another cell); a bare caret there answers false and moves on as
 * the arrow alone would.
 */
function extendSelection(event: KeyboardEvent, content: HTMLElement): boolean {
  const selection = selectionIn(content);
  if (!selection) return false;
  const focus = extendCellSelection(content.textContent ?? "", selection.focus, event.key as ArrowKey);
  if (focus === null && selection.anchor === selection.focus) return false;
  event.preventDefault();
  if (focus !== null) setSelection(content, selection.anchor, focus);
  return true;
}

function onCellKey(event: KeyboardEvent, view: EditorView, refresh: StateEffectType<null>): boolean {
  const content = contentOf(event.target);
  const wrap = wrapOf(content);
  if (!content || !wrap) return false;
  markTableContextMenu(view, false);
  const rows = Number(wrap.dataset.tableRowCount);
  const cols = Number(wrap.dataset.tableColCount);
  if (!(rows > 0) || !(cols > 0)) return false;
  const { row, col } = coords(content);
  const go = (r: number, c: number, atStart = false) => {
    const target = cellIn(wrap, r, c);
    if (!target) return false;
    event.preventDefault();
    focusCell(target, atStart);
    return true;
  };
  const leave = (anchor: number, insert?: { from: number; insert: string }) => {
    event.preventDefault();
    writeBack(view, refresh, wrap);
    view.dispatch({ changes: insert, selection: { anchor }, effects: refresh.of(null), scrollIntoView: true });
    view.focus();
    return true;
  };
  const plain = !event.metaKey && !event.ctrlKey && !event.altKey;
  // A table command pressed in a cell acts on that cell: the editor's cursor goes there first.
  if ((event.ctrlKey || event.metaKey) && event.altKey) {
    if (chooseCell(view, refresh, wrap, row, col)) {
      // The command moves rows and columns under the cell: the editor holds the focus while it
      // runs, so every cell shows the note's text after it, and the typing then goes on in the
      // cell the command leaves the cursor in (the moved row, the new column).
      view.focus();
      focusCursorCellSoon(view);
    }
    return false;
  }
  // Select all selects the cell's text, as in any text field (the editor's would select the whole
  // note out of sight, and the next letter would not replace what the cell shows).
  if ((event.ctrlKey || event.metaKey) && !event.shiftKey && !event.altKey && event.key.toLowerCase() === "a") {
    event.preventDefault();
    setSelection(content, 0, (content.textContent ?? "").length);
    return true;
  }
  // Ctrl+Home and Ctrl+End go to the start and end of the cell's text, as in any text field (the
  // browser would take the keyboard out of the cell, to the start or end of the note).
  if ((event.ctrlKey || event.metaKey) && !event.altKey && (event.key === "Home" || event.key === "End")) {
    event.preventDefault();
    const to = event.key === "End" ? (content.textContent ?? "").length : 0;
    const selection = selectionIn(content);
    setSelection(content, event.shiftKey && selection ? selection.anchor : to, to);
    return true;
  }
  if (event.ctrlKey || event.metaKey || event.altKey) {
    // A modifier on its own, undo and redo, the clipboard keys and a new table see the cell's
    // typing in the note first and keep their own targets.
    if (MODIFIER_KEYS.has(event.key) || ((event.ctrlKey || event.metaKey) && !event.altKey && OWN_TARGET_KEYS.has(event.key.toLowerCase()))) {
      writeBack(view, refresh, wrap);
      keepKeyboardAfterCommand(view, content);
      return false;
    }
    // Any other key for the editor (its line and selection commands, the program's keys) acts
    // where the keyboard is: the editor's own cursor lies outside the table, and a line moved,
    // deleted or indented there changed the note out of sight.
    const before = view.state.doc;
    if (selectAtCaret(view, refresh, wrap, content)) keyboardToCursorCell(view, content, before);
    return false;
  }
  switch (event.key) {
    case "Escape":
      content.blur();
      return true;
    case "Tab": {
      if (!plain) return false;
      if (!event.shiftKey && row === rows - 1 && col === cols - 1) {
        event.preventDefault();
        const start = tableStart(view, wrap);
        if (start === null || !chooseCell(view, refresh, wrap, row, col)) return true;
        const edit = moveToAdjacentTableCell(view.state.doc.toString(), view.state.selection.main.head, "next");
        if (edit) {
          dispatchEdit(view, refresh, edit);
          focusLater(view, start, row + 1, 0);
        }
        return true;
      }
      if (event.shiftKey) return col > 0 ? go(row, col - 1) : row > 0 ? go(row - 1, cols - 1) : (event.preventDefault(), true);
      return col < cols - 1 ? go(row, col + 1) : go(row + 1, 0);
    }
    case "Enter": {
      if (!plain) return false;
      if (event.shiftKey) return row > 0 ? go(row - 1, col) : (event.preventDefault(), true);
      if (row === rows - 1) {
        event.preventDefault();
        const start = tableStart(view, wrap);
        if (start === null || !chooseCell(view, refresh, wrap, row, col)) return true;
        const edit = enterTableRow(view.state.doc.toString(), view.state.selection.main.head);
        if (edit) {
          dispatchEdit(view, refresh, edit);
          focusLater(view, start, row + 1, col);
        }
        return true;
      }
      return go(row + 1, col);
    }
    case "ArrowLeft":
    case "ArrowRight": {
      if (!plain) return false;
      if (event.shiftKey && extendSelection(event, content)) return true;
      const offset = caretOffset(content);
      if (offset === null) return false;
      event.preventDefault();
      const text = content.textContent ?? "";
      const length = text.length;
      if (event.key === "ArrowLeft") {
        if (offset > 0) setCaret(content, characterStep(text, offset, -1));
        else if (col > 0) go(row, col - 1);
        else if (row > 0) go(row - 1, cols - 1);
      } else if (offset < length) setCaret(content, characterStep(text, offset, 1));
      else if (col < cols - 1) go(row, col + 1, true);
      else if (row < rows - 1) go(row + 1, 0, true);
      return true;
    }
    case "ArrowUp":
    case "ArrowDown": {
      if (!plain) return false;
      if (event.shiftKey && extendSelection(event, content)) return true;
      const up = event.key === "ArrowUp";
      const offset = caretOffset(content);
      const inCell = offset === null ? null : caretOnNextLine(content.textContent ?? "", offset, up ? "up" : "down");
      if (inCell !== null) {
        event.preventDefault();
        setCaret(content, inCell);
        return true;
      }
      if (up ? row > 0 : row < rows - 1) return go(up ? row - 1 : row + 1, col, !up);
      // The cells' typing goes into the note first: where the table ends is read from that text.
      const start = writeBack(view, refresh, wrap);
      if (start === null) return false;
      const text = view.state.doc.toString();
      const range = findMarkdownTables(text).find((table) => table.from === start);
      if (!range) return false;
      if (up) {
        const from = widgetStart(view, wrap) ?? start;
        // A table that starts the note gets a line above it, as one that ends it gets a line below:
        // the cursor otherwise sits at the table's own start, and typing lands in or around it.
        return from === 0 ? leave(0, { from: 0, insert: "\n" }) : leave(endOfLineAboveTable(text, { from, to: range.to }));
      }
      const after = positionAfterTable(text, range);
      return after.kind === "move" ? leave(after.anchor) : leave(after.anchor, { from: after.from, insert: after.insert });
    }
    default:
      return false;
  }
}

/**
 * ArrowDown on the line above a table enters its header; ArrowUp on the line below enters its last
 * row (from the line's last and first row on screen). The table is the drawn one, so a "table-cols" line above it counts as part of it.
 */
function enterFromText(event: KeyboardEvent, view: EditorView, tables: DecorationSet): boolean {
  if (event.metaKey || event.ctrlKey || event.altKey || event.shiftKey || event.isComposing) return false;
  if (event.key !== "ArrowDown" && event.key !== "ArrowUp") return false;
  if (view.state.readOnly || !view.hasFocus || !view.state.selection.main.empty) return false;
  const { doc } = view.state;
  const line = doc.lineAt(view.state.selection.main.head);
  const down = event.key === "ArrowDown";
  if (down ? line.number === doc.lines : line.number === 1) return false;
  const near = doc.line(down ? line.number + 1 : line.number - 1);
  const found = { from: -1 };
  tables.between(near.from, near.to, (start, end) => {
    if (!(down ? start === near.from : end === near.to)) return;
    found.from = start;
    return false;
  });
  const { from } = found;
  if (from < 0) return false;
  // A line wrapped over several rows on screen is walked row by row first: the table comes next
  // only from the row nearest it.
  const { main } = view.state.selection;
  const moved = view.moveVertically(main, down);
  if (moved.head !== main.head && moved.head >= line.from && moved.head <= line.to) return false;
  for (const wrap of Array.from(view.contentDOM.querySelectorAll<HTMLElement>(`.${WRAP}`))) {
    if (widgetStart(view, wrap) !== from) continue;
    const target = cellIn(wrap, down ? 0 : Number(wrap.dataset.tableRowCount) - 1, 0);
    if (!target) return false;
    event.preventDefault();
    focusCell(target, true);
    return true;
  }
  return false;
}

export function liveTableWidgets(
  refresh: StateEffectType<null>,
  isReadOnly: () => boolean,
  fitToWidth: () => boolean = () => false,
  notify: (text: string) => void = () => {},
): Extension {
  // The tables depend on the text and the two flags only: a refresh that changes none of them
  // (the editor sends several while a note opens) keeps the tables it has.
  const built = new WeakMap<DecorationSet, { doc: DocumentText; readOnly: boolean; fit: boolean }>();
  const build = (state: EditorState) => {
    const readOnly = isReadOnly();
    const fit = fitToWidth();
    const tables = buildTables(state, readOnly, fit);
    built.set(tables, { doc: state.doc, readOnly, fit });
    return tables;
  };
  const field = StateField.define<DecorationSet>({
    create: build,
    update(value, tr) {
      if (tr.effects.some((effect) => effect.is(refresh))) {
        const last = built.get(value);
        const same = last && last.doc === tr.state.doc && last.readOnly === isReadOnly() && last.fit === fitToWidth();
        return same ? value : build(tr.state);
      }
      if (!tr.docChanged) return value;
      if (crossedLimit(tr, LIVE_TABLE_DOCUMENT_LIMIT)) return build(tr.state);
      // Typing outside tables only moves them (a "table-cols" line holds no "|": its edits count
      // too). A note over the limit draws no tables, before the edit as after it.
      return tr.state.doc.length <= LIVE_TABLE_DOCUMENT_LIMIT && changeTouches(tr, /\||table-cols/) ? build(tr.state) : value.map(tr.changes);
    },
    provide: (f) => [
      EditorView.decorations.from(f),
      EditorView.atomicRanges.of((view) => view.state.field(f)),
      rangesDrawnByWidgets.from(f),
    ],
  });

  const lifecycle = ViewPlugin.define((view) => {
    refreshOf.set(view, refresh);
    // The window closing or the tab closing reads the note's text for good: the cells go in first.
    const release = holdPendingEdits(() => flushLiveTables(view));
    // Before the browser pastes into a cell (the editor is not told of events inside cells).
    const onPaste = (event: ClipboardEvent) => {
      if (!isReadOnly()) declineLongCellPaste(event, view, notify);
    };
    view.contentDOM.addEventListener("paste", onPaste, true);
    return {
      destroy() {
        view.contentDOM.removeEventListener("paste", onPaste, true);
        release();
        // Taken down (another document, another mode): nothing typed is lost.
        flushLiveTables(view);
        refreshOf.delete(view);
      },
    };
  });

  // A change that did not come from the cells (undo, redo, a reload) shows in the focused cell too;
  // the widget leaves that cell alone while it is being typed in.
  const followNote = EditorView.updateListener.of((update) => {
    if (!update.docChanged || update.transactions.every((tr) => tr.isUserEvent("input.table"))) return;
    const content = contentOf(update.view.dom.ownerDocument.activeElement);
    const wrap = wrapOf(content);
    if (!content || !wrap || content.getAttribute("data-dirty") === "1") return;
    const start = widgetStart(update.view, wrap);
    if (start === null) return;
    let table: LiveTableWidget["table"] | null = null;
    update.state.field(field).between(start, start, (from, _to, decoration) => {
      const widget = decoration.spec.widget;
      if (from === start && widget instanceof LiveTableWidget) table = widget.table;
    });
    if (!table) return;
    const { row, col } = coords(content);
    const { header, rows } = table as LiveTableWidget["table"];
    const raw = (row === 0 ? header[col] : rows[row - 1]?.[col]) ?? "";
    if (cellMarkdown(cellRawValue(content)) === raw) return;
    content.dataset.rawValue = raw;
    content.textContent = raw;
    setCaret(content, raw.length);
  });

  // A match the find panel selects inside a drawn table lies under the widget, where the text's
  // own mark and scrolling cannot show it: its cell is drawn (a long table draws only the rows
  // near the view), scrolled to and marked until the selection moves on.
  const showFound = EditorView.updateListener.of((update) => {
    if (!update.selectionSet) return;
    const view = update.view;
    foundCells.get(view)?.classList.remove(FOUND);
    foundCells.delete(view);
    if (!update.transactions.some((tr) => tr.isUserEvent("select.search"))) return;
    const { from } = update.state.selection.main;
    let start = -1;
    update.state.field(field).between(from, from, (rangeFrom, rangeTo, decoration) => {
      if (decoration.spec.widget instanceof LiveTableWidget && from >= rangeFrom && from < rangeTo) start = rangeFrom;
    });
    if (start < 0) return;
    const read = readTableAtPosition(update.state.doc.toString(), from);
    const wrap = Array.from(view.contentDOM.querySelectorAll<HTMLElement>(`.${WRAP}`)).find((element) => widgetStart(view, element) === start);
    const content = read && wrap ? cellIn(wrap, read.cursorRow, read.cursorCol) : null;
    const found = content?.closest<HTMLElement>("[data-table-row][data-table-col]:not(.cm-live-table-cell-content)");
    if (!content || !found) return;
    found.classList.add(FOUND);
    foundCells.set(view, found);
    // After the editor's own scrolling (to the table's edge) in this frame.
    requestAnimationFrame(() => {
      if (found.isConnected) found.scrollIntoView?.({ block: "nearest", inline: "nearest" });
    });
  });

  const handlers = Prec.high(
    EditorView.domEventHandlers({
      mousedown(event, view) {
        if (isReadOnly()) return false;
        const cell = (event.target as Element | null)?.closest?.<HTMLElement>("[data-table-row][data-table-col]");
        if (!cell || !wrapOf(cell)) return false;
        if (event.button === 2) {
          markTableContextMenu(view, true);
          view.dom.ownerDocument.getSelection()?.removeAllRanges();
          event.preventDefault();
          return true;
        }
        if (event.button !== 0) return false;
        markTableContextMenu(view, false);
        if (contentOf(event.target)) return false;
        const content = cell.querySelector<HTMLElement>(`.${CELL_CONTENT}`);
        if (!content) return false;
        event.preventDefault();
        focusCell(content);
        // The caret goes where the pointer is when that maps into the cell's text (its end otherwise).
        const point = caretFromPoint(content.ownerDocument, event.clientX, event.clientY);
        const offset = point && offsetOf(content, point.node, point.offset);
        if (offset !== null && offset !== undefined) setCaret(content, offset);
        return true;
      },
      drop(event, view) {
        if (isReadOnly()) return false;
        const cell = (event.target as Element | null)?.closest?.<HTMLElement>("[data-table-row][data-table-col]");
        const wrap = wrapOf(cell ?? null);
        const content = cell?.querySelector<HTMLElement>(`.${CELL_CONTENT}`) ?? (cell && contentOf(cell));
        const data = event.dataTransfer;
        if (!cell || !wrap || !content || !data) return false;
        if (data.files.length > 0) {
          // Files (images) are left to their own drop handler, which puts their links at the
          // editor's cursor: it goes where they were dropped in the cell's text first.
          const offset = dropOffset(content, event.clientX, event.clientY);
          selectAtCaret(view, refresh, wrap, content, { anchor: offset, focus: offset });
          return false;
        }
        const text = data.getData("text/plain");
        if (!text) return false;
        dropIntoCell(view, refresh, wrap, content, text, event.clientX, event.clientY);
        return true;
      },
      contextmenu(event, view) {
        if (isReadOnly()) return false;
        const cell = (event.target as Element | null)?.closest?.<HTMLElement>("[data-table-row][data-table-col]");
        const wrap = wrapOf(cell ?? null);
        if (!cell || !wrap) return false;
        // The cell becomes the one the table commands act on.
        event.preventDefault();
        view.dom.ownerDocument.getSelection()?.removeAllRanges();
        const { row, col } = coords(cell);
        if (Number.isInteger(row) && Number.isInteger(col)) chooseCell(view, refresh, wrap, row, col);
        // The chosen cell takes the keyboard: its table commands' keys act on it from there, and
        // what is typed goes into it. The editor's cursor cannot stand in a drawn table: typing
        // there landed on the line below the table.
        const content = cell.classList.contains(CELL_CONTENT) ? cell : cell.querySelector<HTMLElement>(`.${CELL_CONTENT}`);
        if (content?.isConnected) focusCell(content);
        else view.focus();
        markTableContextMenu(view, true);
        return true;
      },
      input(event, view) {
        const content = contentOf(event.target);
        if (!content || isReadOnly()) return false;
        markTableContextMenu(view, false);
        content.setAttribute("data-dirty", "1");
        scheduleWrite(view);
        return true;
      },
      focusin(event) {
        const content = contentOf(event.target);
        if (content) showCellSource(content);
        return false;
      },
      focusout(event, view) {
        const content = contentOf(event.target);
        if (!content) return false;
        markTableContextMenu(view, false);
        const raw = cellRawValue(content);
        const wrap = wrapOf(content);
        const next = event.relatedTarget as Element | null;
        content.dataset.rawValue = raw;
        renderCellPreview(content, raw);
        if (wrap && next && wrap.contains(next)) return false;
        if (wrap) writeBack(view, refresh, wrap);
        return false;
      },
      keydown(event, view) {
        if (isReadOnly()) return false;
        if (contentOf(event.target)) return onCellKey(event, view, refresh);
        return enterFromText(event, view, view.state.field(field));
      },
    }),
  );
  return [field, contextMenuOpen, lifecycle, handlers, followNote, showFound];
}
