// A view plugin whose decorations depend on the visible ranges and on the content font's
// measurements: it rebuilds them when the text, viewport, selection, focus or syntax tree
// change, and measures the font again only on a refresh.

import { syntaxTree } from "@codemirror/language";
import type { Extension, StateEffectType } from "@codemirror/state";
import { type DecorationSet, type EditorView, ViewPlugin, type ViewUpdate } from "@codemirror/view";
import { decorationRanges, ensureSyntaxForRanges, type Range } from "./decorationRanges";
import { fontMeasurer, type FontMeasurer } from "./fontMeasurer";

export type BuildMeasuredDecorations = (view: EditorView, ranges: Range[], measurer: FontMeasurer) => DecorationSet;

export function measuredDecorations(refresh: StateEffectType<null>, build: BuildMeasuredDecorations): Extension {
  return ViewPlugin.fromClass(
    class {
      decorations: DecorationSet;
      measurer: FontMeasurer;
      /** Measured before the editor was in the page (no styles yet): measure again at the next update. */
      measuredDetached: boolean;

      constructor(view: EditorView) {
        this.measurer = fontMeasurer(view.contentDOM);
        this.measuredDetached = !view.contentDOM.isConnected;
        this.decorations = this.build(view);
      }

      build(view: EditorView): DecorationSet {
        const ranges = decorationRanges(view);
        ensureSyntaxForRanges(view, ranges);
        return build(view, ranges, this.measurer);
      }

      update(update: ViewUpdate) {
        const refreshed = update.transactions.some((tr) => tr.effects.some((effect) => effect.is(refresh)));
        // Reading the computed font forces a style pass, so it is read again only on a refresh
        // (the editor sends one whenever the theme or the font settings change).
        const remeasure = refreshed || this.measuredDetached;
        if (remeasure) {
          this.measuredDetached = !update.view.contentDOM.isConnected;
          const measurer = fontMeasurer(update.view.contentDOM);
          if (measurer.signature !== this.measurer.signature) this.measurer = measurer;
        }
        if (
          update.docChanged ||
          update.viewportChanged ||
          update.selectionSet ||
          update.focusChanged ||
          remeasure ||
          syntaxTree(update.state) !== syntaxTree(update.startState)
        ) {
          this.decorations = this.build(update.view);
        }
      }
    },
    { decorations: (plugin) => plugin.decorations },
  );
}
