import { afterEach, describe, expect, it, vi } from "vitest";

const loaded = vi.hoisted(() => ({ editor: 0 }));
vi.mock("./EditorWorkspace", () => ({ default: () => null }));
vi.mock("../editor/staticPreview", () => ({ renderMarkdownToHtml: () => "" }));
vi.mock("../editor/CodeMirrorMarkdownEditor", () => {
  loaded.editor += 1;
  return { default: () => null };
});

const flush = async () => {
  for (let i = 0; i < 10; i += 1) await Promise.resolve();
  await new Promise((resolve) => setTimeout(resolve, 0));
};

describe("the editor's code at start-up", () => {
  afterEach(() => document.documentElement.removeAttribute("data-note-painted"));

  it("loads only once the note is painted, so it never holds back the note's first paint", async () => {
    const { loadEditorWorkspace } = await import("./lazyLoads");
    const { markNotePainted } = await import("../shell/platform");
    await loadEditorWorkspace();
    await flush();
    expect(loaded.editor).toBe(0);
    markNotePainted();
    await flush();
    expect(loaded.editor).toBe(1);
  });
});
