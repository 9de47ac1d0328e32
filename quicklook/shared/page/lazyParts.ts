// The math and diagram renderers are most of the page's script, and a thumbnail seldom shows
// either: the page build puts these stand-ins in place of both libraries. Each stand-in renders
// with its library once that is loaded; until then it leaves an empty placeholder and notes that
// the part was wanted, so the page can load it and render again where the placeholder would show.
// The libraries stay in the same script, wrapped so that they are compiled and run on first use.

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

export async function loadParts(parts: readonly PagePart[]): Promise<void> {
  for (const part of parts) {
    if (part === "math") katex ??= (await import("katex")).default;
    else diagrams ??= await import("beautiful-mermaid");
  }
}
