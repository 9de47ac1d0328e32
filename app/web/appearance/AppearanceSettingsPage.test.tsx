import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { DEFAULT_APP_SETTINGS, type AppSettings } from "../lib/appSettings";
import { appearanceSettingsOf } from "../settings/store";
import { flushPromises, installFakeIpc, type FakeIpc } from "../test/fakeIpc";
import { AppearanceSettingsPage } from "./AppearanceSettingsPage";

// jsdom has no layout; CodeMirror measures text ranges.
if (typeof Range.prototype.getClientRects !== "function") {
  Range.prototype.getClientRects = () => ({ length: 0, item: () => null, [Symbol.iterator]: [][Symbol.iterator] }) as unknown as DOMRectList;
  Range.prototype.getBoundingClientRect = () => new DOMRect();
}

const PROFILES = [
  { displayName: "Generated", folder: "generated", id: "g", kind: "generated" },
  { displayName: "Dusk", folder: "dusk", id: "d", kind: "user" },
];

function setup(
  patch: Partial<AppSettings>,
  { listProfiles, before }: { listProfiles?: () => unknown; before?: (ipc: FakeIpc) => void } = {},
) {
  const ipc = installFakeIpc("settings");
  before?.(ipc);
  ipc.handle("theme_support_files", () => ({ colorsPath: "/h/t/theme-colors.css", supportDir: "/h/t", typographyPath: "/h/t/theme-typography.css" }));
  ipc.handle("theme_list_profiles", listProfiles ?? (() => ({ profiles: PROFILES })));
  const onUpdate = vi.fn();
  const settings = appearanceSettingsOf({ ...DEFAULT_APP_SETTINGS, ...patch });
  const view = render(<AppearanceSettingsPage settings={settings} onUpdate={onUpdate} systemFonts={[]} loadingSystemFonts={false} systemFontsError={null} />);
  return { ipc, onUpdate, view };
}

const actions = () => [...document.querySelectorAll(".settings-quiet-actions button")].map((button) => button.textContent);
const notice = () => document.querySelector(".theme-source-notice")?.textContent ?? null;
const settle = () => act(async () => flushPromises(20));

describe("theme source", () => {
  it.each([
    [{}, null, ["new folder", "save appearance"]],
    [{ diskThemeProfile: "dusk" }, "Custom theme: DuskCustomize and Typography below only affect App settings. Edit this theme in Source Code, or switch theme source back.", ["new folder"]],
    [
      { diskThemeProfile: "gone" },
      "Theme source unavailable\u201cgone\u201d isn't on disk. Reset to App settings or pick another folder below.",
      ["new folder", "reset to app settings"],
    ],
  ])("%o shows its notice and actions", async (patch, expectedNotice, expectedActions) => {
    setup(patch);
    await settle();
    expect(notice()).toBe(expectedNotice);
    expect(actions()).toEqual(expectedActions);
  }, 60000);

  it("counts every profile as missing until the list arrives, and resets to the generated profile", async () => {
    let answer: (value: unknown) => void = () => {};
    const { onUpdate } = setup({ diskThemeProfile: "gone" }, { listProfiles: () => new Promise((resolve) => (answer = resolve)) });
    await settle();
    expect(notice()).toContain("Theme source unavailable");
    await act(async () => {
      answer({ profiles: PROFILES });
      await flushPromises(20);
    });
    fireEvent.click(screen.getByText("reset to app settings"));
    expect(onUpdate).toHaveBeenCalledWith({ diskThemeProfile: "generated" });
  }, 60000);

  it("the generated profile shows no notice once the list arrives", async () => {
    let answer: (value: unknown) => void = () => {};
    setup({}, { listProfiles: () => new Promise((resolve) => (answer = resolve)) });
    await settle();
    expect(notice()).toContain("Theme source unavailable");
    await act(async () => {
      answer({ profiles: PROFILES });
      await flushPromises(20);
    });
    expect(notice()).toBeNull();
  }, 60000);
});

async function openDialog(ipc: FakeIpc, action: string) {
  await settle();
  await act(async () => {
    fireEvent.click(screen.getByText(action));
  });
  const field = await screen.findByPlaceholderText("My theme", {}, { timeout: 10000 });
  return { field, ipc };
}

describe("creating theme folders", () => {
  it("asks for a name, shows the host's error, and selects the new folder", async () => {
    const { ipc, onUpdate } = setup({});
    ipc.handle("theme_create_user_profile", (args) => {
      if (args.displayName === "!!!") throw "invalid theme folder name";
      return { displayName: args.displayName, folder: "sunny", id: "u", kind: "user" };
    });
    const { field } = await openDialog(ipc, "new folder");
    expect(screen.getByText("Create theme folder")).not.toBeNull();
    fireEvent.change(field, { target: { value: "   " } });
    await act(async () => fireEvent.keyDown(field, { key: "Enter" }));
    expect(screen.getByRole("alert").textContent).toBe("Enter a name.");
    fireEvent.change(field, { target: { value: "!!!" } });
    await act(async () => {
      fireEvent.click(screen.getByText("Create"));
      await flushPromises(20);
    });
    expect(screen.getByRole("alert").textContent).toBe("invalid theme folder name");
    fireEvent.change(field, { target: { value: " Sunny " } });
    await act(async () => {
      fireEvent.click(screen.getByText("Create"));
      await flushPromises(20);
    });
    expect(ipc.argsOf("theme_create_user_profile").at(-1)).toEqual({ displayName: "Sunny" });
    expect(onUpdate).toHaveBeenCalledWith({ diskThemeProfile: "sunny" });
    expect(ipc.argsOf("theme_list_profiles").length).toBeGreaterThanOrEqual(2);
  }, 60000);

  it("saving the appearance as a pack writes the generated files first", async () => {
    const { ipc } = setup({ fontSize: 19 });
    const order: string[] = [];
    ipc.handle("theme_write_generated_stylesheets", (args) => {
      order.push(`write ${String(args.typographyCss).includes("--font-text-size: 19px;")}`);
      return null;
    });
    ipc.handle("theme_create_user_profile", () => {
      order.push("create");
      return { displayName: "Pack", folder: "pack", id: "p", kind: "user" };
    });
    const { field } = await openDialog(ipc, "save appearance");
    expect(screen.getByText("Save current appearance as new pack")).not.toBeNull();
    fireEvent.change(field, { target: { value: "Pack" } });
    await act(async () => {
      fireEvent.click(screen.getByText("Save pack"));
      await flushPromises(20);
    });
    expect(order).toEqual(["write true", "create"]);
  }, 60000);
});

describe("editing mode", () => {
  it("Source Code shows the CSS editor with the raw files and saves both", async () => {
    const written: unknown[] = [];
    const reads: unknown[] = [];
    setup(
      { themeEditorMode: "advanced" },
      {
        before: (ipc) => {
          ipc.handle("theme_read_stylesheets", (args) => {
            reads.push(args.input);
            return { colorsCss: ":root { --accent: #111111; }", typographyCss: ":root {}" };
          });
          ipc.handle("theme_write_stylesheets", (args) => {
            written.push(args);
            return null;
          });
        },
      },
    );
    await settle();
    await screen.findByText("Save", {}, { timeout: 10000 });
    await act(async () => flushPromises(20));
    expect(document.querySelector(".cm-content")?.textContent).toContain("--accent: #111111;");
    expect(document.querySelector(".appearance-mode-card")).not.toBeNull();
    expect(screen.queryByText("Customize")).toBeNull();
    await act(async () => {
      fireEvent.click(screen.getByText("Save"));
      await flushPromises(20);
    });
    expect(written).toEqual([{ colorsCss: ":root { --accent: #111111; }", typographyCss: ":root {}" }]);
    expect(screen.getByText("Saved")).not.toBeNull();
    // The editor reads the raw files; the reload after saving reads them expanded.
    expect(reads).toEqual([{ expandThemeAssets: false }, { expandThemeAssets: true }]);
  }, 60000);
});
