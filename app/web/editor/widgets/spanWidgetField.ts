// A state field of widgets over ranges of the document (diagram blocks, math spans): ranges the
// selection touches stay source, the others are replaced by their widget. The list is recomputed
// on edits, on the refresh effect and when the syntax tree grows; a cursor move only redraws the
// decorations when it enters or leaves a listed range, and the parser catching up after an edit
// only matters past the text the list was read from.

import { type EditorState, type Extension, StateField, type StateEffectType, type Transaction } from "@codemirror/state";
import { Decoration, type DecorationSet, EditorView, type WidgetType } from "@codemirror/view";
import { changeTouches, crossedLimit, treeGrewPast, treeLength } from "./changeScope";
import { selectionTouches, WIDGET_DOCUMENT_LIMIT } from "./fencedBlocks";

export interface WidgetSpan {
  from: number;
  to: number;
  block: boolean;
}

interface FieldValue<T extends WidgetSpan> {
  spans: readonly T[];
  decorations: DecorationSet;
  /** The end of the syntax tree the spans were read from, mapped through later edits. */
  readTo: number;
}

export interface SpanWidgetOptions<T extends WidgetSpan> {
  refresh: StateEffectType<null>;
  compute: (state: EditorState) => T[];
  widget: (span: T) => WidgetType;
  /** The class of the widget root and the attribute holding its start, for the press handler. */
  rootSelector: string;
  fromAttribute: string;
  isReadOnly: () => boolean;
  /** Characters on a changed line that can make or unmake a widget; other edits only move them. */
  markers: RegExp;
  /**
   * The spans after an edit that touched the markers, read from the changed text alone when that
   * is enough (the spans before the edit given); null when the whole note must be read again.
   */
  afterEdit?: (tr: Transaction, spans: readonly T[]) => T[] | null;
}

function decorate<T extends WidgetSpan>(state: EditorState, spans: readonly T[], widget: (span: T) => WidgetType): DecorationSet {
  const ranges = [];
  for (const span of spans) {
    if (selectionTouches(state, span.from, span.to)) continue;
    ranges.push(Decoration.replace({ widget: widget(span), block: span.block }).range(span.from, span.to));
  }
  return Decoration.set(ranges, true);
}

/** A span moved by the edit of `tr` (which does not touch it). */
export const mapSpan = <T extends WidgetSpan>(span: T, tr: Transaction): T => ({ ...span, from: tr.changes.mapPos(span.from, 1), to: tr.changes.mapPos(span.to, -1) });

const touchesAny = (state: EditorState, spans: readonly WidgetSpan[]) => spans.some((span) => selectionTouches(state, span.from, span.to));

/** `next` is `span` moved by the edit of `tr`, every other field the same. */
const movedSpan = (span: WidgetSpan, next: WidgetSpan, tr: Transaction): boolean => {
  if (tr.changes.mapPos(span.from, 1) !== next.from || tr.changes.mapPos(span.to, -1) !== next.to) return false;
  let fields = 0;
  for (const key in span) {
    if (key !== "from" && key !== "to" && span[key as keyof WidgetSpan] !== next[key as keyof WidgetSpan]) return false;
    fields += 1;
  }
  for (const _key in next) fields -= 1;
  return fields === 0;
};

/**
 * The spans read after an edit are the ones before it, none of those on the edited line moved (so
 * each widget's recorded start holds) and each shows or hides its source as before.
 */
function unmovedBy(tr: Transaction, before: readonly WidgetSpan[], after: readonly WidgetSpan[]): boolean {
  if (before.length !== after.length) return false;
  let line = { from: Infinity, to: -1 };
  tr.changes.iterChanges((fromA, toA) => {
    line = { from: Math.min(line.from, tr.startState.doc.lineAt(fromA).from), to: Math.max(line.to, tr.startState.doc.lineAt(toA).to) };
  });
  return before.every((span, i) => {
    const next = after[i]!;
    if (!movedSpan(span, next, tr)) return false;
    if (span.to >= line.from && span.from <= line.to && next.from !== span.from) return false;
    return selectionTouches(tr.startState, span.from, span.to) === selectionTouches(tr.state, next.from, next.to);
  });
}

export function spanWidgetField<T extends WidgetSpan>(options: SpanWidgetOptions<T>): Extension {
  const build = (state: EditorState): FieldValue<T> => {
    const spans = options.compute(state);
    return { spans, decorations: decorate(state, spans, options.widget), readTo: treeLength(state) };
  };
  const field = StateField.define<FieldValue<T>>({
    create: build,
    update(value, tr: Transaction) {
      const refreshed = tr.effects.some((effect) => effect.is(options.refresh));
      if (refreshed || treeGrewPast(tr, tr.changes.mapPos(value.readTo, 1)) || crossedLimit(tr, WIDGET_DOCUMENT_LIMIT)) return build(tr.state);
      if (tr.docChanged) {
        const readTo = tr.changes.mapPos(value.readTo, 1);
        // A note over the limit has no widgets, before the edit as after it: nothing to look for in
        // the edit (a replace-all of thousands of matches in a large note spent long on it).
        if (tr.state.doc.length > WIDGET_DOCUMENT_LIMIT && value.spans.length === 0) return { ...value, readTo };
        if (changeTouches(tr, options.markers)) {
          const spans = options.afterEdit?.(tr, value.spans);
          if (!spans) return build(tr.state);
          // Typing after the last widget of its line (prose after a formula) leaves every widget as
          // it was: the drawn set is moved, not made anew.
          if (unmovedBy(tr, value.spans, spans)) return { spans, decorations: value.decorations.map(tr.changes), readTo };
          return { spans, decorations: decorate(tr.state, spans, options.widget), readTo };
        }
        return { spans: value.spans.map((span) => mapSpan(span, tr)), decorations: value.decorations.map(tr.changes), readTo };
      }
      if (tr.selection && (touchesAny(tr.startState, value.spans) || touchesAny(tr.state, value.spans))) {
        return { ...value, decorations: decorate(tr.state, value.spans, options.widget) };
      }
      return value;
    },
    provide: (f) => [
      EditorView.decorations.from(f, (value) => value.decorations),
      EditorView.atomicRanges.of((view) => view.state.field(f).decorations),
    ],
  });

  // A press on a widget shows its source: the cursor goes just inside it.
  const press = EditorView.domEventHandlers({
    mousedown(event, view) {
      if (event.button !== 0 || options.isReadOnly()) return false;
      const root = (event.target as Element | null)?.closest?.(options.rootSelector);
      if (!root || !view.contentDOM.contains(root)) return false;
      // The widget's place now (it may have moved since it was drawn).
      let from: number;
      try {
        from = view.posAtDOM(root);
      } catch {
        from = Number(root.getAttribute(options.fromAttribute));
      }
      if (!Number.isFinite(from)) return false;
      event.preventDefault();
      view.dispatch({ selection: { anchor: Math.min(from + 1, view.state.doc.length) }, effects: options.refresh.of(null) });
      view.focus();
      return true;
    },
  });
  return [field, press];
}
