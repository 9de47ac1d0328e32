// The renderer page's script. The host runs it once after the page has loaded, as the body of an
// asynchronous function (so it is bundled as one classic script, never a module), and then calls
// `window.OrvexQuickLookRenderer.renderMarkdownDocument` for every render.

import { codeFontStack, textFontStack } from "../../../app/web/lib/theme/typography";
import { parseFrontmatter } from "../../../app/web/lib/frontmatter/frontmatter";
import { renderMarkdownToHtml } from "../../../app/web/editor/markdownRendering";
import { forgetKeptOutput } from "../../../app/web/editor/markdownRendering/outputCache";
import { loadRenderLibrariesFor } from "../../../app/web/editor/markdownRendering/renderLibraries";
import { loadParts, placeholderClass, takeWantedParts, type PagePart } from "./lazyParts";
import { noteImageSource } from "./noteImages";
import "./page.css";

export interface RenderedDocument {
  contentHeight: number;
  hadFrontmatterError: boolean;
  /** Parts whose scripts the host is to run before rendering the note again (absent: none). */
  missingParts?: PagePart[];
}

// How long a render waits for the note's images before it reports its height anyway.
const IMAGE_WAIT_MS = 1000;

function imagesSettled(root: HTMLElement): Promise<void> {
  const pending = Array.from(root.querySelectorAll("img")).filter((image) => !image.complete);
  if (pending.length === 0) return Promise.resolve();
  const loads = pending.map(
    (image) =>
      new Promise<void>((resolve) => {
        image.addEventListener("load", () => resolve(), { once: true });
        image.addEventListener("error", () => resolve(), { once: true });
      }),
  );
  return Promise.race([Promise.all(loads).then(() => undefined), new Promise<void>((resolve) => setTimeout(resolve, IMAGE_WAIT_MS))]);
}

function applyAppearance(appearance: string, textFont: string, codeFont: string): void {
  const html = document.documentElement;
  const dark = appearance === "dark";
  html.dataset.appearance = dark ? "dark" : "light";
  html.classList.toggle("dark", dark);
  html.style.setProperty("--quicklook-text-font", textFontStack(textFont));
  html.style.setProperty("--quicklook-code-font", codeFontStack(codeFont));
}

export interface RenderScope {
  /** Only what shows in the view matters (a thumbnail): math and diagrams below it stay unrendered. */
  visibleTopOnly?: boolean;
  /** The absolute folder of the note: its relative image paths start there. */
  documentFolder?: string;
}

function placeholderInView(root: HTMLElement, part: PagePart): boolean {
  const bottom = window.innerHeight;
  return Array.from(root.getElementsByClassName(placeholderClass(part))).some((element) => element.getBoundingClientRect().top < bottom);
}

// Renders into `root`, with the math and diagram renderers where the note shows them; answers the
// parts it needed whose scripts have not run yet.
function renderInto(root: HTMLElement, text: string, scope: RenderScope): PagePart[] {
  const folder = typeof scope.documentFolder === "string" ? scope.documentFolder : "";
  // The stand-ins note the parts a render wants while it runs: output the renderer kept from an
  // earlier render would skip them (and hold their placeholders).
  const html = () => {
    forgetKeptOutput();
    return renderMarkdownToHtml({ markdown: text, resolveImageSrc: (src) => noteImageSource(src, folder) });
  };
  root.innerHTML = html();
  const wanted = takeWantedParts();
  // Rendering math or a diagram only makes what follows taller, so a placeholder below the view
  // stays below it after the others are rendered.
  const parts = scope.visibleTopOnly === true ? wanted.filter((part) => placeholderInView(root, part)) : wanted;
  if (parts.length === 0) return [];
  const missing = loadParts(parts);
  if (missing.length === parts.length) return missing;
  root.innerHTML = html();
  takeWantedParts();
  return missing;
}

/** Renders the whole note into the page in place of the previous one. */
async function renderMarkdownDocument(
  markdown: string,
  appearance: string,
  textFont: string,
  codeFont: string,
  scope: RenderScope = {},
): Promise<RenderedDocument> {
  const root = document.getElementById("quicklook-root");
  if (!root) throw new Error("the page has no quicklook-root element");
  const text = typeof markdown === "string" ? markdown : "";
  applyAppearance(appearance, textFont, codeFont);
  // The renderers' own loaders run first (in this page they hand over the stand-ins, which take the
  // real libraries only where a formula or diagram shows). Should one fail, its source shows.
  await loadRenderLibrariesFor(text).catch((error: unknown) => console.error("orvex: could not load a renderer", error));
  const missingParts = renderInto(root, text, scope ?? {});
  const frontmatter = parseFrontmatter(text);
  const hadFrontmatterError = frontmatter.hasOpeningFence && frontmatter.parseError !== null;
  // The host runs the missing parts and asks again: this render is not shown.
  if (missingParts.length > 0) return { contentHeight: 0, hadFrontmatterError, missingParts };
  // Lazy images outside the viewport would never load in an off-screen view.
  for (const image of Array.from(root.querySelectorAll("img"))) image.loading = "eager";
  await Promise.all([document.fonts.ready, imagesSettled(root)]);
  return { contentHeight: Math.ceil(root.getBoundingClientRect().height), hadFrontmatterError };
}

(window as unknown as { OrvexQuickLookRenderer: unknown }).OrvexQuickLookRenderer = { renderMarkdownDocument };
