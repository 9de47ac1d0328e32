// The math and diagram renderers are most of the page's code (the diagram layout engine alone is
// 1.4 MB), and a thumbnail seldom shows either: the page build puts these stand-ins in place of both
// libraries. Each stand-in renders with its library once that is loaded; until then it leaves an
// empty placeholder and notes that the part was wanted, so the page can ask for it and render again
// where the placeholder would show. The libraries are scripts of their own beside the page
// ("parts/math.js", "parts/diagrams.js"), which the host runs only when a render asks for them; each
// puts its library into `window.OrvexQuickLookParts`.

type Katex = typeof import("katex").default;
type Diagrams = typeof import("beautiful-mermaid");
export type PagePart = "math" | "diagrams";

/** The class of the placeholders a part leaves while it is not loaded. */
export function placeholderClass(part: PagePart): string {
  return `quicklook-pending-${part}`;
}

let katex: Katex | null = null;
let diagrams: Diagrams | null = null;
const wanted = new Set<PagePart>();

function placeholder(part: PagePart): string {
  wanted.add(part);
  return part === "math" ? `<span class="${placeholderClass(part)}"></span>` : `<svg class="${placeholderClass(part)}"></svg>`;
}

export function renderMathToString(...args: Parameters<Katex["renderToString"]>): string {
  return katex ? katex.renderToString(...args) : placeholder("math");
}

export function renderDiagramToSvg(...args: Parameters<Diagrams["renderMermaidSVG"]>): string {
  return diagrams ? diagrams.renderMermaidSVG(...args) : placeholder("diagrams");
}

/** The parts that renders asked for since the last call and that are not loaded. */
export function takeWantedParts(): PagePart[] {
  const parts = [...wanted].filter((part) => (part === "math" ? katex === null : diagrams === null));
  wanted.clear();
  return parts;
}

/** The libraries the part scripts that have run put in place. */
export interface PartLibraries {
  math?: Katex;
  diagrams?: Diagrams;
}

declare global {
  interface Window {
    OrvexQuickLookParts?: PartLibraries;
  }
}

/** Takes up the libraries of `parts` that the host has run; answers the parts still missing. */
export function loadParts(parts: readonly PagePart[]): PagePart[] {
  const libraries = window.OrvexQuickLookParts ?? {};
  katex ??= libraries.math ?? null;
  diagrams ??= libraries.diagrams ?? null;
  return parts.filter((part) => (part === "math" ? katex === null : diagrams === null));
}
