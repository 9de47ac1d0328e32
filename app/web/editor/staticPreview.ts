// The `staticPreview` chunk: the markdown-to-HTML renderer alone, for views that only show notes.
export { renderMarkdownToHtml } from "./markdownRendering";
export { whenRenderLibrariesLoad } from "./markdownRendering/renderLibraries";
