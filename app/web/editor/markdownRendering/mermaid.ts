// Diagrams: the fast synchronous renderer first; the full mermaid library, loaded on first use,
// as the fallback. Neither output may reach the page unsanitised (callers sanitise).

import DOMPurify from "dompurify";
import { escapeHtml } from "./escapeHtml";
import { outputCache } from "./outputCache";
import { loadedDiagramRenderer } from "./renderLibraries";

const COLORS = {
  bg: "var(--background-primary)",
  fg: "var(--foreground)",
  accent: "var(--orvex-editor-link)",
  transparent: true,
} as const;

/**
 * The synchronous renderer's SVG without its <style> block: that block imports a web font from a
 * remote host (a network request per diagram) and its colour derivations live in the program's
 * stylesheet instead (`.mermaid-preview svg`, `.cm-mermaid-widget svg`). While the renderer is
 * still loading, the diagram's source in a "pending" block.
 */
// About 4 MB at most: diagrams run to tens of kilobytes of SVG each.
const diagramOutput = outputCache(2_000_000);

export function renderMermaidSvg(source: string): string {
  const render = loadedDiagramRenderer();
  if (!render) return `<pre class="mermaid-pending"><code>${escapeHtml(source)}</code></pre>`;
  return diagramOutput.get(source, () => render(source, COLORS).replace(/<style[\s>][\s\S]*?<\/style>/gi, ""));
}

type MermaidModule = typeof import("mermaid");

let mermaidLoad: Promise<MermaidModule> | null = null;
let fallbackCounter = 0;

/** Attributes that name something to load or open. */
const ADDRESS_ATTRIBUTES = new Set(["src", "srcset", "href", "xlink:href", "background", "poster", "data", "action", "formaction", "lowsrc", "dynsrc", "longdesc", "ping", "cite"]);
/** A style that may load something (an image, a font) or hide a function name in an escape. */
const LOADING_STYLE = /url|image|cross-fade|element\s*\(|src\s*\(|@import|\\/i;

/**
 * Settings a diagram may not change with its own directives: the library's own, and the style text
 * and font names a diagram could otherwise write into the style block laid out in the page (only
 * balanced braces are checked there, and "url(...)" in them was fetched).
 */
const LOCKED_SETTINGS = ["secure", "securityLevel", "startOnLoad", "maxTextSize", "suppressErrorRendering", "maxEdges", "themeCSS", "fontFamily", "altFontFamily"];

let labelsKeptFromLoading = false;

/**
 * The full library lays a diagram out in the page with its labels' HTML in place, and waits for
 * each image in a label to load or fail: an address in a label was fetched (a web address told its
 * server that the note was open), and one that never answered held every diagram of the library
 * at "Trying fallback renderer". The drawing is shown as an image, which loads nothing, so the
 * addresses and loading styles are taken out of the labels as the library cleans them, through
 * its copy of the sanitiser (no other part of the program uses that copy; a diagram cannot change
 * its hooks as it can the library's settings).
 */
function keepLabelsFromLoading(): void {
  if (labelsKeptFromLoading) return;
  labelsKeptFromLoading = true;
  DOMPurify.addHook("uponSanitizeAttribute", (_node, data) => {
    const value = data.attrValue.trim();
    if ((ADDRESS_ATTRIBUTES.has(data.attrName) && !value.startsWith("#")) || (data.attrName === "style" && LOADING_STYLE.test(value))) {
      data.keepAttr = false;
    }
  });
}

export function renderMermaidFull(source: string): Promise<string> {
  mermaidLoad ??= import("mermaid");
  return mermaidLoad.then(async ({ default: mermaid }) => {
    keepLabelsFromLoading();
    const dark = typeof document !== "undefined" && document.documentElement.classList.contains("dark");
    mermaid.initialize({
      startOnLoad: false,
      securityLevel: "strict",
      secure: LOCKED_SETTINGS,
      suppressErrorRendering: true,
      theme: dark ? "dark" : "default",
    });
    fallbackCounter += 1;
    const { svg } = await mermaid.render(`orvex-mermaid-fallback-${fallbackCounter}`, source);
    return svg;
  });
}

export function errorTextOf(value: unknown): string {
  if (value instanceof Error) return value.message;
  if (value && typeof value === "object" && typeof (value as { message?: unknown }).message === "string") {
    return (value as { message: string }).message;
  }
  return String(value);
}
