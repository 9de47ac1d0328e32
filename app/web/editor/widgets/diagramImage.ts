// Live-preview diagrams are shown as images of their sanitised SVG, not as inline SVG: WebKit's
// editing code walks every inline SVG <text> on each keystroke (a 300 KB note with 20 diagrams
// spent 150-200 ms per key there), and an image has no text for it to walk. An SVG image sees
// neither the page's stylesheet nor its CSS variables, so the colour rules and the theme's
// current values travel inside the SVG; an SVG image fetches nothing and runs no script.

import diagramColourRule from "../markdownRendering/diagramColours.css?raw";

const SVG_NS = "http://www.w3.org/2000/svg";

/** The page variables the diagram's colours and text are drawn from. */
const THEME_VARIABLES = [
  "--background-primary",
  "--foreground",
  "--orvex-editor-link",
  "--muted",
  "--line",
  "--accent",
  "--surface",
  "--border",
] as const;

/**
 * The renderer's colour derivations, read from the stylesheet that gives them to inline diagrams
 * (an image cannot see that stylesheet): the declarations of its one rule.
 */
const DERIVED_COLOURS = declarationsOf(diagramColourRule);

/** The declarations inside a stylesheet's first rule, without its comments. */
export function declarationsOf(css: string): string {
  const text = css.replace(/\/\*[^]*?\*\//g, "");
  const open = text.indexOf("{");
  const close = text.lastIndexOf("}");
  return open >= 0 && close > open ? text.slice(open + 1, close).trimEnd() : "";
}

/** A value that cannot end its declaration or the style block early. */
function safeValue(value: string): string {
  return value.replace(/[;{}<>]/g, "").trim();
}

/** The style block an SVG image needs to look as the diagram does inline, under the current theme. */
export function diagramImageStyle(read: (name: string) => string): string {
  const declarations: string[] = [];
  for (const name of THEME_VARIABLES) {
    const value = safeValue(read(name));
    if (value) declarations.push(`${name}: ${value};`);
  }
  const font = safeValue(read("--font-interface-theme")) || "system-ui, sans-serif";
  return `svg { ${declarations.join(" ")}${DERIVED_COLOURS}\n}\ntext { font-family: ${font}; }`;
}

let currentStyle: string | null = null;

/** The style block for the page's current theme (read once per theme, not once per diagram). */
function themeStyle(): string {
  if (currentStyle === null) {
    const computed = getComputedStyle(document.documentElement);
    currentStyle = diagramImageStyle((name) => computed.getPropertyValue(name));
  }
  return currentStyle;
}

/** The styled copy of the sanitised SVG each image shows, to draw it again when the theme changes. */
const imageSources = new WeakMap<HTMLImageElement, Element>();
let themeWatch: MutationObserver | null = null;

/** The SVG with the current theme's style block as its first child, as a data: URL. */
function imageUrl(svg: Element): string {
  const style = svg.firstElementChild;
  if (style) style.textContent = themeStyle();
  return `data:image/svg+xml;charset=utf-8,${encodeURIComponent(new XMLSerializer().serializeToString(svg))}`;
}

/** Draws every diagram image again when the theme's stylesheets or the root's theme class change. */
function watchTheme(): void {
  if (themeWatch || typeof MutationObserver === "undefined") return;
  themeWatch = new MutationObserver(() => {
    const before = currentStyle;
    currentStyle = null;
    if (themeStyle() === before) return;
    for (const image of document.querySelectorAll<HTMLImageElement>("img.cm-mermaid-image")) {
      const svg = imageSources.get(image);
      if (svg) image.src = imageUrl(svg);
    }
  });
  themeWatch.observe(document.documentElement, { attributes: true, attributeFilter: ["class", "data-theme", "style"] });
  themeWatch.observe(document.head, { childList: true, subtree: true, characterData: true });
}

function sizeOf(svg: Element, name: "width" | "height"): number | null {
  const value = Number.parseFloat(svg.getAttribute(name) ?? "");
  return Number.isFinite(value) && value > 0 ? value : null;
}

function blankImage(): HTMLImageElement {
  const image = document.createElement("img");
  image.className = "cm-mermaid-image";
  image.alt = "Diagram";
  image.draggable = false;
  return image;
}

/**
 * An image of `svg` (which has already passed the sanitiser), sized as the SVG asks so that the
 * editor's line heights are right before the image has decoded.
 */
export function diagramImage(svg: Element): HTMLImageElement {
  const image = blankImage();
  const width = sizeOf(svg, "width");
  const height = sizeOf(svg, "height");
  if (width && height) {
    image.width = Math.ceil(width);
    image.height = Math.ceil(height);
  }
  const styled = svg.cloneNode(true) as Element;
  styled.prepend(document.createElementNS(SVG_NS, "style"));
  imageSources.set(image, styled);
  image.src = imageUrl(styled);
  watchTheme();
  return image;
}

/** The text of the style blocks in an SVG's markup (the sanitiser drops the blocks themselves). */
export function styleBlocksOf(markup: string): string {
  return [...markup.matchAll(/<style\b[^>]*>([^]*?)<\/style>/gi)].map((match) => match[1]).join("\n");
}

/** The width and height of the SVG's view box, when it has one. */
function viewBoxSize(svg: Element): [number, number] | null {
  const parts = (svg.getAttribute("viewBox") ?? "").trim().split(/[\s,]+/).map(Number);
  return parts.length === 4 && parts[2]! > 0 && parts[3]! > 0 ? [parts[2]!, parts[3]!] : null;
}

/**
 * An image of a diagram the full library drew (`svg` has passed the sanitiser, which drops style
 * blocks), styled by the library's own rules `style`: inside an image they reach nothing else on
 * the page and fetch nothing, so the diagram keeps its colours, which the library chose for the
 * theme of the moment. The library sizes the SVG to its container; the image takes the view box.
 */
export function fallbackDiagramImage(svg: Element, style: string): HTMLImageElement {
  const image = blankImage();
  const styled = svg.cloneNode(true) as Element;
  const size = viewBoxSize(styled);
  if (size) {
    styled.setAttribute("width", String(size[0]));
    styled.setAttribute("height", String(size[1]));
    image.width = Math.ceil(size[0]);
    image.height = Math.ceil(size[1]);
  }
  const block = document.createElementNS(SVG_NS, "style");
  block.textContent = style;
  styled.prepend(block);
  image.src = `data:image/svg+xml;charset=utf-8,${encodeURIComponent(new XMLSerializer().serializeToString(styled))}`;
  return image;
}
