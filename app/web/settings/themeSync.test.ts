import { beforeEach, describe, expect, it, vi } from "vitest";
import { DEFAULT_APP_SETTINGS, type AppSettings } from "../lib/appSettings";

const calls: string[] = [];
let gate: Promise<void> | null = null;

async function loadStore() {
  vi.resetModules();
  vi.doMock("../lib/theme/themeStylesheets", async (importOriginal) => ({
    ...(await importOriginal<typeof import("../lib/theme/themeStylesheets")>()),
    syncThemeStylesheets: vi.fn(async (settings: AppSettings) => {
      calls.push(`sync ${settings.fontSize}`);
      if (gate) await gate;
    }),
    writeGeneratedThemeFiles: vi.fn(async (settings: AppSettings) => {
      calls.push(`write ${settings.fontSize}`);
    }),
    reloadThemeStylesheets: vi.fn(async () => {
      calls.push("reload");
    }),
  }));
  return import("./store");
}

const base: AppSettings = { ...DEFAULT_APP_SETTINGS };

beforeEach(() => {
  calls.length = 0;
  gate = null;
});

describe("theme stylesheet sync on settings changes", () => {
  it("follows the settings as the appearance and the editor mode change", async () => {
    const { scheduleDiskThemeSync } = await loadStore();
    // One step per line: the settings applied, then the host calls that step makes.
    const steps: Array<[Partial<AppSettings>, string[]]> = [
      [{}, ["sync 15"]],
      [{ fontSize: 16 }, ["write 16", "reload"]],
      [{ fontSize: 16, gutter: true }, []],
      [{ fontSize: 16, themeEditorMode: "advanced" }, []],
      [{ fontSize: 17, themeEditorMode: "advanced", darkTheme: "nord" }, []],
      [{ fontSize: 17, themeEditorMode: "ui", darkTheme: "nord" }, ["write 17", "reload"]],
      [{ fontSize: 18, themeEditorMode: "ui", darkTheme: "nord", diskThemeProfile: "mine" }, ["reload"]],
    ];
    for (const [patch, expected] of steps) {
      calls.length = 0;
      await scheduleDiskThemeSync({ ...base, ...patch });
      expect(calls, JSON.stringify(patch)).toEqual(expected);
    }
    calls.length = 0;
    await scheduleDiskThemeSync({ ...base, fontSize: 18 }, true);
    expect(calls).toEqual(["sync 18"]);
  });

  it("lets the latest call win when an earlier one finishes later", async () => {
    const { scheduleDiskThemeSync } = await loadStore();
    let open: () => void = () => {};
    gate = new Promise((resolve) => (open = resolve));
    const first = scheduleDiskThemeSync({ ...base, fontSize: 20 });
    gate = null;
    await scheduleDiskThemeSync({ ...base, fontSize: 21 }, true);
    open();
    await first;
    calls.length = 0;
    // The remembered signature is the latest call's, so the same settings again change nothing.
    await scheduleDiskThemeSync({ ...base, fontSize: 21 });
    expect(calls).toEqual([]);
  });
});
