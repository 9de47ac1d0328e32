import { afterEach, describe, expect, it, vi } from "vitest";
import { loadDiagramRenderer } from "../markdownRendering/renderLibraries";
import { mountWidgetView } from "../../test/widgetView";

// The full diagram library needs a real layout engine; here it draws a square in the look of the
// moment, as the library does (its colours are written into the drawing).
const fullLibrary = vi.hoisted(() => ({ calls: 0, delayMs: 0 }));
vi.mock("../markdownRendering/mermaid", async (importOriginal) => {
  const actual = await importOriginal<typeof import("../markdownRendering/mermaid")>();
  return {
    ...actual,
    renderMermaidFull: async () => {
      fullLibrary.calls += 1;
      const fill = document.documentElement.classList.contains("dark") ? "#101010" : "#f0f0f0";
      if (fullLibrary.delayMs) await new Promise((resolve) => setTimeout(resolve, fullLibrary.delayMs));
      return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><style>rect{fill:${fill}}</style><rect width="10" height="10"/></svg>`;
    },
  };
});

const PIE = '```mermaid\npie title Share\n  "A" : 1\n```\n\nend';
const settle = () => new Promise((resolve) => setTimeout(resolve, 20));
const drawnFill = (root: ParentNode) => {
  const src = root.querySelector<HTMLImageElement>(".cm-mermaid-widget img.cm-mermaid-image")?.src ?? "";
  return /fill:(#\w+)/.exec(decodeURIComponent(src))?.[1] ?? null;
};

afterEach(() => {
  document.documentElement.classList.remove("dark");
  fullLibrary.delayMs = 0;
});

describe("diagrams only the full library draws", () => {
  it("are drawn again in the new look when the page turns dark or light, and not for other class changes", async () => {
    await loadDiagramRenderer();
    const { view } = mountWidgetView(PIE);
    await settle();
    expect(drawnFill(view.contentDOM)).toBe("#f0f0f0");
    document.documentElement.classList.add("dark");
    await settle();
    expect(drawnFill(view.contentDOM)).toBe("#101010");
    const calls = fullLibrary.calls;
    document.documentElement.classList.add("unrelated");
    await settle();
    expect(fullLibrary.calls).toBe(calls);
    document.documentElement.classList.remove("unrelated", "dark");
    await settle();
    expect(drawnFill(view.contentDOM)).toBe("#f0f0f0");
  });

  it("a look change while the diagram is being drawn ends in the new look", async () => {
    await loadDiagramRenderer();
    fullLibrary.delayMs = 30;
    const { view } = mountWidgetView(PIE);
    document.documentElement.classList.add("dark");
    // A loaded test machine may take longer than the two draws; the light one must not stay.
    await vi.waitFor(() => expect(drawnFill(view.contentDOM)).toBe("#101010"), { timeout: 3000, interval: 20 });
  });
});
