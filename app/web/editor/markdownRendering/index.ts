// The `markdownRendering` chunk: link model, table engine and the markdown-to-HTML renderer.
import "katex/dist/katex.min.css";
import "./markdownRendering.css";

export * from "./linkModel";
export * from "./imageTargets";
export * from "./tableEngine";
export * from "./callouts";
export * from "./math";
export * from "./mermaid";
export * from "./sanitize";
export * from "./escapeHtml";
export type { EmbedPreview, EmbedPreviews } from "./embedPreview";
export { renderInlineMarkdown, renderMarkdownToHtml, rewriteWikilinkHrefs, type RenderOptions } from "./renderMarkdown";
