// Diagrams: the fast synchronous renderer first; the full mermaid library, loaded on first use,
// as the fallback. Neither output may reach the page unsanitised (callers sanitise).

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

export function renderMermaidFull(source: string): Promise<string> {
  mermaidLoad ??= import("mermaid");
  return mermaidLoad.then(async ({ default: mermaid }) => {
    const dark = typeof document !== "undefined" && document.documentElement.classList.contains("dark");
    mermaid.initialize({
      startOnLoad: false,
      securityLevel: "strict",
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
