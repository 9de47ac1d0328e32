// Up and down arrows stop at a rendered diagram, display formula or HTML block instead of jumping
// over it (the widgets are atomic, and moving by lines lands past them): the cursor goes to the
// block's nearer line, where the block shows its source, and the next arrow moves through that.

import { EditorSelection, type Extension, Prec } from "@codemirror/state";
import { type BlockInfo, BlockType, EditorView, keymap } from "@codemirror/view";
import { HtmlBlockWidget } from "./htmlBlockWidgets";
import { MathWidget } from "./mathWidgets";
import { MermaidWidget } from "./mermaidWidgets";

/** The block widget that covers the whole line from `lineFrom` to `lineTo` and begins (or ends) there. */
function widgetBlockOn(view: EditorView, lineFrom: number, lineTo: number, forward: boolean): BlockInfo | null {
  const line = view.lineBlockAt(lineFrom);
  const parts = Array.isArray(line.type) ? (line.type as readonly BlockInfo[]) : [line];
  for (const part of parts) {
    if (part.type !== BlockType.WidgetRange || !part.widget) continue;
    if (forward ? part.from === lineFrom : part.to === lineTo) return part;
  }
  return null;
}

/** Where the cursor goes to show `block` as source, or null when it is no block this handles. */
function entryPoint(view: EditorView, block: BlockInfo, forward: boolean, column: number): number | null {
  const widget = block.widget;
  // Diagrams and formulas show as source as soon as the cursor touches either end.
  if (widget instanceof MermaidWidget || widget instanceof MathWidget) return forward ? block.from : block.to;
  if (!(widget instanceof HtmlBlockWidget)) return null;
  // An HTML block shows as source with the cursor strictly inside it: not at a line's very ends.
  const line = view.state.doc.lineAt(forward ? block.from : block.to);
  if (line.length < 2) return null;
  return Math.max(line.from + 1, Math.min(line.from + column, line.to - 1));
}

function arrowIntoWidget(view: EditorView, forward: boolean): boolean {
  const { state } = view;
  const range = state.selection.main;
  // A read-only note (reading mode) keeps its blocks drawn.
  if (state.readOnly || state.selection.ranges.length > 1 || !range.empty) return false;
  const line = state.doc.lineAt(range.head);
  // A wrapped line is left row by row first: only its last (first) row leads onto the block.
  if (line.length > 0) {
    const moved = view.moveVertically(range, forward);
    if (moved.head !== range.head && moved.head >= line.from && moved.head <= line.to) return false;
  }
  const number = line.number + (forward ? 1 : -1);
  if (number < 1 || number > state.doc.lines) return false;
  const next = state.doc.line(number);
  const block = widgetBlockOn(view, next.from, next.to, forward);
  const target = block && entryPoint(view, block, forward, range.head - line.from);
  if (target === null || target === undefined) return false;
  view.dispatch({ selection: EditorSelection.cursor(target), scrollIntoView: true, userEvent: "select" });
  return true;
}

export const widgetArrows: Extension = Prec.high(
  keymap.of([
    { key: "ArrowDown", run: (view) => arrowIntoWidget(view, true) },
    { key: "ArrowUp", run: (view) => arrowIntoWidget(view, false) },
  ]),
);
