// Diagrams in live preview: every closed "mermaid" fence away from the selection is drawn by the
// fast renderer, or by the full library when the fast one cannot draw it.

import type { EditorState, Extension, StateEffectType } from "@codemirror/state";
import { type EditorView, WidgetType } from "@codemirror/view";
import { errorTextOf, renderMermaidFull, renderMermaidSvg } from "../markdownRendering/mermaid";
import { loadDiagramRenderer, loadedDiagramRenderer } from "../markdownRendering/renderLibraries";
import { fencedBlocks, WIDGET_DOCUMENT_LIMIT, type FencedBlock } from "./fencedBlocks";
import { spanWidgetField, type WidgetSpan } from "./spanWidgetField";
import { setSanitizedHtml } from "./widgetHtml";
import { diagramImage, fallbackDiagramImage, styleBlocksOf } from "./diagramImage";
import { sanitizeToFragment } from "../markdownRendering/sanitize";
import { reportTo } from "../../shell/errorSink";

type MermaidBlock = FencedBlock & WidgetSpan;

function errorBlock(text: string): HTMLElement {
  const pre = document.createElement("pre");
  pre.className = "cm-mermaid-error";
  pre.textContent = text;
  return pre;
}

/**
 * The sanitised diagram as an image (see diagramImage.ts for why); anything that is not a lone
 * SVG (the source while the renderer loads) as sanitised HTML.
 */
function showDiagram(root: HTMLElement, svgMarkup: string): void {
  const fragment = sanitizeToFragment(svgMarkup);
  if (!fragment) {
    root.textContent = svgMarkup;
    return;
  }
  const svg = fragment.firstElementChild;
  if (svg && svg.localName === "svg" && fragment.childElementCount === 1) root.replaceChildren(diagramImage(svg));
  else root.replaceChildren(fragment);
}

/** A diagram of the full library as an image with the library's own style rules (see fallbackDiagramImage). */
export function showFallbackDiagram(root: HTMLElement, svgMarkup: string): void {
  const fragment = sanitizeToFragment(svgMarkup);
  const svg = fragment?.firstElementChild;
  if (fragment && svg && svg.localName === "svg" && fragment.childElementCount === 1) root.replaceChildren(fallbackDiagramImage(svg, styleBlocksOf(svgMarkup)));
  else setSanitizedHtml(root, svgMarkup);
}

/**
 * Diagrams the full library drew, with their source. The library draws the light or the dark look
 * into the diagram itself, so they are drawn again when the page turns light or dark.
 */
const fullLibraryDiagrams = new Map<HTMLElement, string>();
let fullLibraryLook: MutationObserver | null = null;
const pageIsDark = () => document.documentElement.classList.contains("dark");

function drawWithFullLibrary(root: HTMLElement, code: string): void {
  const dark = pageIsDark();
  renderMermaidFull(code).then(
    (svg) => {
      if (!root.isConnected) return;
      showFallbackDiagram(root, svg);
      redrawOnLookChange(root, code, dark);
    },
    (failure: unknown) => {
      if (root.isConnected) root.replaceChildren(errorBlock(`Mermaid render error: ${errorTextOf(failure)}`));
    },
  );
}

function redrawOnLookChange(root: HTMLElement, code: string, drawnDark: boolean): void {
  for (const drawn of fullLibraryDiagrams.keys()) if (!drawn.isConnected) fullLibraryDiagrams.delete(drawn);
  // The page changed its look while this one was being drawn.
  if (drawnDark !== pageIsDark()) {
    drawWithFullLibrary(root, code);
    return;
  }
  fullLibraryDiagrams.set(root, code);
  if (fullLibraryLook || typeof MutationObserver === "undefined") return;
  let dark = drawnDark;
  fullLibraryLook = new MutationObserver(() => {
    if (pageIsDark() === dark) return;
    dark = pageIsDark();
    const drawn = [...fullLibraryDiagrams];
    fullLibraryDiagrams.clear();
    for (const [element, source] of drawn) if (element.isConnected) drawWithFullLibrary(element, source);
  });
  fullLibraryLook.observe(document.documentElement, { attributes: true, attributeFilter: ["class"] });
}

/** Which widget drew each diagram element, so that a moved widget can keep it. */
const drawnDiagrams = new WeakMap<HTMLElement, MermaidWidget>();

export class MermaidWidget extends WidgetType {
  constructor(
    readonly code: string,
    readonly from: number,
    readonly readOnly: boolean,
  ) {
    super();
  }

  override eq(other: MermaidWidget): boolean {
    return other.code === this.code && other.from === this.from && other.readOnly === this.readOnly;
  }

  /** The same diagram moved elsewhere keeps its drawing; only its recorded start changes. */
  override updateDOM(dom: HTMLElement): boolean {
    const drawn = drawnDiagrams.get(dom);
    if (!drawn || drawn.code !== this.code || drawn.readOnly !== this.readOnly) return false;
    dom.setAttribute("data-mermaid-from", String(this.from));
    drawnDiagrams.set(dom, this);
    return true;
  }

  toDOM(view: EditorView): HTMLElement {
    const root = document.createElement("div");
    root.className = "cm-mermaid-widget";
    root.setAttribute("data-mermaid-from", String(this.from));
    drawnDiagrams.set(root, this);
    if (loadedDiagramRenderer()) {
      this.draw(root);
    } else {
      // The source shows until the renderer has loaded.
      setSanitizedHtml(root, renderMermaidSvg(this.code));
      loadDiagramRenderer().then(() => {
        if (!root.isConnected) return;
        this.draw(root);
        view.requestMeasure();
      }, reportTo("load the diagram renderer"));
    }
    return root;
  }

  private draw(root: HTMLElement): void {
    try {
      showDiagram(root, renderMermaidSvg(this.code));
    } catch (error) {
      root.replaceChildren(errorBlock(`Trying fallback renderer: ${errorTextOf(error)}`));
      drawWithFullLibrary(root, this.code);
    }
  }

  override ignoreEvent(): boolean {
    return this.readOnly;
  }
}

export function mermaidBlocks(state: EditorState): MermaidBlock[] {
  if (state.doc.length > WIDGET_DOCUMENT_LIMIT) return [];
  return fencedBlocks(state, (language) => language === "mermaid").map((block) => ({ ...block, block: true }));
}

export function mermaidWidgets(refresh: StateEffectType<null>, isReadOnly: () => boolean): Extension {
  return spanWidgetField<MermaidBlock>({
    refresh,
    compute: mermaidBlocks,
    widget: (block) => new MermaidWidget(block.code, block.from, isReadOnly()),
    rootSelector: ".cm-mermaid-widget",
    fromAttribute: "data-mermaid-from",
    isReadOnly,
    markers: /[`~]/,
  });
}
