// Which parts of the document the live preview decorates, and how far the syntax tree is forced
// ahead of them. Only the visible ranges are decorated; parsing is forced at most 4096
// characters past them, within a time budget that shrinks as the document grows.

import { ensureSyntaxTree } from "@codemirror/language";
import { Facet } from "@codemirror/state";
import type { DecorationSet, EditorView } from "@codemirror/view";

export interface Range {
  from: number;
  to: number;
}

/** Characters parsed ahead of the last visible range. */
const LOOKAHEAD = 4096;
/** What is decorated when the view reports no visible range and no viewport yet. */
const FALLBACK_LENGTH = 12000;

/** Text drawn by block widgets (a live table): nothing of it shows as text. */
export const rangesDrawnByWidgets = Facet.define<DecorationSet>();

export function decorationRanges(view: EditorView): Range[] {
  const visible = view.visibleRanges.filter((range) => range.to > range.from).map(({ from, to }) => ({ from, to }));
  if (visible.length > 0) return visible;
  const { from, to } = view.viewport;
  if (to > from) return [{ from, to }];
  return [{ from: 0, to: Math.min(view.state.doc.length, FALLBACK_LENGTH) }];
}

/** Parse budget in ms: long documents get less, so a keystroke never waits long for the parser. */
export function syntaxBudgetFor(length: number): number {
  if (length > 180_000) return 32;
  if (length > 60_000) return 50;
  if (length > 20_000) return 70;
  return 100;
}

/** Where the first widget-drawn block longer than the lookahead starts before `to`, or `to`. */
function longCoveredStart(view: EditorView, to: number): number {
  let start = to;
  for (const set of view.state.facet(rangesDrawnByWidgets)) {
    set.between(0, to, (from, end) => {
      if (end - from <= LOOKAHEAD) return undefined;
      start = Math.min(start, from);
      return false;
    });
  }
  return start;
}

export function ensureSyntaxForRanges(view: EditorView, ranges: readonly Range[]): void {
  const length = view.state.doc.length;
  const end = ranges.reduce((most, range) => Math.max(most, range.to), 0);
  let target = Math.min(length, Math.max(1, end) + LOOKAHEAD);
  // Text after a long widget-drawn block (a live table of thousands of rows) waits for the
  // background parse: forcing the parse through the block would hold every update for it.
  target = Math.min(target, longCoveredStart(view, target) + LOOKAHEAD);
  ensureSyntaxTree(view.state, target, syntaxBudgetFor(length));
}
