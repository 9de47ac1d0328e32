import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { flushPromises, installFakeIpc, type FakeIpc } from "../test/fakeIpc";
import { DEFAULT_APP_SETTINGS } from "../lib/appSettings";

const CACHE = "orvex.startup-settings.v1";
const LEGACY = "orvex-editor-settings-v1";

// The store is module state computed at load, so every test loads fresh modules after arranging
// the boot payload and browser storage.
async function loadStore() {
  vi.resetModules();
  const store = await import("./store");
  const provider = await import("./AppSettingsProvider");
  return { ...store, ...provider };
}

function hostWith(settings: Record<string, unknown>): FakeIpc {
  const ipc = installFakeIpc();
  ipc.handle("settings_get", () => ({ settings: { ...DEFAULT_APP_SETTINGS, ...settings } }));
  return ipc;
}

const cached = () => JSON.parse(localStorage.getItem(CACHE) ?? "null");

beforeEach(() => {
  delete window.__ORVEX_BOOT__;
  document.documentElement.className = "";
});

afterEach(() => {
  vi.useRealTimers();
});

describe("start value", () => {
  it.each([
    ["no payload, no cache", undefined, undefined, undefined, { fontSize: 15, lightTheme: "orvex-light" }],
    ["the boot payload over the cache", { schemaVersion: 1, settings: { fontSize: 20 } }, { fontSize: 22 }, undefined, { fontSize: 20 }],
    ["the cache without a payload", undefined, { fontSize: 22, appearance: "dark" }, undefined, { fontSize: 22, appearance: "dark" }],
    ["the cache when the payload has another schema", { schemaVersion: 2, settings: { fontSize: 20 } }, { fontSize: 22 }, undefined, { fontSize: 22 }],
    ["the default light theme for a cached dark id", undefined, { lightTheme: "nord" }, undefined, { lightTheme: "orvex-light" }],
    ["defaults for a corrupt cache", undefined, "{not json", undefined, { fontSize: 15 }],
    ["cache values that fail their checks", undefined, { fontSize: "big", appearance: "dim", quickOpenContextFolders: ["/a", 3] },
      undefined, { fontSize: 15, appearance: "auto", quickOpenContextFolders: ["/a"] }],
    ["a legacy source mode over a cached live preview", undefined, { editorViewMode: "live-preview" }, { editorViewMode: "source", readingMode: true },
      { editorViewMode: "source", readingMode: true }],
    ["a cached source mode kept against a legacy live preview", undefined, { editorViewMode: "source" }, { editorViewMode: "live-preview" },
      { editorViewMode: "source" }],
  ])("takes %s", async (_name, boot, cache, legacy, expected) => {
    if (boot) window.__ORVEX_BOOT__ = boot;
    if (cache !== undefined) localStorage.setItem(CACHE, typeof cache === "string" ? cache : JSON.stringify(cache));
    if (legacy) localStorage.setItem(LEGACY, JSON.stringify(legacy));
    const { getAppSettingsSnapshot } = await loadStore();
    expect(getAppSettingsSnapshot()).toMatchObject(expected);
  });

  it("caches 25 keys in their order, without the theme editor keys", async () => {
    const { replaceAppSettings, getAppSettingsSnapshot } = await loadStore();
    replaceAppSettings({ ...getAppSettingsSnapshot(), fontSize: 18 });
    const keys = Object.keys(cached());
    expect(keys).toHaveLength(25);
    expect(keys.slice(0, 3)).toEqual(["appearance", "lightTheme", "darkTheme"]);
    expect(keys).not.toContain("themeEditorMode");
    expect(keys).not.toContain("diskThemeProfile");
    expect(cached().fontSize).toBe(18);
  });
});

describe("hydration", () => {
  it("without a payload asks the host at the first subscription and takes its answer", async () => {
    localStorage.setItem(LEGACY, JSON.stringify({ readingMode: true }));
    const ipc = hostWith({ fontSize: 19, appearance: "dark", darkTheme: "dracula" });
    const { subscribeAppSettings, getAppSettingsSnapshot } = await loadStore();
    expect(getAppSettingsSnapshot().readingMode).toBe(true);
    const listener = vi.fn();
    subscribeAppSettings(listener);
    subscribeAppSettings(() => {});
    await flushPromises();
    expect(ipc.argsOf("settings_get")).toHaveLength(1);
    expect(getAppSettingsSnapshot()).toMatchObject({ fontSize: 19, darkTheme: "dracula", readingMode: false });
    expect(listener).toHaveBeenCalled();
    expect(cached().fontSize).toBe(19);
    expect(localStorage.getItem(LEGACY)).toBeNull();
    expect(document.documentElement.dataset.theme).toBe("dracula");
    expect(document.documentElement.classList.contains("dark")).toBe(true);
  });

  it("with a payload removes the legacy key at once and asks the host only when idle", async () => {
    vi.useFakeTimers();
    window.__ORVEX_BOOT__ = { schemaVersion: 1, settings: { fontSize: 21 } };
    localStorage.setItem(LEGACY, JSON.stringify({ readingMode: true }));
    const ipc = hostWith({ fontSize: 23 });
    const { subscribeAppSettings, getAppSettingsSnapshot } = await loadStore();
    subscribeAppSettings(() => {});
    expect(localStorage.getItem(LEGACY)).toBeNull();
    expect(ipc.argsOf("settings_get")).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(3000);
    expect(ipc.argsOf("settings_get")).toHaveLength(1);
    expect(getAppSettingsSnapshot().fontSize).toBe(23);
  });

  it("ignores an answer overtaken by a later hydration", async () => {
    const ipc = installFakeIpc();
    const answers: Array<(value: unknown) => void> = [];
    ipc.handle("settings_get", () => new Promise((resolve) => answers.push(resolve)));
    const { hydrateAppSettings, getAppSettingsSnapshot } = await loadStore();
    const first = hydrateAppSettings();
    const second = hydrateAppSettings();
    await flushPromises();
    answers[1]({ settings: { fontSize: 24 } });
    await second;
    answers[0]({ settings: { fontSize: 12 } });
    await first;
    expect(getAppSettingsSnapshot().fontSize).toBe(24);
  });

  it("keeps the start value when the host cannot answer", async () => {
    localStorage.setItem(CACHE, JSON.stringify({ fontSize: 22 }));
    const { subscribeAppSettings, getAppSettingsSnapshot } = await loadStore();
    subscribeAppSettings(() => {});
    await flushPromises();
    expect(getAppSettingsSnapshot().fontSize).toBe(22);
  });
});

describe("useAppSettings", () => {
  async function renderProbe() {
    const modules = await loadStore();
    const { AppSettingsProvider, useAppSettings } = modules;
    const seen: { update?: ReturnType<typeof useAppSettings>["updateSettings"] } = {};
    function Show() {
      const { settings, updateSettings } = useAppSettings();
      seen.update = updateSettings;
      return <p data-testid="value">{`${settings.fontSize} ${settings.appearance} ${settings.gutter}`}</p>;
    }
    render(
      <AppSettingsProvider>
        <Show />
      </AppSettingsProvider>,
    );
    return { ...modules, seen };
  }

  it("throws outside the provider", async () => {
    const { useAppSettings } = await loadStore();
    function Outside() {
      useAppSettings();
      return null;
    }
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => render(<Outside />)).toThrow("useAppSettings must be used within AppSettingsProvider");
  });

  it("follows settings_changed from another window and refreshes the cache and theme class", async () => {
    const ipc = hostWith({});
    await renderProbe();
    await act(() => flushPromises());
    act(() => {
      ipc.emit("settings_changed", { settings: { ...DEFAULT_APP_SETTINGS, fontSize: 26, appearance: "dark" } });
    });
    expect(screen.getByTestId("value").textContent).toBe("26 dark false");
    expect(cached()).toMatchObject({ fontSize: 26, appearance: "dark" });
    expect(document.documentElement.classList.contains("dark")).toBe(true);
  });

  it("shows a change at once, writes it and takes the host's answer", async () => {
    const ipc = hostWith({});
    let answer: (value: unknown) => void = () => {};
    ipc.handle("settings_set", () => new Promise((resolve) => (answer = resolve)));
    const { seen } = await renderProbe();
    await act(() => flushPromises());
    let done: Promise<void> = Promise.resolve();
    act(() => {
      done = seen.update!({ gutter: true });
    });
    expect(screen.getByTestId("value").textContent).toBe("15 auto true");
    expect(ipc.argsOf("settings_set")).toEqual([{ partial: { gutter: true } }]);
    await act(async () => {
      answer({ settings: { ...DEFAULT_APP_SETTINGS, gutter: true, fontSize: 17 } });
      await done;
    });
    expect(screen.getByTestId("value").textContent).toBe("17 auto true");
    await expect(seen.update!({})).resolves.toBeUndefined();
    expect(ipc.argsOf("settings_set")).toHaveLength(1);
  });

  it("keeps the change on screen when the write fails and hands the error to the caller", async () => {
    const ipc = hostWith({});
    ipc.handle("settings_set", () => {
      throw "failed to write /home/me/.orvex/settings.json: No space left on device";
    });
    const { seen } = await renderProbe();
    await act(() => flushPromises());
    let outcome: unknown;
    await act(async () => {
      outcome = await seen.update!({ fontSize: 27 }).catch((error: unknown) => error);
    });
    expect(outcome).toBe("failed to write /home/me/.orvex/settings.json: No space left on device");
    expect(screen.getByTestId("value").textContent).toBe("27 auto false");
  });
});
