// KaTeX and the diagram renderer load only once a note needs them: together they are most of the
// renderer's code (the diagram layout engine alone is 1.4 MB), and a note without math or diagrams
// must reach the screen without parsing them. Rendering stays synchronous: until its library has
// loaded, math and diagrams render as their source in a "pending" element, and the views that
// showed one render again when the library arrives (`whenRenderLibrariesLoad`).

import { reportTo } from "../../shell/errorSink";

type Katex = typeof import("katex").default;
type DiagramRenderer = typeof import("beautiful-mermaid").renderMermaidSVG;

let katex: Katex | null = null;
let diagramRenderer: DiagramRenderer | null = null;
let katexLoad: Promise<void> | null = null;
let diagramLoad: Promise<void> | null = null;

// Dollar math takes two "$"; a "math", "latex" or "tex" fence is block math. False alarms only load early.
const MATH_FENCE = /(?:```|~~~)[`~]*[ \t]*(?:math|latex|tex)/i;
const DIAGRAM_FENCE = /mermaid/i;

export const textNeedsMath = (text: string): boolean => text.indexOf("$") !== text.lastIndexOf("$") || MATH_FENCE.test(text);
export const textNeedsDiagrams = (text: string): boolean => DIAGRAM_FENCE.test(text);

export function loadKatex(): Promise<void> {
  return (katexLoad ??= import("katex").then((module) => {
    katex = module.default;
  }));
}

export function loadDiagramRenderer(): Promise<void> {
  return (diagramLoad ??= import("beautiful-mermaid").then((module) => {
    diagramRenderer = module.renderMermaidSVG;
  }));
}

/** KaTeX once loaded; null (and the load started) before. */
export function loadedKatex(): Katex | null {
  if (!katex) void loadKatex().catch(reportTo("load the math renderer"));
  return katex;
}

/** The diagram renderer once loaded; null (and the load started) before. */
export function loadedDiagramRenderer(): DiagramRenderer | null {
  if (!diagramRenderer) void loadDiagramRenderer().catch(reportTo("load the diagram renderer"));
  return diagramRenderer;
}

/** Which of the libraries have loaded ("K" for KaTeX, "D" for diagrams), without starting a load. */
export const renderLibrariesLoaded = (): string => `${katex ? "K" : "-"}${diagramRenderer ? "D" : "-"}`;

/** Whether rendering this text now gives its final HTML (every library it needs has loaded). */
export function renderLibrariesReady(text: string): boolean {
  return (katex !== null || !textNeedsMath(text)) && (diagramRenderer !== null || !textNeedsDiagrams(text));
}

/** Loads what rendering this text needs; resolves at once when that is already there. */
export function loadRenderLibrariesFor(text: string): Promise<void> {
  const loads: Promise<void>[] = [];
  if (!katex && textNeedsMath(text)) loads.push(loadKatex());
  if (!diagramRenderer && textNeedsDiagrams(text)) loads.push(loadDiagramRenderer());
  return loads.length === 0 ? Promise.resolve() : Promise.all(loads).then(() => undefined);
}

/**
 * For a view that has just rendered `text`: when that rendering used a pending placeholder, calls
 * `rerender` once the missing libraries have loaded. A failed load leaves the source shown.
 */
export function whenRenderLibrariesLoad(text: string, rerender: () => void): void {
  if (renderLibrariesReady(text)) return;
  loadRenderLibrariesFor(text).then(rerender, reportTo("load the math or diagram renderer"));
}
