import { act, fireEvent, render, screen } from "@testing-library/react";
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { flushPromises, installFakeIpc } from "../test/fakeIpc";
import AboutWindow from "./about/AboutWindow";
import { installDragRegions } from "./platform";
import { applyInitialTheme, loadEditorWorkspace, memoizeLoad, preloadMarkdownEditor, routeFor, windowRoute } from "./entry";

describe("window route", () => {
  it.each([
    ["?aboutWindow=1", "about"],
    ["?aboutWindow=1&settingsWindow=1", "about"],
    ["?settingsWindow=1&aboutWindow=1", "about"],
    ["?settingsWindow=1&sourceWindowLabel=main&category=appearance", "settings"],
    ["?settingsWindow=true", "main"],
    ["?aboutWindow=0", "main"],
    ["?aboutWindow=1%20", "main"],
    ["", "main"],
  ])("%s → %s", (search, route) => {
    expect(routeFor(search)).toBe(route);
  });

  it("mounts the About view for ?aboutWindow=1", async () => {
    const container = document.createElement("div");
    document.body.appendChild(container);
    let root: ReturnType<typeof windowRoute> | undefined;
    await act(async () => {
      root = windowRoute("?aboutWindow=1&settingsWindow=1", container);
    });
    await act(async () => {
      await new Promise((done) => setTimeout(done, 50));
    });
    expect(container.querySelector(".about-app-name")?.textContent).toBe("Orvex");
    act(() => root!.unmount());
    container.remove();
  });
});

// The inline script of index.html, run the way the page runs it: before any module.
const indexHtml = readFileSync(resolve(__dirname, "../index.html"), "utf8");
const prePaintScript = /<script>([\s\S]*?)<\/script>/.exec(indexHtml)![1];

function runPrePaint(prefersDark: boolean) {
  vi.stubGlobal(
    "matchMedia",
    vi.fn((query: string) => ({ matches: prefersDark && query === "(prefers-color-scheme: dark)", media: query })),
  );
  new Function(prePaintScript)();
}

describe("pre-paint script", () => {
  beforeEach(() => {
    document.documentElement.removeAttribute("style");
  });
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  const cache = (appearance: string, light: unknown, dark: unknown) =>
    JSON.stringify({ appearance, lightThemeOverrides: { background: light }, darkThemeOverrides: { background: dark } });

  it.each([
    ["auto, dark system", cache("auto", "#f7f2eb", "#101010"), true, "rgb(16, 16, 16)", "dark"],
    ["auto, light system", cache("auto", "#f7f2eb", "#101010"), false, "rgb(247, 242, 235)", "light"],
    ["dark appearance, light system", cache("dark", "#f7f2eb", "#101010"), false, "rgb(16, 16, 16)", "dark"],
    ["a background without #", cache("light", "f7f2eb", "#101010"), false, "", ""],
    ["a numeric background", cache("light", 123, "#101010"), false, "", ""],
    ["invalid JSON", "{oops", false, "", ""],
    ["missing override objects", JSON.stringify({ appearance: "light" }), false, "", ""],
  ])("%s", (_name, stored, prefersDark, background, scheme) => {
    localStorage.setItem("orvex.startup-settings.v1", stored);
    expect(() => runPrePaint(prefersDark)).not.toThrow();
    expect(document.documentElement.style.backgroundColor).toBe(background);
    expect(document.documentElement.style.colorScheme).toBe(scheme);
  });

  it("leaves the page alone without a cache", () => {
    runPrePaint(true);
    expect(document.documentElement.getAttribute("style")).toBeNull();
  });
});

describe("initial theme", () => {
  it("writes the colours stylesheet and marks the active theme before the first render", () => {
    localStorage.setItem(
      "orvex.startup-settings.v1",
      JSON.stringify({
        appearance: "dark",
        darkTheme: "nord",
        darkThemeOverrides: { accent: "#88c0d0", background: "#2e3440", foreground: "#d8dee9", contrast: 50, translucentSidebar: false },
      }),
    );
    vi.resetModules();
    return import("./entry").then(({ applyInitialTheme: apply }) => {
      apply();
      const colors = document.getElementById("orvex-theme-colors");
      expect(colors?.tagName).toBe("STYLE");
      expect(colors?.textContent).toContain("--background: #2e3440;");
      expect(document.documentElement.dataset.theme).toBe("nord");
      expect(document.documentElement.classList.contains("dark")).toBe(true);
      expect(document.getElementById("orvex-theme-typography")?.tagName).toBe("STYLE");
    });
  });

  it("works from the defaults without payload or cache", () => {
    applyInitialTheme();
    expect(["orvex-light", "zinc-dark"]).toContain(document.documentElement.dataset.theme);
  });
});

describe("About window", () => {
  it("shows the name, the version and a link that opens in the default browser", async () => {
    const ipc = installFakeIpc("about");
    ipc.handle("plugin:opener|open_url", () => null);
    render(<AboutWindow />);
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Orvex");
    expect(screen.getByText("Version 1.8.0")).toBeTruthy();
    const link = screen.getByRole("link");
    expect(link.getAttribute("target")).toBe("_blank");
    expect(link.getAttribute("rel")).toBe("noreferrer");
    fireEvent.click(link);
    await flushPromises();
    expect(ipc.argsOf("plugin:opener|open_url")).toEqual([{ url: link.getAttribute("href") }]);
  });

  it("closes the window on Escape through the shell's close", async () => {
    const ipc = installFakeIpc("about");
    ipc.handle("plugin:window|close", () => null);
    render(<AboutWindow />);
    const event = new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true });
    window.dispatchEvent(event);
    await flushPromises();
    expect(event.defaultPrevented).toBe(true);
    expect(ipc.argsOf("plugin:window|close")).toEqual([{}]);
    fireEvent.keyDown(window, { key: "Enter" });
    await flushPromises();
    expect(ipc.argsOf("plugin:window|close")).toHaveLength(1);
  });

  it("drags the window from the strip but not from the link", async () => {
    const ipc = installFakeIpc("about");
    ipc.handle("plugin:window|start_dragging", () => null);
    ipc.handle("plugin:opener|open_url", () => null);
    const remove = installDragRegions(document);
    render(<AboutWindow />);
    fireEvent.mouseDown(screen.getByRole("link"), { button: 0, detail: 1 });
    await flushPromises();
    expect(ipc.argsOf("plugin:window|start_dragging")).toHaveLength(0);
    fireEvent.mouseDown(document.querySelector(".about-window-drag-strip")!, { button: 0, detail: 1 });
    await flushPromises();
    expect(ipc.argsOf("plugin:window|start_dragging")).toHaveLength(1);
    remove();
  });
});

describe("editor loaders", () => {
  it("starts one load however often it is asked, and keeps a failed one", async () => {
    const load = vi.fn(() => Promise.reject("offline"));
    const memo = memoizeLoad(load);
    const first = memo();
    const second = memo();
    expect(first).toBe(second);
    await expect(first).rejects.toBe("offline");
    expect(memo()).toBe(first);
    expect(load).toHaveBeenCalledTimes(1);
  });

  it("hands out the same promises for the editor chunks", async () => {
    expect(loadEditorWorkspace()).toBe(loadEditorWorkspace());
    expect(preloadMarkdownEditor()).toBe(preloadMarkdownEditor());
    await expect(loadEditorWorkspace()).resolves.toBeUndefined();
    // The editor's code is no longer part of the workspace load: wait for it too, so its import
    // never outlives the test.
    await expect(preloadMarkdownEditor()).resolves.toBeDefined();
    // The real chunks (editor, languages, renderer) take a while to import on a busy machine.
  }, 30_000);
});
