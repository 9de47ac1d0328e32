import { afterEach, describe, expect, it, vi } from "vitest";
import { installGlobalErrorSink, onErrorReport, reportTo, type ErrorReport } from "./errorSink";

afterEach(() => vi.restoreAllMocks());

describe("error sink", () => {
  it("names the failed action for rejections, thrown errors and unhandled rejections alike", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    const reports: ErrorReport[] = [];
    const stop = onErrorReport((report) => reports.push(report));
    const uninstall = installGlobalErrorSink(window);
    try {
      await Promise.reject("disk full").catch(reportTo("save the note"));
      window.dispatchEvent(new ErrorEvent("error", { error: new Error("boom"), message: "boom" }));
      const rejection = new Event("unhandledrejection") as PromiseRejectionEvent;
      Object.defineProperty(rejection, "reason", { value: { code: 7 } });
      window.dispatchEvent(rejection);
    } finally {
      uninstall();
      stop();
    }
    expect(reports.map((report) => report.what)).toEqual(["save the note", "finish a task", "finish a background task"]);
    expect(logged.mock.calls.map((call) => call[0])).toEqual([
      "orvex: could not save the note: disk full",
      "orvex: could not finish a task: boom",
      'orvex: could not finish a background task: {"code":7}',
    ]);
  });

  it("keeps reporting when a listener or the console itself fails", () => {
    vi.spyOn(console, "error").mockImplementation(() => {
      throw new Error("console gone");
    });
    const seen: string[] = [];
    const stopBroken = onErrorReport(() => {
      throw new Error("listener broke");
    });
    const stop = onErrorReport((report) => seen.push(report.what));
    expect(() => reportTo("open the link")(new Error("x"))).not.toThrow();
    stopBroken();
    stop();
    expect(seen).toEqual(["open the link"]);
  });
});
