// The live preview's rendered blocks: diagrams, math, HTML blocks and rules, embeds, images and
// videos, and live tables. The editor adds them only in live preview; every getter is read when widgets are built.

import { type Extension, Prec, type StateEffectType } from "@codemirror/state";
import type { EmbedPreviews } from "../markdownRendering/embedPreview";
import { liveTableWidgets } from "../liveTables/liveTables";
import { htmlBlockWidgets } from "./htmlBlockWidgets";
import { inlineMediaWidgets } from "./inlineMediaWidgets";
import { mathWidgets } from "./mathWidgets";
import { mermaidWidgets } from "./mermaidWidgets";
import { renderLibrariesPreload } from "./renderLibrariesPreload";
import { widgetArrows } from "./widgetArrows";
import "./blockWidgets.css";

export interface BlockWidgetGetters {
  isReadOnly: () => boolean;
  imageGeneration: () => number;
  fitTablesToWidth: () => boolean;
  resolveImageSrc: () => ((src: string) => string) | undefined;
  embedPreviews: () => EmbedPreviews | undefined;
  onOpenMarkdownLink: (url: string) => void;
  onOpenWikilink: (target: string) => void;
  /** A short message for the status bar. */
  onNotice: (text: string) => void;
}

export function blockWidgets(refresh: StateEffectType<null>, getters: BlockWidgetGetters): Extension {
  const live = () => true;
  return Prec.high([
    mermaidWidgets(refresh, getters.isReadOnly),
    mathWidgets(refresh, getters.isReadOnly),
    htmlBlockWidgets(refresh, { ...getters, isLivePreview: live }),
    inlineMediaWidgets(refresh, { ...getters, isLivePreview: live }),
    liveTableWidgets(refresh, getters.isReadOnly, getters.fitTablesToWidth, getters.onNotice),
    renderLibrariesPreload,
    widgetArrows,
  ]);
}
