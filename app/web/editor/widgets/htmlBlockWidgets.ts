// Raw HTML blocks and horizontal rules in live preview. An HTML block away from the cursor is
// replaced by the renderer's (sanitised) HTML; a rule line is styled as a rule. Links inside a
// rendered block open on click; a press elsewhere on it moves the cursor into its first line.

import { type EditorState, type Extension, StateEffect, StateField, type StateEffectType, type Transaction } from "@codemirror/state";
import { Decoration, type DecorationSet, EditorView, WidgetType } from "@codemirror/view";
import { scanFrontmatterFencesInDoc } from "../../lib/frontmatter/frontmatterFences";
import { blockRevealSignature, blockWidgetRanges } from "../language/reveal";
import { renderMarkdownToHtml } from "../markdownRendering/renderMarkdown";
import { whenRenderLibrariesLoad } from "../markdownRendering/renderLibraries";
import { changeTouchesBlocks, crossedLimit, treeGrewPast, treeLength } from "./changeScope";
import { WIDGET_DOCUMENT_LIMIT } from "./fencedBlocks";
import { fractionsTooDeep } from "./fractionDepth";
import { setSanitizedHtml } from "./widgetHtml";

export const HTML_BLOCK_WIDGET_LIMIT = 200;
const RULE_TEXT = /^\s*(?:[-*_]\s*){3,}$/;

export interface HtmlBlockGetters {
  isLivePreview: () => boolean;
  isReadOnly: () => boolean;
  imageGeneration: () => number;
  fitTablesToWidth: () => boolean;
  resolveImageSrc: () => ((src: string) => string) | undefined;
  onOpenMarkdownLink: (url: string) => void;
  onOpenWikilink: (target: string) => void;
}

/** An anchor the widget opens itself: a wikilink, or an absolute URL. */
function actionableAnchor(target: EventTarget | null): HTMLAnchorElement | null {
  const anchor = (target as Element | null)?.closest?.("a");
  if (!(anchor instanceof HTMLAnchorElement)) return null;
  if (anchor.getAttribute("data-wikilink")) return anchor;
  return /^[a-z][a-z0-9+.-]*:/i.test(anchor.getAttribute("href")?.trim() ?? "") ? anchor : null;
}

const isPlainContent = (target: EventTarget | null) => !(target as Element | null)?.closest?.("img, video, audio, iframe, input, button, select, textarea, a");

function openAnchor(anchor: HTMLAnchorElement, getters: HtmlBlockGetters): boolean {
  const wikilink = anchor.getAttribute("data-wikilink");
  if (wikilink) {
    let target = wikilink;
    try {
      target = decodeURIComponent(wikilink);
    } catch {
      // Not percent-encoded after all: the raw value is the target.
    }
    getters.onOpenWikilink(target);
    return true;
  }
  const href = anchor.getAttribute("href")?.trim() ?? "";
  if (!href) return false;
  getters.onOpenMarkdownLink(href);
  return true;
}

/** Elements that only hold other content: a rendering made of these alone, without text, shows nothing. */
const WRAPPERS = new Set(["div", "span", "p", "section", "article", "center"]);

/** Whether the rendered block would be an empty strip: no text, and nothing but empty wrappers. */
function showsNothing(root: HTMLElement): boolean {
  if (root.textContent?.trim()) return false;
  for (const element of root.querySelectorAll("*")) if (!WRAPPERS.has(element.localName)) return false;
  return true;
}

/**
 * A block the sanitiser emptied (a frame, a script, a refresh) shows its source as text, muted:
 * drawn as an empty strip, its text would be out of sight and easy to delete unknowingly. So does
 * a block too costly to draw (fractionDepth.ts).
 */
function showSource(root: HTMLElement, markdown: string): void {
  const source = document.createElement("code");
  source.className = "cm-html-block-source";
  source.textContent = markdown.trim();
  root.replaceChildren(source);
}

export class HtmlBlockWidget extends WidgetType {
  constructor(
    readonly markdown: string,
    readonly from: number,
    readonly readOnly: boolean,
    readonly imageGeneration: number,
    readonly fitTables: boolean,
    private readonly getters: HtmlBlockGetters,
  ) {
    super();
  }

  override eq(other: HtmlBlockWidget): boolean {
    return (
      other.markdown === this.markdown &&
      other.from === this.from &&
      other.readOnly === this.readOnly &&
      other.imageGeneration === this.imageGeneration &&
      other.fitTables === this.fitTables
    );
  }

  toDOM(view: EditorView): HTMLElement {
    const root = document.createElement("div");
    root.className = "cm-html-block-widget orvex-preview-prose";
    root.setAttribute("data-html-block-from", String(this.from));
    const render = () => {
      setSanitizedHtml(
        root,
        renderMarkdownToHtml({
          markdown: this.markdown,
          resolveImageSrc: this.getters.resolveImageSrc(),
          stripFrontmatter: false,
          fitTablesToWidth: this.fitTables,
        }),
      );
      // Nor is a block drawn whose MathML stacks fractions too deeply for the page to lay out.
      if (showsNothing(root) || fractionsTooDeep(root)) showSource(root, this.markdown);
    };
    render();
    whenRenderLibrariesLoad(this.markdown, () => {
      if (!root.isConnected) return;
      render();
      view.requestMeasure();
    });
    root.addEventListener("click", (event) => {
      if (event.button !== 0) return;
      const anchor = (event.target as Element | null)?.closest?.("a");
      if (anchor instanceof HTMLAnchorElement) {
        event.preventDefault();
        openAnchor(anchor, this.getters);
      }
    });
    return root;
  }

  override ignoreEvent(event: Event): boolean {
    return this.readOnly || actionableAnchor(event.target) !== null;
  }
}

interface FieldValue {
  hasFocus: boolean;
  signature: string;
  decorations: DecorationSet;
  atomic: DecorationSet;
  /** The end of the syntax tree the blocks were read from, mapped through later edits. */
  readTo: number;
}

const focusChanged = StateEffect.define<boolean>();

const bodyStartOf = (state: EditorState) => {
  const scan = scanFrontmatterFencesInDoc(state.doc);
  return scan.hasOpeningFence ? scan.bodyStart : 0;
};

function build(state: EditorState, hasFocus: boolean, getters: HtmlBlockGetters): FieldValue {
  const none = { hasFocus, signature: "", decorations: Decoration.none, atomic: Decoration.none, readTo: treeLength(state) };
  if (!getters.isLivePreview() || state.doc.length > WIDGET_DOCUMENT_LIMIT) return none;
  const bodyStart = bodyStartOf(state);
  const blocks = blockWidgetRanges(state, [{ from: 0, to: state.doc.length }], hasFocus, bodyStart);
  const decorations = [];
  const atomic = [];
  let count = 0;
  for (const block of blocks) {
    if (count >= HTML_BLOCK_WIDGET_LIMIT) break;
    const text = state.doc.sliceString(block.from, block.to);
    if (text.trim() === "") continue;
    count += 1;
    if (RULE_TEXT.test(text)) {
      const line = state.doc.lineAt(block.from);
      decorations.push(Decoration.line({ class: "cm-hr-line" }).range(line.from));
      if (block.to > block.from) decorations.push(Decoration.mark({ class: "cm-hr-hidden" }).range(block.from, block.to));
      continue;
    }
    // The widget covers whole lines.
    const from = state.doc.lineAt(block.from).from;
    const to = state.doc.lineAt(block.to).to;
    const widget = new HtmlBlockWidget(text, from, getters.isReadOnly(), getters.imageGeneration(), getters.fitTablesToWidth(), getters);
    const replace = Decoration.replace({ widget, block: true }).range(from, to);
    decorations.push(replace);
    if (block.name === "HTMLBlock") atomic.push(replace);
  }
  return {
    hasFocus,
    signature: blockRevealSignature(state, hasFocus, bodyStart),
    decorations: Decoration.set(decorations, true),
    atomic: Decoration.set(atomic, true),
    readTo: treeLength(state),
  };
}

export function htmlBlockWidgets(refresh: StateEffectType<null>, getters: HtmlBlockGetters): Extension {
  const field = StateField.define<FieldValue>({
    create: (state) => build(state, false, getters),
    update(value, tr: Transaction) {
      let hasFocus = value.hasFocus;
      let focusMoved = false;
      for (const effect of tr.effects) {
        if (effect.is(focusChanged) && effect.value !== hasFocus) {
          hasFocus = effect.value;
          focusMoved = true;
        }
      }
      const refreshed = tr.effects.some((effect) => effect.is(refresh));
      if (focusMoved || refreshed || treeGrewPast(tr, tr.changes.mapPos(value.readTo, 1)) || crossedLimit(tr, WIDGET_DOCUMENT_LIMIT)) {
        return build(tr.state, hasFocus, getters);
      }
      if (tr.docChanged) {
        // A note over the limit has no blocks drawn, before the edit as after it.
        const over = tr.state.doc.length > WIDGET_DOCUMENT_LIMIT;
        if (!over && changeTouchesBlocks(tr, /[<>`~|]/)) return build(tr.state, hasFocus, getters);
        // Typing elsewhere only moves the blocks.
        return { ...value, decorations: value.decorations.map(tr.changes), atomic: value.atomic.map(tr.changes), readTo: tr.changes.mapPos(value.readTo, 1) };
      }
      if (tr.selection && getters.isLivePreview() && tr.state.doc.length <= WIDGET_DOCUMENT_LIMIT) {
        if (blockRevealSignature(tr.state, hasFocus, bodyStartOf(tr.state)) !== value.signature) return build(tr.state, hasFocus, getters);
      }
      return value;
    },
    provide: (f) => [
      EditorView.decorations.from(f, (value) => value.decorations),
      EditorView.atomicRanges.of((view) => view.state.field(f).atomic),
    ],
  });

  const events = EditorView.domEventHandlers({
    mousedown(event, view) {
      if (event.button !== 0 || getters.isReadOnly()) return false;
      const root = (event.target as Element | null)?.closest?.(".cm-html-block-widget");
      if (!root || !view.contentDOM.contains(root)) return false;
      if (actionableAnchor(event.target) || !isPlainContent(event.target)) return false;
      let from: number;
      try {
        from = view.posAtDOM(root);
      } catch {
        from = Number(root.getAttribute("data-html-block-from"));
      }
      if (!Number.isFinite(from) || from > view.state.doc.length) return false;
      const line = view.state.doc.lineAt(from);
      const pos = view.posAtCoords({ x: event.clientX, y: event.clientY });
      const onLine =
        pos !== null && pos >= line.from && pos <= line.to ? pos : pos === null ? line.to : Math.abs(pos - line.from) < Math.abs(pos - line.to) ? line.from : line.to;
      // Strictly inside the block, where the reveal rule shows it as source.
      const anchor = line.length >= 2 ? Math.max(line.from + 1, Math.min(onLine, line.to - 1)) : onLine;
      event.preventDefault();
      view.dispatch({ selection: { anchor }, effects: refresh.of(null) });
      view.focus();
      return true;
    },
  });

  const focus = EditorView.focusChangeEffect.of((_state, focusing) => focusChanged.of(focusing));
  return [field, events, focus];
}
