// A math widget draws its formula inside a shadow root of its own. Typing beside formulas cost
// WebKit time in proportion to KaTeX's nodes in the editable content, outside the page's scripts,
// and hiding the formulas' HTML or MathML each cut part of it: the engine's editing code walks the
// editable content's DOM on every selection change (its text iterator reads the input method's
// surrounding text, from the start of the editable content). That walk does not enter author
// shadow roots, while layout, painting and the accessibility tree (MathML included) do: the user
// and a screen reader get the same formula. The shadow root carries KaTeX's rules itself: the
// document's stylesheets stop at its boundary, while inherited properties (font size, colour) and
// the document's @font-face fonts reach it.

import katexCss from "katex/dist/katex.min.css?inline";
import { sanitizeToFragment } from "../markdownRendering/sanitize";
import { fractionsTooDeep } from "./fractionDepth";
import { setSanitizedHtml } from "./widgetHtml";

// The document declares KaTeX's fonts already; a shadow root's copies would only be read again.
const FONT_FACES = /@font-face\s*\{[^}]*\}/g;
/** Rules the math's own markup needs beside KaTeX's: a formula KaTeX rejects shows as its source. */
const OWN_RULES = ".orvex-math-error { color: var(--danger); }";

let shadowCss: string | null = null;

/** KaTeX's rules without its fonts, and the math's own; made once. */
export function mathShadowCss(): string {
  shadowCss ??= `${katexCss.replace(FONT_FACES, "")}\n${OWN_RULES}`;
  return shadowCss;
}

let sharedSheet: CSSStyleSheet | null | undefined;

/** One constructed sheet for every shadow root, where the engine adopts sheets; null where it does not. */
function adoptableSheet(): CSSStyleSheet | null {
  if (sharedSheet !== undefined) return sharedSheet;
  sharedSheet = null;
  if (typeof CSSStyleSheet === "function" && "adoptedStyleSheets" in ShadowRoot.prototype && typeof CSSStyleSheet.prototype.replaceSync === "function") {
    const sheet = new CSSStyleSheet();
    sheet.replaceSync(mathShadowCss());
    sharedSheet = sheet;
  }
  return sharedSheet;
}

/** The shadow root of a math widget's element, made with KaTeX's rules on first use. */
function mathRoot(host: HTMLElement): ShadowRoot {
  if (host.shadowRoot) return host.shadowRoot;
  const root = host.attachShadow({ mode: "open" });
  const sheet = adoptableSheet();
  if (sheet) root.adoptedStyleSheets = [sheet];
  return root;
}

/** The source of a formula too deep to draw, as the renderer shows one KaTeX rejects. */
function undrawable(source: string): HTMLElement {
  const span = document.createElement("span");
  span.className = "orvex-math-error";
  span.title = "Fractions nested too deeply to draw";
  span.textContent = source;
  return span;
}

/**
 * Draws the sanitised `html` of a formula into `host`'s shadow root (see the top of this file);
 * `source` (its LaTeX) in its place when its fractions nest too deeply to draw.
 */
export function setMathHtml(host: HTMLElement, html: string, source: string): void {
  const root = mathRoot(host);
  const fragment = sanitizeToFragment(html);
  if (!fragment) setSanitizedHtml(root, html);
  else if (fractionsTooDeep(fragment)) root.replaceChildren(undrawable(source));
  else root.replaceChildren(fragment);
  // No adopted sheets: a style element leads the formula.
  if (!adoptableSheet()) {
    const style = document.createElement("style");
    style.textContent = mathShadowCss();
    root.prepend(style);
  }
}
