// The body rows of a live table. A table of a few hundred rows is drawn whole. A longer one draws
// only the rows near the visible part of the editor, in blocks, with spacer rows of the same
// height standing in for the rest, and one invisible row holding each column's longest text so
// the columns are as wide as when every row is drawn. Rows with a cell being typed in (focused or
// not yet written back) or holding the find panel's match stay drawn wherever they are.

import type { EditorView } from "@codemirror/view";
import type { TableAlignment } from "../markdownRendering/tableRead";

export interface LiveTableData {
  header: readonly string[];
  rows: readonly (readonly string[])[];
  alignments: readonly TableAlignment[];
  columnCount: number;
}

/** Tables with more body rows than this draw the rows near the view only. */
export const WINDOWED_FROM_ROWS = 300;
/** Rows are drawn in blocks of this many. */
const BLOCK = 100;
/** How far beyond the visible part rows are drawn, in pixels. */
const MARGIN_PX = 800;
/** Row height assumed until drawn rows were measured. */
const GUESS_ROW_PX = 30;

export const CELL_CONTENT = "cm-live-table-cell-content";
const SPACER = "cm-live-table-spacer";

export type MakeCell = (tag: "th" | "td", raw: string, row: number, col: number) => HTMLElement;

const rowsOfWrap = new WeakMap<HTMLElement, TableRows>();

export class TableRows {
  private readonly drawn = new Map<number, HTMLTableRowElement>();
  private rowPx = GUESS_ROW_PX;
  private first = 0;
  private last = -1;
  private scroller: HTMLElement | null = null;
  private frame = 0;
  private readonly onScroll = () => this.schedule();
  private sizer: HTMLTableSectionElement | null = null;
  private readonly extra = new Set<number>();

  constructor(
    readonly wrap: HTMLElement,
    private readonly body: HTMLTableSectionElement,
    private data: LiveTableData,
    private readonly makeCell: MakeCell,
    private readonly view: EditorView | null,
  ) {
    rowsOfWrap.set(wrap, this);
    if (this.windowed) {
      this.sizer = document.createElement("tbody");
      this.sizer.className = "cm-live-table-sizer";
      this.sizer.setAttribute("aria-hidden", "true");
      body.before(this.sizer);
      this.fillSizer();
      this.last = Math.min(data.rows.length, BLOCK) - 1;
      this.attachWhenConnected();
    } else {
      this.last = data.rows.length - 1;
    }
    this.render();
  }

  get windowed(): boolean {
    return this.data.rows.length > WINDOWED_FROM_ROWS;
  }

  get rowCount(): number {
    return this.data.rows.length;
  }

  /** The drawn row elements of the body, by body row index (0 = first body row). */
  drawnRows(): IterableIterator<[number, HTMLTableRowElement]> {
    return this.drawn.entries();
  }

  /** Takes the table's new content; drawn cells are patched by the caller through `drawnRows`. */
  replaceData(data: LiveTableData): void {
    const resized = data.rows.length !== this.data.rows.length;
    this.data = data;
    if (this.sizer) this.fillSizer();
    if (resized) {
      for (const [index, row] of Array.from(this.drawn)) {
        if (index < data.rows.length) continue;
        row.remove();
        this.drawn.delete(index);
      }
      this.last = Math.min(this.last, data.rows.length - 1);
      if (!this.windowed) {
        this.first = 0;
        this.last = data.rows.length - 1;
      }
    }
    this.render();
  }

  /** Draws body row `index` (keeping it while it is being edited) and answers its element. */
  reveal(index: number): HTMLTableRowElement | null {
    if (index < 0 || index >= this.data.rows.length) return null;
    if (!this.drawn.has(index)) {
      // Drawn on its own until the next scroll; focusing it keeps it.
      this.extra.add(index);
      this.render();
    }
    return this.drawn.get(index) ?? null;
  }

  destroy(): void {
    cancelAnimationFrame(this.frame);
    this.scroller?.removeEventListener("scroll", this.onScroll);
    this.scroller = null;
    rowsOfWrap.delete(this.wrap);
  }

  private attachWhenConnected(tries = 0) {
    requestAnimationFrame(() => {
      if (rowsOfWrap.get(this.wrap) !== this) return;
      if (!this.wrap.isConnected) {
        if (tries < 20) this.attachWhenConnected(tries + 1);
        return;
      }
      this.scroller = this.wrap.closest<HTMLElement>(".cm-scroller");
      this.scroller?.addEventListener("scroll", this.onScroll, { passive: true });
      this.update();
    });
  }

  private schedule() {
    if (this.frame) return;
    this.frame = requestAnimationFrame(() => {
      this.frame = 0;
      this.update();
    });
  }

  /** Draws the blocks of rows near the visible part of the scroller. */
  private update() {
    if (!this.windowed || !this.scroller || !this.wrap.isConnected) return;
    this.measureRowHeight();
    const area = this.scroller.getBoundingClientRect();
    const body = this.body.getBoundingClientRect();
    const top = area.top - body.top - MARGIN_PX;
    const bottom = area.bottom - body.top + MARGIN_PX;
    const count = this.data.rows.length;
    if (bottom < 0 || top > body.height) {
      // Out of view: keep what is drawn.
      return;
    }
    const first = Math.max(0, Math.floor(Math.max(0, top) / this.rowPx / BLOCK) * BLOCK);
    const last = Math.min(count, (Math.floor(bottom / this.rowPx / BLOCK) + 1) * BLOCK) - 1;
    if (first === this.first && last === this.last && this.extra.size === 0) return;
    this.extra.clear();
    this.first = first;
    this.last = last;
    this.render();
    this.view?.requestMeasure();
  }

  private measureRowHeight() {
    let total = 0;
    let count = 0;
    for (const row of this.drawn.values()) {
      const height = row.getBoundingClientRect().height;
      if (height > 0) {
        total += height;
        count += 1;
      }
      if (count >= 50) break;
    }
    if (count === 0) return;
    const average = total / count;
    if (Math.abs(average - this.rowPx) < 0.5) return;
    this.rowPx = average;
    for (const spacer of Array.from(this.body.querySelectorAll<HTMLElement>(`.${SPACER}`))) {
      spacer.firstElementChild?.setAttribute("style", `height:${Number(spacer.dataset.rows) * this.rowPx}px`);
    }
  }

  /**
   * Rows that must stay drawn: the one holding the focus, those with text not yet written back and
   * the one holding the find panel's match.
   */
  private pinned(): Set<number> {
    const pinned = new Set<number>();
    const active = this.wrap.ownerDocument.activeElement;
    for (const [index, row] of this.drawn) {
      if ((active && row.contains(active)) || row.querySelector('[data-dirty="1"], .cm-live-table-found')) pinned.add(index);
    }
    return pinned;
  }

  private drawRow(index: number): HTMLTableRowElement {
    const tr = document.createElement("tr");
    const cells = this.data.rows[index]!;
    for (let col = 0; col < this.data.columnCount; col += 1) tr.append(this.makeCell("td", cells[col] ?? "", index + 1, col));
    this.drawn.set(index, tr);
    return tr;
  }

  private spacer(rows: number): HTMLTableRowElement {
    const tr = document.createElement("tr");
    tr.className = SPACER;
    tr.dataset.rows = String(rows);
    tr.setAttribute("aria-hidden", "true");
    const td = document.createElement("td");
    td.colSpan = this.data.columnCount;
    td.setAttribute("style", `height:${rows * this.rowPx}px`);
    tr.append(td);
    return tr;
  }

  /** Puts the wanted rows in the body in order, spacers between, without moving rows already there. */
  private render() {
    const count = this.data.rows.length;
    const wanted = new Set<number>();
    for (let index = this.first; index <= this.last && index < count; index += 1) wanted.add(index);
    for (const index of this.pinned()) if (index < count) wanted.add(index);
    for (const index of this.extra) if (index < count) wanted.add(index);
    for (const child of Array.from(this.body.children)) {
      if (child.classList.contains(SPACER)) child.remove();
    }
    for (const [index, row] of Array.from(this.drawn)) {
      if (wanted.has(index)) continue;
      row.remove();
      this.drawn.delete(index);
    }
    const order = Array.from(wanted).sort((a, b) => a - b);
    let previous = -1;
    let next: Element | null = this.body.firstElementChild;
    for (const index of order) {
      const existing = this.drawn.get(index);
      if (index - previous > 1) this.body.insertBefore(this.spacer(index - previous - 1), existing ?? next);
      if (existing) next = existing.nextElementSibling;
      else this.body.insertBefore(this.drawRow(index), next);
      previous = index;
    }
    if (count - 1 - previous > 0) this.body.append(this.spacer(count - 1 - previous));
  }

  /** One invisible row with each column's longest text, so column widths do not depend on which rows are drawn. */
  private fillSizer() {
    const sizer = this.sizer!;
    const { rows, columnCount } = this.data;
    const longest: string[] = Array.from({ length: columnCount }, () => "");
    for (const row of rows) {
      for (let col = 0; col < columnCount; col += 1) {
        const cell = row[col];
        if (cell && cell.length > longest[col]!.length) longest[col] = cell;
      }
    }
    const tr = document.createElement("tr");
    for (const text of longest) {
      const td = document.createElement("td");
      const span = document.createElement("span");
      span.className = "cm-live-table-sizer-text";
      span.textContent = text;
      td.append(span);
      tr.append(td);
    }
    sizer.replaceChildren(tr);
  }
}

export function tableRowsOf(wrap: HTMLElement): TableRows | undefined {
  return rowsOfWrap.get(wrap);
}

/** The content element of a cell (row 0 = header), drawing its row first when needed. */
export function cellIn(wrap: HTMLElement, row: number, col: number): HTMLElement | null {
  const selector = `.${CELL_CONTENT}[data-table-row="${row}"][data-table-col="${col}"]`;
  if (row === 0) return wrap.querySelector<HTMLElement>(selector);
  const tr = tableRowsOf(wrap)?.reveal(row - 1);
  return tr ? tr.querySelector<HTMLElement>(selector) : wrap.querySelector<HTMLElement>(selector);
}
