// Math and diagrams before and after their libraries load. The tests run in order: this file's
// module state starts with neither library loaded.
import { render } from "@testing-library/react";
import { createElement, createRef } from "react";
import { describe, expect, it, vi } from "vitest";
import { renderMarkdownToHtml } from "./renderMarkdown";
import { loadRenderLibrariesFor, renderLibrariesReady, textNeedsDiagrams, textNeedsMath, whenRenderLibrariesLoad } from "./renderLibraries";

const MATH = "Area $x^2$ here\n\n```math\n\\frac{1}{2}\n```\n";
const DIAGRAM = "```mermaid\ngraph TD\n  A[Start] --> B[End]\n```\n";

describe("render libraries", () => {
  it.each([
    ["plain text", "Just words, and one $5 price.", false, false],
    ["dollar math", "Area $x^2$ here", true, false],
    ["a math fence", "```math\nx\n```", true, false],
    ["a latex fence after tildes", "~~~~ LaTeX\nx\n~~~~", true, false],
    ["a diagram fence", DIAGRAM, false, true],
  ])("tells which libraries %s needs", (_name, text, math, diagrams) => {
    expect(textNeedsMath(text)).toBe(math);
    expect(textNeedsDiagrams(text)).toBe(diagrams);
  });

  it("renders a note without math or diagrams in full before anything loads", () => {
    expect(renderLibrariesReady("# Title\n\nText")).toBe(true);
    expect(renderMarkdownToHtml({ markdown: "# Title\n\nText" })).toBe("<h1>Title</h1>\n<p>Text</p>\n");
  });

  it("shows math and diagram sources until their libraries load, then the renderings", { timeout: 60_000 }, async () => {
    const note = MATH + "\n" + DIAGRAM;
    expect(renderLibrariesReady(note)).toBe(false);
    const pending = renderMarkdownToHtml({ markdown: note });
    expect(pending).toContain('<span class="orvex-math-pending">x^2</span>');
    expect(pending).toContain('<span class="orvex-math-pending">\\frac{1}{2}</span>');
    expect(pending).toContain('<pre class="mermaid-pending"><code>graph TD\n  A[Start] --&gt; B[End]</code></pre>');
    expect(pending).not.toContain("katex");

    const rerender = vi.fn();
    whenRenderLibrariesLoad(note, rerender);
    await loadRenderLibrariesFor(note);
    await vi.waitFor(() => expect(rerender).toHaveBeenCalledTimes(1), { timeout: 20_000 });

    expect(renderLibrariesReady(note)).toBe(true);
    const html = renderMarkdownToHtml({ markdown: note });
    expect(html).not.toContain("pending");
    expect(html).toMatch(/<p>Area <span class="katex">.*<\/span> here<\/p>/);
    expect(html).toMatch(/class="orvex-math-fence"><span class="katex-display">/);
    expect(html).toMatch(/<div class="mermaid-preview"><svg[\s\S]*Start[\s\S]*End[\s\S]*<\/svg><\/div>/);

    // Once loaded, a view has nothing to wait for.
    const late = vi.fn();
    whenRenderLibrariesLoad(note, late);
    await Promise.resolve();
    expect(late).not.toHaveBeenCalled();
  });
});

describe("static preview", () => {
  it("paints the note at once and its math once KaTeX is there", async () => {
    // A fresh module graph: KaTeX not loaded yet.
    vi.resetModules();
    const { StaticMarkdownPreview } = await import("../../documents/EditorHost");
    const props = {
      documentKey: "note",
      markdown: "Before $y_1$ after",
      livePreview: true,
      fontSize: 16,
      fullWidth: false,
      stripFrontmatter: true,
      fitTablesToWidth: false,
      visible: true,
      scrollerRef: createRef<HTMLDivElement>(),
    };
    const { container } = render(createElement(StaticMarkdownPreview, props));
    expect(container.textContent).toContain("Before");
    expect(container.querySelector(".orvex-math-pending")?.textContent).toBe("y_1");
    await vi.waitFor(() => expect(container.querySelector(".katex")).not.toBeNull(), { timeout: 20_000 });
  });
});
