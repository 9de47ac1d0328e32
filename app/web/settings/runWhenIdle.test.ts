import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// Fresh modules per test: whether the page expects to paint a note is page-wide state.
async function load() {
  vi.resetModules();
  const platform = await import("../shell/platform");
  const { runWhenIdle } = await import("./runWhenIdle");
  return { ...platform, runWhenIdle };
}

describe("runWhenIdle", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    vi.useRealTimers();
    document.documentElement.removeAttribute("data-note-painted");
  });

  it("runs at the next idle moment of a page that paints no note first", async () => {
    const { runWhenIdle } = await load();
    const work = vi.fn();
    runWhenIdle(work, 3000);
    await vi.advanceTimersByTimeAsync(1);
    expect(work).toHaveBeenCalledTimes(1);
  });

  it("waits for the note the page starts with, however idle the page is before it", async () => {
    const { runWhenIdle, expectNotePaint, markNotePainted } = await load();
    expectNotePaint();
    const work = vi.fn();
    runWhenIdle(work, 3000);
    await vi.advanceTimersByTimeAsync(1500);
    expect(work).not.toHaveBeenCalled();
    markNotePainted();
    await vi.advanceTimersByTimeAsync(1);
    expect(work).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(5000);
    expect(work).toHaveBeenCalledTimes(1);
  });

  it("still runs by its time limit when the note never paints, and not at all once cancelled", async () => {
    const { runWhenIdle, expectNotePaint, markNotePainted } = await load();
    expectNotePaint();
    const late = vi.fn();
    const cancelled = vi.fn();
    runWhenIdle(late, 3000);
    const cancel = runWhenIdle(cancelled, 3000);
    await vi.advanceTimersByTimeAsync(2999);
    expect(late).not.toHaveBeenCalled();
    cancel();
    await vi.advanceTimersByTimeAsync(1);
    expect(late).toHaveBeenCalledTimes(1);
    markNotePainted();
    await vi.advanceTimersByTimeAsync(5000);
    expect(late).toHaveBeenCalledTimes(1);
    expect(cancelled).not.toHaveBeenCalled();
  });
});
