import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { AppSettingsProvider } from "../settings/AppSettingsProvider";
import { DEFAULT_APP_SETTINGS } from "../lib/appSettings";
import { flushPromises, installFakeIpc, type FakeIpc } from "../test/fakeIpc";
import SettingsWindow, { parseSettingsCategory, visibleCategories } from "./SettingsWindow";
import { settingsErrorText } from "./settingsLayout";
import { shouldCloseSettingsWindow, type CloseKeyEvent } from "./settingsWindowKeys";

const key = (init: Partial<CloseKeyEvent>): CloseKeyEvent => ({
  key: "",
  metaKey: false,
  ctrlKey: false,
  shiftKey: false,
  altKey: false,
  defaultPrevented: false,
  ...init,
});

describe("categories", () => {
  it.each([
    ["appearance", "appearance"],
    ["context-folders", "context-folders"],
    ["bridge", "bridge"],
    ["Appearance", null],
    [" appearance", null],
    [null, null],
  ])("parses %s", (value, expected) => {
    expect(parseSettingsCategory(value)).toBe(expected);
  });

  it("offers the bridge on macOS only", () => {
    expect(visibleCategories(false).map((category) => category.id)).toEqual(["appearance", "context-folders"]);
    expect(visibleCategories(true).map((category) => category.id)).toEqual(["appearance", "context-folders", "bridge"]);
  });
});

describe("close keys", () => {
  // key event -> whether the window closes (the second column: something inside took Escape)
  it.each([
    [{ key: "Escape" }, false, true],
    [{ key: "Escape", shiftKey: true, altKey: true }, false, true],
    [{ key: "Escape" }, true, false],
    [{ key: "Escape", defaultPrevented: true }, false, false],
    [{ key: ",", ctrlKey: true }, false, true],
    [{ key: "<", code: "Comma", ctrlKey: true }, false, true],
    [{ key: "W", metaKey: true }, true, true],
    [{ key: "w", ctrlKey: true, shiftKey: true }, false, false],
    [{ key: "w", ctrlKey: true, altKey: true }, false, false],
    [{ key: "w" }, false, false],
    [{ key: ",", metaKey: true, defaultPrevented: true }, false, true],
  ] as const)("%o (handled inside: %s) -> %s", (init, handledInside, closes) => {
    expect(shouldCloseSettingsWindow(key(init), handledInside)).toBe(closes);
  });

  it("settles error texts", () => {
    expect(settingsErrorText(new Error("boom"), "fallback")).toBe("boom");
    expect(settingsErrorText(" host said no ", "fallback")).toBe(" host said no ");
    expect(settingsErrorText("   ", "fallback")).toBe("fallback");
    expect(settingsErrorText({}, "fallback")).toBe("fallback");
  });
});

function renderWindow(ipc: FakeIpc, search = "?settingsWindow=1") {
  window.history.replaceState(null, "", `/index.html${search}`);
  ipc.handle("settings_get", () => ({ settings: DEFAULT_APP_SETTINGS }));
  ipc.handle("theme_read_stylesheets", () => ({ colorsCss: "", typographyCss: "" }));
  ipc.handle("theme_write_generated_stylesheets", () => null);
  ipc.handle("theme_support_files", () => ({ colorsPath: "/h/.orvex/themes/generated/theme-colors.css", supportDir: "/h/.orvex/themes/generated", typographyPath: "/h/.orvex/themes/generated/theme-typography.css" }));
  ipc.handle("theme_list_profiles", () => ({ profiles: [{ displayName: "Generated", folder: "generated", id: "g", kind: "generated" }] }));
  ipc.handle("plugin:window|close", () => null);
  return render(
    <AppSettingsProvider>
      <SettingsWindow />
    </AppSettingsProvider>,
  );
}

describe("the settings window", () => {
  it("shows Appearance for an unknown or macOS-only category, and closes on Escape but not when a popup took it", async () => {
    const ipc = installFakeIpc("settings");
    ipc.handle("settings_list_system_fonts", () => {
      throw "no fonts today";
    });
    renderWindow(ipc, "?settingsWindow=1&category=bridge");
    await act(async () => flushPromises(20));
    expect(document.querySelector(".settings-content-title")?.textContent).toBe("Appearance");
    expect(screen.getAllByRole("button", { name: /Appearance|Context folders/ }).map((b) => b.textContent)).toEqual(["Appearance", "Context folders"]);
    expect(document.querySelector(".settings-nav-item-active")?.getAttribute("aria-current")).toBe("page");
    // A font list refused with a plain text leaves the built-ins and says so in the picker.
    await act(async () => {
      fireEvent.click(document.querySelector(".text-font-picker")!);
    });
    expect((await screen.findByText("Could not load installed fonts.", {}, { timeout: 10000 })).getAttribute("data-slot")).toBe("combobox-status");
    expect(screen.getByText("System Serif")).not.toBeNull();
    await act(async () => {
      fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" });
    });
    expect(ipc.argsOf("plugin:window|close")).toHaveLength(0);  // the popup took the Escape
    await act(async () => new Promise((resolve) => setTimeout(resolve, 50)));

    // A popup open in the page takes the Escape; the window stays.
    const popup = document.createElement("div");
    popup.setAttribute("role", "listbox");
    document.body.appendChild(popup);
    fireEvent.keyDown(window, { key: "Escape" });
    expect(ipc.argsOf("plugin:window|close")).toHaveLength(0);
    popup.remove();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(ipc.argsOf("plugin:window|close")).toHaveLength(1);
  }, 60000);

  it("opens the requested category and switches on a click", async () => {
    const ipc = installFakeIpc("settings");
    ipc.handle("settings_list_system_fonts", () => ({ fonts: [] }));
    ipc.handle("plugin:path|resolve_directory", () => "/home/me");
    renderWindow(ipc, "?settingsWindow=1&category=context-folders");
    await act(async () => flushPromises(20));
    expect(await screen.findByText("daily notes", {}, { timeout: 10000 })).not.toBeNull();
    expect(document.querySelector(".settings-content-lead")?.textContent).toContain("Folders included when you search");
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Appearance" }));
    });
    expect(document.querySelector(".settings-content-title")?.textContent).toBe("Appearance");
  }, 60000);
});
