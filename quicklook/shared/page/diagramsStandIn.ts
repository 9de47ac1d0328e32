// Stands in for "beautiful-mermaid" in the page build (see lazyParts.ts).
export { renderDiagramToSvg as renderMermaidSVG } from "./lazyParts";
