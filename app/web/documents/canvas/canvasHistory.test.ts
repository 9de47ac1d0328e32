import { describe, expect, it } from "vitest";
import { CanvasTextHistory } from "./canvasHistory";

describe("CanvasTextHistory", () => {
  it("reports each change once, steps back and forth one commit at a time and never reports an unchanged text", () => {
    const history = new CanvasTextHistory("a");
    expect(history.commit("a")).toEqual({ report: false });
    expect(history.commit("ab")).toEqual({ report: true, text: "ab" });
    expect(history.commit("abc")).toEqual({ report: true, text: "abc" });
    expect(history.undo()).toEqual({ report: true, text: "ab" });
    expect(history.undo()).toEqual({ report: true, text: "a" });
    expect(history.undo()).toEqual({ report: false });
    expect(history.redo()).toEqual({ report: true, text: "ab" });
    expect(history.commit("abX")).toEqual({ report: true, text: "abX" });
    expect(history.canRedo).toBe(false);
    expect(history.redo()).toEqual({ report: false });
    expect(history.text).toBe("abX");
  });

  it("ignores late echoes of its own reports and shows texts from elsewhere", () => {
    const history = new CanvasTextHistory("0");
    history.commit("1");
    history.commit("2");
    history.commit("3");
    // The document echoes the first reports after the editor has moved on.
    expect(history.receive("1")).toBe(false);
    expect(history.receive("2")).toBe(false);
    expect(history.text).toBe("3");
    expect(history.receive("3")).toBe(false);
    // A reload from disk is shown, and an echo that comes after it is no longer awaited.
    expect(history.receive("disk")).toBe(true);
    expect(history.text).toBe("disk");
    expect(history.receive("disk")).toBe(false);
    expect(history.receive("2")).toBe(true);
  });

  it("skips echoes that were overtaken: the newest arrives first", () => {
    const history = new CanvasTextHistory("0");
    history.commit("1");
    history.commit("2");
    expect(history.receive("2")).toBe(false);
    expect(history.receive("1")).toBe(true);
  });

  it.each([
    ["steps", { steps: 3, characters: 1000 }],
    ["characters", { steps: 100, characters: 6 }],
  ])("forgets the oldest steps beyond its limit of %s, and undo still restores the newer ones", (_limit, limits) => {
    const history = new CanvasTextHistory("t0", limits);
    for (let i = 1; i <= 6; i += 1) history.commit(`t${i}`);
    const undone: string[] = [];
    for (let outcome = history.undo(); outcome.report; outcome = history.undo()) undone.push(outcome.text);
    // Three snapshots of two characters fit either limit: t5, t4, t3 come back; t2 and older are gone.
    expect(undone).toEqual(["t5", "t4", "t3"]);
    expect([history.text, history.canUndo]).toEqual(["t3", false]);
    while (history.redo().report);
    expect(history.text).toBe("t6");
    history.undo();
    expect(history.undo()).toEqual({ report: true, text: "t4" });
  });

  it("keeps the latest step even when it alone is over the limit", () => {
    const history = new CanvasTextHistory("a long board", { steps: 10, characters: 4 });
    history.commit("another long board");
    expect(history.undo()).toEqual({ report: true, text: "a long board" });
  });

  it("empties its stacks for another document", () => {
    const history = new CanvasTextHistory("a");
    history.commit("b");
    history.reset("other");
    expect([history.text, history.canUndo, history.canRedo]).toEqual(["other", false, false]);
    expect(history.undo()).toEqual({ report: false });
  });
});
