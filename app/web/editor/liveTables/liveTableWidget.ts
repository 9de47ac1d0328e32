// One pipe table of the note drawn as an HTML table of small plain-text cell editors. A cell shows
// its inline markdown rendered until it takes the focus, then its raw text. Typed text lives in
// the cells (dirty flag and raw value) until the table is written back.

import { type EditorView, WidgetType } from "@codemirror/view";
import { renderInlineMarkdown } from "../markdownRendering/renderMarkdown";
import { columnWeightsToPercentages, estimateColumnWeights } from "../markdownRendering/tableCheck";
import { sanitizeToFragment } from "../markdownRendering/sanitize";
import { CELL_CONTENT, type LiveTableData, TableRows, tableRowsOf, WINDOWED_FROM_ROWS } from "./liveTableRows";

export { CELL_CONTENT, type LiveTableData };

/** Height of one drawn row before the editor measured it. */
const ESTIMATED_ROW_PX = 30;

/** Text that renders as itself needs no markdown pass (most cells of a large table). */
const PLAIN = /^[^*_`~=[\]<>&\\!$|]*$/;

/** Rendered cells by their text, so repeated texts and redrawn rows skip the markdown pass and the sanitiser. */
const previews = new Map<string, DocumentFragment>();
const PREVIEW_CACHE_LIMIT = 5000;

/** A cell's markdown as the reading view renders it: in a table "\\|" is a pipe, in code spans too. */
const inlineOf = (raw: string) => raw.replace(/\\\|/g, "|");

function cellPreview(raw: string): Node | null {
  const cached = previews.get(raw);
  if (cached) return cached.cloneNode(true);
  const fragment = sanitizeToFragment(renderInlineMarkdown(inlineOf(raw)));
  // Math renders differently once its library has loaded: it is rendered afresh each time.
  if (!fragment || raw.includes("$")) return fragment;
  if (previews.size >= PREVIEW_CACHE_LIMIT) previews.clear();
  previews.set(raw, fragment);
  return fragment.cloneNode(true);
}

export function renderCellPreview(content: HTMLElement, raw: string): void {
  content.dataset.renderMode = "preview";
  if (!raw) content.textContent = "";
  else if (PLAIN.test(raw)) content.textContent = raw;
  else {
    const preview = cellPreview(raw);
    if (preview) content.replaceChildren(preview);
    else content.textContent = renderInlineMarkdown(inlineOf(raw));
  }
}

export function showCellSource(content: HTMLElement): void {
  if (content.dataset.renderMode === "source") return;
  content.dataset.renderMode = "source";
  content.textContent = content.dataset.rawValue ?? "";
}

/** The cell's markdown text: its text while in source mode, else the stored raw value. */
export function cellRawValue(content: HTMLElement): string {
  const text = content.dataset.renderMode === "source" ? (content.textContent ?? "") : (content.dataset.rawValue ?? content.textContent ?? "");
  return text.replace(/\u00a0/g, " ");
}

/**
 * A deletion at the edge of a cell's text deletes nothing. The browser would otherwise take the
 * keyboard into the neighbouring cell (Backspace at a cell's start, or in an empty cell, jumped to
 * the start of the cell before it).
 */
export function keepDeletionInCell(event: InputEvent): void {
  const backward = event.inputType.startsWith("delete") && event.inputType.endsWith("Backward");
  const forward = event.inputType.startsWith("delete") && event.inputType.endsWith("Forward");
  if (!backward && !forward) return;
  const content = (event.target as Element | null)?.closest?.<HTMLElement>(`.${CELL_CONTENT}`);
  const selection = content?.ownerDocument.getSelection();
  if (!content || !selection?.isCollapsed || !selection.focusNode || !content.contains(selection.focusNode)) return;
  const before = content.ownerDocument.createRange();
  before.selectNodeContents(content);
  before.setEnd(selection.focusNode, selection.focusOffset);
  const offset = before.toString().length;
  if (backward ? offset === 0 : offset >= (content.textContent ?? "").length) event.preventDefault();
}

/**
 * PageUp and PageDown go to the start and end of the cell's text (with Shift, select to there), as
 * in a text field: the browser took the keyboard into the next cell.
 */
export function keepPageKeysInCell(event: KeyboardEvent): void {
  if (event.key !== "PageUp" && event.key !== "PageDown") return;
  if (event.ctrlKey || event.metaKey || event.altKey || event.isComposing) return;
  const content = (event.target as Element | null)?.closest?.<HTMLElement>(`.${CELL_CONTENT}`);
  const selection = content?.ownerDocument.getSelection();
  if (!content || !selection) return;
  event.preventDefault();
  const offset = event.key === "PageDown" ? content.childNodes.length : 0;
  if (event.shiftKey && selection.anchorNode && content.contains(selection.anchorNode)) selection.extend(content, offset);
  else selection.collapse(content, offset);
}

function sameRows(a: readonly (readonly string[])[], b: readonly (readonly string[])[]) {
  return a.length === b.length && a.every((row, i) => row.length === b[i]!.length && row.every((cell, j) => cell === b[i]![j]));
}

/** How the columns are sized: widths from a "table-cols" line above the table, else fit to the width or not. */
export interface LiveTableLayout {
  widths: readonly number[] | null;
  fit: boolean;
}

const sameNumbers = (a: readonly number[] | null, b: readonly number[] | null) =>
  a === b || (!!a && !!b && a.length === b.length && a.every((value, i) => value === b[i]));

/** The column group: fixed widths when given, else percentages from the columns' text when fitting. */
function columnGroup(table: LiveTableData, layout: LiveTableLayout): HTMLElement | null {
  const group = document.createElement("colgroup");
  const { columnCount } = table;
  if (layout.widths) {
    group.setAttribute("data-orvex-table-cols", "");
    for (let c = 0; c < columnCount; c += 1) {
      const col = document.createElement("col");
      const width = layout.widths[c];
      if (width !== undefined && Number.isFinite(width) && width > 0) col.setAttribute("style", `width: ${width}px`);
      group.append(col);
    }
    return group;
  }
  if (!layout.fit) return null;
  group.setAttribute("data-orvex-table-fit", "");
  for (const width of columnWeightsToPercentages(estimateColumnWeights(columnCount, table.header, table.rows))) {
    const col = document.createElement("col");
    col.setAttribute("style", `width: ${width}`);
    group.append(col);
  }
  return group;
}

export class LiveTableWidget extends WidgetType {
  constructor(
    readonly table: LiveTableData,
    readonly readOnly: boolean,
    readonly layout: LiveTableLayout = { widths: null, fit: false },
  ) {
    super();
  }

  /** Equal by content and flags: a table that only moved (text typed above it) keeps its DOM. */
  override eq(other: LiveTableWidget): boolean {
    const a = this.table;
    const b = other.table;
    return (
      other.readOnly === this.readOnly &&
      other.layout.fit === this.layout.fit &&
      sameNumbers(other.layout.widths, this.layout.widths) &&
      a.columnCount === b.columnCount &&
      a.alignments.length === b.alignments.length &&
      a.alignments.every((alignment, i) => alignment === b.alignments[i]) &&
      sameRows([a.header], [b.header]) &&
      sameRows(a.rows, b.rows)
    );
  }

  override get estimatedHeight(): number {
    return (this.table.rows.length + 1) * ESTIMATED_ROW_PX;
  }

  private readonly cell = (tag: "th" | "td", raw: string, row: number, col: number): HTMLElement => {
    const cell = document.createElement(tag);
    cell.setAttribute("data-table-row", String(row));
    cell.setAttribute("data-table-col", String(col));
    const alignment = this.table.alignments[col];
    if (alignment && alignment !== "none") cell.style.textAlign = alignment;
    const content = document.createElement("span");
    content.className = CELL_CONTENT;
    content.setAttribute("data-table-row", String(row));
    content.setAttribute("data-table-col", String(col));
    content.spellcheck = false;
    if (!this.readOnly) content.setAttribute("contenteditable", "plaintext-only");
    content.dataset.rawValue = raw;
    renderCellPreview(content, raw);
    cell.append(content);
    return cell;
  };

  toDOM(view: EditorView): HTMLElement {
    const { header, rows, columnCount } = this.table;
    const wrap = document.createElement("div");
    wrap.className = "cm-live-table-wrap";
    wrap.dataset.tableRowCount = String(rows.length + 1);
    wrap.dataset.tableColCount = String(columnCount);
    const table = document.createElement("table");
    const group = columnGroup(this.table, this.layout);
    if (group) table.append(group);
    const head = document.createElement("thead");
    const headRow = document.createElement("tr");
    for (let col = 0; col < columnCount; col += 1) headRow.append(this.cell("th", header[col] ?? "", 0, col));
    head.append(headRow);
    const body = document.createElement("tbody");
    table.append(head, body);
    wrap.append(table);
    if (!this.readOnly) {
      wrap.addEventListener("beforeinput", keepDeletionInCell);
      wrap.addEventListener("keydown", keepPageKeysInCell);
    }
    new TableRows(wrap, body, this.table, this.cell, view);
    return wrap;
  }

  override destroy(dom: HTMLElement): void {
    tableRowsOf(dom)?.destroy();
  }

  /**
   * A table of the same shape is updated in place: clean cells take their new text, and the cell
   * being typed in keeps its text, caret and focus.
   */
  override updateDOM(dom: HTMLElement, _view: EditorView, from: WidgetType): boolean {
    if (!(from instanceof LiveTableWidget) || from.readOnly !== this.readOnly) return false;
    if (from.layout.fit !== this.layout.fit || !sameNumbers(from.layout.widths, this.layout.widths)) return false;
    const { header, rows, columnCount, alignments } = this.table;
    const tableRows = tableRowsOf(dom);
    if (!tableRows || from.table.columnCount !== columnCount) return false;
    if (!alignments.every((alignment, i) => alignment === from.table.alignments[i])) return false;
    // A long table takes rows coming and going in place (only the rows near the view are drawn);
    // a short one is drawn anew.
    const windowed = tableRows.windowed;
    if (from.table.rows.length !== rows.length && (!windowed || rows.length <= WINDOWED_FROM_ROWS)) return false;
    tableRows.replaceData(this.table);
    // Fitting to the width follows the text: its column group is made again.
    if (this.layout.fit && !this.layout.widths) {
      const group = columnGroup(this.table, this.layout);
      dom.querySelector("table > colgroup")?.remove();
      if (group) dom.querySelector("table")?.prepend(group);
    }
    dom.dataset.tableRowCount = String(rows.length + 1);
    for (const content of Array.from(dom.querySelectorAll<HTMLElement>(`.${CELL_CONTENT}`))) {
      const row = Number(content.getAttribute("data-table-row"));
      const col = Number(content.getAttribute("data-table-col"));
      const raw = (row === 0 ? header[col] : rows[row - 1]?.[col]) ?? "";
      // The cell being typed in keeps its text and caret; only its stored value follows the note.
      if (content.getAttribute("data-dirty") === "1" || content === content.ownerDocument.activeElement) continue;
      if (content.dataset.rawValue === raw) continue;
      content.dataset.rawValue = raw;
      renderCellPreview(content, raw);
    }
    return true;
  }

  override ignoreEvent(event: Event): boolean {
    if (this.readOnly) return true;
    const inContent = !!(event.target as Element | null)?.closest?.(`.${CELL_CONTENT}`);
    if (!inContent) return false;
    switch (event.type) {
      case "mousedown":
      case "pointerdown":
        // The secondary button chooses the cell for the table commands: the editor takes it.
        return (event as MouseEvent).button !== 2;
      case "copy":
      case "cut":
      case "paste":
      case "mouseup":
      case "pointerup":
      case "mousemove":
      case "pointermove":
      case "click":
      case "dblclick":
      case "selectstart":
      case "beforeinput":
        return true;
      case "keydown": {
        const key = event as KeyboardEvent;
        if (key.isComposing || key.metaKey || key.altKey) return false;
        // Ctrl with these deletes or moves by word in the cell's text, as in any text field; the
        // editor's meaning would act on the note at the editor's own cursor, outside the table.
        if (key.ctrlKey) return ["Backspace", "Delete", "ArrowLeft", "ArrowRight"].includes(key.key);
        return ["Backspace", "Delete", "Home", "End", "PageUp", "PageDown"].includes(key.key);
      }
      default:
        return false;
    }
  }
}
