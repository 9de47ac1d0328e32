// Math in live preview: fenced "math", "latex" and "tex" blocks, then dollar math outside code,
// at most 400 widgets per document, rendered by KaTeX where the selection is not.

import { syntaxTree } from "@codemirror/language";
import type { EditorState, Extension, StateEffectType } from "@codemirror/state";
import { type EditorView, WidgetType } from "@codemirror/view";
import { collectCodeRanges, findMathSpans, renderMath } from "../markdownRendering/math";
import { loadedKatex, loadKatex } from "../markdownRendering/renderLibraries";
import { fencedBlocks, WIDGET_DOCUMENT_LIMIT } from "./fencedBlocks";
import { spanWidgetField, type WidgetSpan } from "./spanWidgetField";
import { setSanitizedHtml } from "./widgetHtml";
import { reportTo } from "../../shell/errorSink";

export const MATH_WIDGET_LIMIT = 400;
const MATH_LANGUAGES = new Set(["math", "latex", "tex"]);

export interface MathWidgetSpan extends WidgetSpan {
  latex: string;
  displayMode: boolean;
}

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

  toDOM(view: EditorView): HTMLElement {
    const root = document.createElement("span");
    root.className = `cm-math-widget ${this.displayMode ? "cm-math-widget-block" : "cm-math-widget-inline"}`;
    root.setAttribute("data-math-from", String(this.from));
    const loaded = loadedKatex() !== null;
    setSanitizedHtml(root, renderMath(this.latex, this.displayMode));
    if (!loaded) {
      // The source shows until KaTeX has loaded.
      loadKatex().then(() => {
        if (!root.isConnected) return;
        setSanitizedHtml(root, renderMath(this.latex, this.displayMode));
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
  });
}
