import { describe, expect, it } from "vitest";
import { emptyDocumentState, type DocumentTab } from "../../documents/tabsState";
import { startPaintsNoNote } from "./useWindowStart";

const tab = (path: string | null, error: string | null = null): DocumentTab => ({
  id: "t",
  document: { ...emptyDocumentState(), path, kind: null, error },
});

describe("what a window's start waits for before the work it holds back", () => {
  it.each([
    ["no tab", null, true],
    ["a note", tab("/notes/a.md"), false],
    ["a note in capitals", tab("/notes/A.MARKDOWN"), false],
    ["a note that failed to open", tab("/notes/a.md", "failed to read file"), true],
    ["a canvas", tab("/notes/board.canvas"), true],
    ["a picture", tab("/notes/p.png"), true],
    ["a tab without a path", tab(null), true],
  ])("%s", (_name, active, paintsNoNote) => {
    expect(startPaintsNoNote(active)).toBe(paintsNoNote);
  });
});
