// A view plugin whose decorations depend on the visible ranges and on the content font's
// measurements. An edit or a cursor move rebuilds only the lines it can have changed (the rest is
// mapped) while the visible ranges stay; other visible ranges, focus, a refresh or a syntax tree
// that changed on its own rebuild them all. The font is measured again only on a refresh.

import { syntaxTree } from "@codemirror/language";
import type { Extension, StateEffectType } from "@codemirror/state";
import { type DecorationSet, type EditorView, ViewPlugin, type ViewUpdate } from "@codemirror/view";
import { decorationRanges, ensureSyntaxForRanges, type Range } from "./decorationRanges";
import { fontMeasurer, type FontMeasurer } from "./fontMeasurer";
import { updateDecorations } from "./incrementalDecorations";

const sameRanges = (a: readonly Range[], b: readonly Range[]) => a.length === b.length && a.every((range, i) => range.from === b[i]!.from && range.to === b[i]!.to);

export type BuildMeasuredDecorations = (view: EditorView, ranges: Range[], measurer: FontMeasurer) => DecorationSet;

export function measuredDecorations(refresh: StateEffectType<null>, build: BuildMeasuredDecorations): Extension {
  return ViewPlugin.fromClass(
    class {
      decorations: DecorationSet;
      measurer: FontMeasurer;
      /** The ranges the decorations were built for. */
      ranges: Range[];
      /** Measured before the editor was in the page (no styles yet): measure again at the next update. */
      measuredDetached: boolean;

      constructor(view: EditorView) {
        this.measurer = fontMeasurer(view.contentDOM);
        this.measuredDetached = !view.contentDOM.isConnected;
        this.ranges = decorationRanges(view);
        this.decorations = this.build(view, true);
      }

      /**
       * Decorations of the visible ranges. The parse is pushed ahead of them, except after an edit:
       * the edit's own parse already reached the viewport, and a build reads the tree it has.
       */
      build(view: EditorView, parseAhead: boolean): DecorationSet {
        this.ranges = decorationRanges(view);
        if (parseAhead) ensureSyntaxForRanges(view, this.ranges);
        return build(view, this.ranges, this.measurer);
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
        const treeChanged = syntaxTree(update.state) !== syntaxTree(update.startState);
        if (!update.docChanged && !update.viewportChanged && !update.selectionSet && !update.focusChanged && !remeasure && !treeChanged) return;
        const ranges = decorationRanges(update.view);
        // A viewport that moved within its margins leaves the visible ranges as they were.
        if (!update.docChanged && !update.selectionSet && !update.focusChanged && !remeasure && !treeChanged && sameRanges(ranges, this.ranges)) return;
        if (!update.focusChanged && !remeasure && (update.docChanged || !treeChanged)) {
          const next = updateDecorations({
            before: update.startState,
            after: update.state,
            changes: update.changes,
            previous: this.decorations,
            previousRanges: this.ranges,
            ranges,
            build: (some) => build(update.view, some, this.measurer),
          });
          if (next) {
            this.decorations = next;
            this.ranges = ranges;
            return;
          }
        }
        this.decorations = this.build(update.view, !update.docChanged);
      }
    },
    { decorations: (plugin) => plugin.decorations },
  );
}
