// Math in live preview: fenced "math", "latex" and "tex" blocks, then dollar math outside code,
// at most 400 widgets per document, rendered by KaTeX where the selection is not.

import { syntaxTree } from "@codemirror/language";
import type { EditorState, Extension, StateEffectType, Transaction } from "@codemirror/state";
import { type EditorView, WidgetType } from "@codemirror/view";
import { collectCodeRanges, findMathSpans, renderMath } from "../markdownRendering/math";
import { loadedKatex, loadKatex } from "../markdownRendering/renderLibraries";
import { fencedBlocks, WIDGET_DOCUMENT_LIMIT } from "./fencedBlocks";
import { changeTouchesBlocks } from "./changeScope";
import { mapSpan, spanWidgetField, type WidgetSpan } from "./spanWidgetField";
import { setMathHtml } from "./mathShadow";
import { reportTo } from "../../shell/errorSink";
import { CODE_NODES } from "../language/markdownBaseLanguage";

export const MATH_WIDGET_LIMIT = 400;
/**
 * The largest size (in em) a formula in the editor may give itself: "\rule{100000em}{100000em}"
 * made one line of the note almost two million pixels wide and high, and the rest of the note
 * could no longer be scrolled to.
 */
export const MATH_WIDGET_MAX_SIZE = 50;
const MATH_LANGUAGES = new Set(["math", "latex", "tex"]);

export interface MathWidgetSpan extends WidgetSpan {
  latex: string;
  displayMode: boolean;
}

/** Which widget drew each math element, so that a moved widget can keep it. */
const drawnMath = new WeakMap<HTMLElement, MathWidget>();

export class MathWidget extends WidgetType {
  constructor(
    readonly latex: string,
    readonly displayMode: boolean,
    readonly from: number,
    readonly readOnly: boolean,
  ) {
    super();
  }

  override eq(other: MathWidget): boolean {
    return other.latex === this.latex && other.displayMode === this.displayMode && other.from === this.from && other.readOnly === this.readOnly;
  }

  /** The same math moved elsewhere keeps its drawing; only its recorded start changes. */
  override updateDOM(dom: HTMLElement): boolean {
    const drawn = drawnMath.get(dom);
    if (!drawn || drawn.latex !== this.latex || drawn.displayMode !== this.displayMode || drawn.readOnly !== this.readOnly) return false;
    dom.setAttribute("data-math-from", String(this.from));
    drawnMath.set(dom, this);
    return true;
  }

  toDOM(view: EditorView): HTMLElement {
    const root = document.createElement("span");
    root.className = `cm-math-widget ${this.displayMode ? "cm-math-widget-block" : "cm-math-widget-inline"}`;
    root.setAttribute("data-math-from", String(this.from));
    drawnMath.set(root, this);
    const loaded = loadedKatex() !== null;
    setMathHtml(root, renderMath(this.latex, this.displayMode, MATH_WIDGET_MAX_SIZE), this.latex);
    if (!loaded) {
      // The source shows until KaTeX has loaded.
      loadKatex().then(() => {
        if (!root.isConnected) return;
        setMathHtml(root, renderMath(this.latex, this.displayMode, MATH_WIDGET_MAX_SIZE), this.latex);
        view.requestMeasure();
      }, reportTo("load the math renderer"));
    }
    return root;
  }

  override ignoreEvent(): boolean {
    return this.readOnly;
  }
}

export function mathSpans(state: EditorState): MathWidgetSpan[] {
  if (state.doc.length > WIDGET_DOCUMENT_LIMIT) return [];
  const spans: MathWidgetSpan[] = fencedBlocks(state, (language) => MATH_LANGUAGES.has(language), MATH_WIDGET_LIMIT).map((block) => ({
    from: block.from,
    to: block.to,
    latex: block.code,
    displayMode: true,
    block: true,
  }));
  if (spans.length < MATH_WIDGET_LIMIT) {
    for (const span of findMathSpans(state.doc.toString(), collectCodeRanges(syntaxTree(state)))) {
      if (spans.length >= MATH_WIDGET_LIMIT) break;
      // A display span is a block widget only when it fills its lines; inside a paragraph it stays inline.
      spans.push({ ...span, block: span.displayMode && fillsLines(state, span.from, span.to) });
    }
  }
  return spans.sort((a, b) => a.from - b.from || a.to - b.to);
}

const isDelimiterLine = (text: string) => text.trim() === "$" || text.trim() === "$$";

/**
 * The math spans after an edit inside one line, read from that line alone, or null when the whole
 * note must be read. That is enough when the line, before and after, holds no "\\", "`" or "~", is
 * no "$" or "$$" line, keeps its start (no block around it changes) and lies inside no span: then
 * display math and code elsewhere stay as they were, and inline math never leaves its line.
 */
export function mathSpansAfterLineEdit(tr: Transaction, spans: readonly MathWidgetSpan[]): MathWidgetSpan[] | null {
  if (changeTouchesBlocks(tr, /[\\`~]/)) return null;
  let edits = 0;
  tr.changes.iterChanges(() => (edits += 1));
  if (edits !== 1 || spans.length >= MATH_WIDGET_LIMIT) return null;
  let at = { fromA: 0, fromB: 0 };
  tr.changes.iterChanges((fromA, _toA, fromB) => (at = { fromA, fromB }));
  const before = tr.startState.doc.lineAt(at.fromA);
  const line = tr.state.doc.lineAt(at.fromB);
  if (isDelimiterLine(before.text) || isDelimiterLine(line.text)) return null;
  const tree = syntaxTree(tr.state);
  if (tree.length < line.to) return null;
  const kept: MathWidgetSpan[] = [];
  for (const span of spans) {
    if (span.to < before.from || span.from > before.to) kept.push(mapSpan(span, tr));
    else if (span.from < before.from || span.to > before.to) return null;
  }
  // Code around the line (a fenced or indented block holding it), relative to the line.
  const code: { from: number; to: number }[] = [];
  tree.iterate({
    from: line.from,
    to: line.to,
    enter(node) {
      if (!CODE_NODES.has(node.name)) return undefined;
      code.push({ from: Math.max(0, node.from - line.from), to: Math.min(line.length, node.to - line.from) });
      return false;
    },
  });
  code.sort((a, b) => a.from - b.from || a.to - b.to);
  const merged: { from: number; to: number }[] = [];
  for (const range of code) {
    const last = merged[merged.length - 1];
    if (last && range.from <= last.to) last.to = Math.max(last.to, range.to);
    else merged.push({ ...range });
  }
  for (const span of findMathSpans(line.text, merged)) {
    const from = span.from + line.from;
    const to = span.to + line.from;
    kept.push({ ...span, from, to, block: span.displayMode && fillsLines(tr.state, from, to) });
  }
  if (kept.length > MATH_WIDGET_LIMIT) return null;
  return kept.sort((a, b) => a.from - b.from || a.to - b.to);
}

const fillsLines = (state: EditorState, from: number, to: number) => {
  const first = state.doc.lineAt(from);
  const last = state.doc.lineAt(to);
  return first.text.slice(0, from - first.from).trim() === "" && last.text.slice(to - last.from).trim() === "";
};

export function mathWidgets(refresh: StateEffectType<null>, isReadOnly: () => boolean): Extension {
  return spanWidgetField<MathWidgetSpan>({
    refresh,
    compute: mathSpans,
    widget: (span) => new MathWidget(span.latex, span.displayMode, span.from, isReadOnly()),
    rootSelector: ".cm-math-widget",
    fromAttribute: "data-math-from",
    isReadOnly,
    markers: /[$`~\\]/,
    afterEdit: mathSpansAfterLineEdit,
  });
}
