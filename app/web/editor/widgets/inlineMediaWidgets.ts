// Embeds, images and video links in live preview, over the visible lines only. A construct shows
// as source while the focused editor has a cursor inside it or it lies in a reveal range.

import { syntaxTree } from "@codemirror/language";
import type { Extension, StateEffectType } from "@codemirror/state";
import { Decoration, type DecorationSet, type EditorView, ViewPlugin, type ViewUpdate, WidgetType } from "@codemirror/view";
import { decorationRanges } from "../language/decorationRanges";
import { linesOfRanges } from "../language/markupHiding";
import { revealRanges } from "../language/reveal";
import type { EmbedPreview, EmbedPreviews } from "../markdownRendering/embedPreview";
import { attachImageFallback, failedToLoad } from "./imagePlaceholder";
import { mediaOnLine } from "./inlineMedia";
import { parseVideoLink, videoEmbedUrl, videoFrameUrl, videoThumbnailUrl, type VideoReference } from "./videoLinks";

export interface InlineMediaGetters {
  embedPreviews: () => EmbedPreviews | undefined;
  isLivePreview: () => boolean;
  imageGeneration: () => number;
  resolveImageSrc: () => ((src: string) => string) | undefined;
  onOpenMarkdownLink: (url: string) => void;
  onOpenWikilink: (target: string) => void;
}

export function sameEmbedPreview(a: EmbedPreview | undefined, b: EmbedPreview | undefined): boolean {
  if (!a || !b) return !a && !b;
  if (a.type !== b.type || a.title !== b.title) return false;
  if (a.type === "image") return a.src === b.src && a.relPath === b.relPath;
  if (a.type === "excalidraw") return a.relPath === b.relPath && a.contentText === b.contentText;
  return a.content === b.content;
}

/** Mounts the drawing preview into an element; answers the unmount function. Loaded on first use. */
type DrawingMount = (element: HTMLElement, props: { title: string; contentText: string; onOpen: () => void; compact: boolean }) => () => void;
let drawingMount: Promise<DrawingMount> | null = null;
const loadDrawingMount = () => (drawingMount ??= import("./mountExcalidrawPreview").then((module) => module.mountExcalidrawPreview));

export class EmbedWidget extends WidgetType {
  private unmount: (() => void) | null = null;
  private destroyed = false;

  constructor(
    readonly target: string,
    readonly preview: EmbedPreview | undefined,
    private readonly onOpen: (target: string) => void,
  ) {
    super();
  }

  override eq(other: EmbedWidget): boolean {
    return other.target === this.target && sameEmbedPreview(other.preview, this.preview);
  }

  toDOM(): HTMLElement {
    const preview = this.preview;
    const root = document.createElement("span");
    const kind = preview?.type === "missing" ? " cm-embed-widget-missing" : preview?.type === "image" ? " cm-embed-widget-image" : preview?.type === "excalidraw" ? " cm-embed-widget-excalidraw" : "";
    root.className = `cm-embed-widget${kind}`;
    const title = preview?.title || this.target;
    const open = (event: Event) => {
      event.preventDefault();
      this.onOpen(this.target);
    };
    if (preview?.type === "excalidraw") {
      const content = document.createElement("span");
      content.className = "cm-embed-widget-content";
      root.append(content);
      void loadDrawingMount()
        .then((mount) => {
          if (this.destroyed) return;
          this.unmount = mount(content, { title, contentText: preview.contentText ?? "", onOpen: () => this.onOpen(this.target), compact: true });
        })
        .catch(() => {
          content.textContent = "Failed to load Excalidraw runtime.";
        });
    } else if (preview?.type === "image") {
      const button = document.createElement("button");
      button.type = "button";
      button.className = "cm-embed-widget-image-button";
      button.setAttribute("aria-label", `Open ${title}`);
      button.addEventListener("click", open);
      const image = document.createElement("img");
      image.className = "cm-embed-widget-image-preview";
      image.alt = title;
      image.loading = "lazy";
      attachImageFallback(image);
      image.src = preview.src ?? "";
      button.append(image);
      root.append(button);
    } else {
      const button = document.createElement("button");
      button.type = "button";
      button.className = "cm-embed-widget-title";
      button.textContent = title;
      button.addEventListener("click", open);
      root.append(button);
      const content = preview?.content ?? "";
      if (!(preview?.type === "missing" && content.trim() === preview.title.trim())) {
        const span = document.createElement("span");
        span.className = "cm-embed-widget-content";
        span.textContent = content || "Missing note";
        root.append(span);
      }
    }
    return root;
  }

  override ignoreEvent(): boolean {
    return true;
  }

  override destroy(): void {
    this.destroyed = true;
    const unmount = this.unmount;
    this.unmount = null;
    if (unmount) queueMicrotask(unmount);
  }
}

export class ImageWidget extends WidgetType {
  constructor(
    readonly url: string,
    readonly alt: string,
    readonly standalone: boolean,
    readonly imageGeneration: number,
    private readonly getters: InlineMediaGetters,
  ) {
    super();
  }

  override eq(other: ImageWidget): boolean {
    return other.url === this.url && other.alt === this.alt && other.standalone === this.standalone && other.imageGeneration === this.imageGeneration;
  }

  private src(): string {
    const resolve = this.getters.resolveImageSrc();
    return resolve ? resolve(this.url) : this.url;
  }

  toDOM(): HTMLElement {
    const root = document.createElement("span");
    root.className = `cm-markdown-image-widget${this.standalone ? "" : " cm-markdown-image-widget-inline"}`;
    const image = document.createElement("img");
    image.className = "cm-embed-widget-image-preview";
    image.alt = this.alt || this.url;
    image.loading = "lazy";
    attachImageFallback(image);
    image.src = this.src();
    root.append(image);
    root.addEventListener("click", (event) => {
      event.preventDefault();
      this.getters.onOpenMarkdownLink(this.url);
    });
    return root;
  }

  override updateDOM(dom: HTMLElement, _view: EditorView, from: WidgetType): boolean {
    if (!(from instanceof ImageWidget) || from.standalone !== this.standalone) return false;
    const image = dom.querySelector("img");
    if (!image) return false;
    image.alt = this.alt || this.url;
    const src = this.src();
    if (image.getAttribute("data-preview-fallback") !== "1") {
      if (image.getAttribute("src") !== src) image.src = src;
    } else if (!failedToLoad(image, src)) {
      // The placeholder stands for an address the image no longer has (the link changed, or the
      // note moved to another folder): the new one is tried.
      image.removeAttribute("data-preview-fallback");
      image.src = src;
    }
    return true;
  }

  override ignoreEvent(): boolean {
    return true;
  }
}

const PLAY_ICON = '<svg viewBox="0 0 24 24" aria-hidden="true"><polygon points="5,2 5,22 23,12" fill="currentColor"/></svg>';

export class VideoWidget extends WidgetType {
  constructor(
    readonly embedUrl: string,
    readonly thumbnailUrl: string | null,
    readonly standalone: boolean,
  ) {
    super();
  }

  override eq(other: VideoWidget): boolean {
    return other.embedUrl === this.embedUrl && other.standalone === this.standalone;
  }

  private frame(): HTMLIFrameElement {
    const frame = document.createElement("iframe");
    frame.className = "cm-markdown-youtube-iframe";
    frame.src = videoFrameUrl(this.embedUrl, typeof location === "undefined" ? null : location.origin);
    frame.title = "YouTube video";
    frame.allowFullscreen = true;
    frame.setAttribute("allow", "accelerometer; autoplay; clipboard-write; encrypted-media; gyroscope; picture-in-picture; web-share");
    frame.loading = "lazy";
    frame.referrerPolicy = "strict-origin-when-cross-origin";
    return frame;
  }

  toDOM(): HTMLElement {
    const root = document.createElement("span");
    root.className = `cm-markdown-youtube-widget${this.standalone ? "" : " cm-markdown-youtube-widget-inline"}`;
    const wrap = document.createElement("span");
    wrap.className = "cm-markdown-youtube-frame-wrap";
    root.append(wrap);
    if (!this.thumbnailUrl) {
      wrap.append(this.frame());
      return root;
    }
    const stack = document.createElement("span");
    stack.className = "cm-markdown-youtube-poster-stack";
    const poster = document.createElement("img");
    poster.className = "cm-markdown-youtube-poster";
    poster.alt = "";
    poster.loading = "lazy";
    poster.decoding = "async";
    poster.src = this.thumbnailUrl;
    const play = document.createElement("button");
    play.type = "button";
    play.className = "cm-markdown-youtube-play";
    play.setAttribute("aria-label", "Play video");
    play.innerHTML = PLAY_ICON;
    play.addEventListener("click", (event) => {
      event.preventDefault();
      event.stopPropagation();
      stack.replaceWith(this.frame());
    });
    stack.append(poster, play);
    wrap.append(stack);
    return root;
  }

  override updateDOM(dom: HTMLElement, _view: EditorView, from: WidgetType): boolean {
    if (!(from instanceof VideoWidget) || from.standalone !== this.standalone) return false;
    const frame = dom.querySelector("iframe");
    if (frame) {
      const src = videoFrameUrl(this.embedUrl, typeof location === "undefined" ? null : location.origin);
      if (frame.src !== src) frame.src = src;
    }
    const poster = dom.querySelector<HTMLImageElement>(".cm-markdown-youtube-poster");
    if (poster && this.thumbnailUrl && poster.getAttribute("src") !== this.thumbnailUrl) poster.src = this.thumbnailUrl;
    return true;
  }

  override ignoreEvent(): boolean {
    return true;
  }
}

function videoWidget(video: VideoReference, standalone: boolean) {
  return new VideoWidget(videoEmbedUrl(video), videoThumbnailUrl(video), standalone);
}

function buildMedia(view: EditorView, getters: InlineMediaGetters): DecorationSet {
  if (!getters.isLivePreview()) return Decoration.none;
  const { state } = view;
  const focused = view.hasFocus;
  const cursors = focused ? state.selection.ranges.filter((range) => range.empty).map((range) => range.head) : [];
  const reveal = focused ? revealRanges(state) : [];
  const shown = (from: number, to: number) =>
    focused && (cursors.some((pos) => from < pos && pos < to) || reveal.some((range) => range.from <= from && to <= range.to));
  const previews = getters.embedPreviews();
  const decorations = [];
  for (const line of linesOfRanges(state.doc, decorationRanges(view))) {
    for (const match of mediaOnLine(line.text, line.from)) {
      if (shown(match.from, match.to)) continue;
      let widget: WidgetType;
      if (match.kind === "embed") {
        widget = new EmbedWidget(match.target, previews?.get(match.target), getters.onOpenWikilink);
      } else {
        const video = parseVideoLink(match.url);
        widget = video ? videoWidget(video, match.standalone) : new ImageWidget(match.url, match.alt, match.standalone, getters.imageGeneration(), getters);
      }
      decorations.push(Decoration.replace({ widget }).range(match.from, match.to));
    }
  }
  return Decoration.set(decorations, true);
}

export function inlineMediaWidgets(refresh: StateEffectType<null>, getters: InlineMediaGetters): Extension {
  return ViewPlugin.fromClass(
    class {
      decorations: DecorationSet;
      constructor(view: EditorView) {
        this.decorations = buildMedia(view, getters);
      }
      update(update: ViewUpdate) {
        const refreshed = update.transactions.some((tr) => tr.effects.some((effect) => effect.is(refresh)));
        if (
          update.docChanged ||
          update.viewportChanged ||
          update.selectionSet ||
          update.focusChanged ||
          refreshed ||
          syntaxTree(update.startState) !== syntaxTree(update.state)
        ) {
          this.decorations = buildMedia(update.view, getters);
        }
      }
    },
    { decorations: (plugin) => plugin.decorations },
  );
}
