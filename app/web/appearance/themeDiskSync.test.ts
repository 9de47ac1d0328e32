import { beforeEach, describe, expect, it } from "vitest";
import { DEFAULT_APP_SETTINGS, type AppSettings } from "../lib/appSettings";
import { flushPromises, installFakeIpc, type FakeIpc } from "../test/fakeIpc";
import {
  applyStylesheetsFromDisk,
  buildThemeStylesheets,
  reloadThemeStylesheets,
  syncThemeStylesheets,
  THEME_COLORS_STYLE_ID,
  THEME_TYPOGRAPHY_STYLE_ID,
  writeGeneratedThemeFiles,
} from "../lib/theme/themeStylesheets";

const settings = (patch: Partial<AppSettings> = {}): AppSettings => ({ ...DEFAULT_APP_SETTINGS, ...patch });
const styleText = (id: string) => document.getElementById(id)?.textContent ?? null;
const FULL = ":root { --accent: #123456; }";

// A profile on disk as the host serves it: the two files, written by the write commands.
function fakeDisk(ipc: FakeIpc, files: { colors: string; typography: string }) {
  ipc.handle("theme_read_stylesheets", (args) => {
    const expand = (args.input as { expandThemeAssets?: boolean }).expandThemeAssets;
    const mark = (text: string) => (expand ? text.replace("url(a.png)", 'url("orvex-theme://localhost/a.png")') : text);
    return { colorsCss: mark(files.colors), typographyCss: mark(files.typography) };
  });
  ipc.handle("theme_write_generated_stylesheets", (args) => {
    files.colors = String(args.colorsCss);
    files.typography = String(args.typographyCss);
    return null;
  });
  return files;
}

let ipc: FakeIpc;
beforeEach(() => {
  document.head.innerHTML = "";
  ipc = installFakeIpc();
});

describe("the full sync with the active profile on disk", () => {
  it("rewrites an empty generated profile and shows what it reads back, url() expanded", async () => {
    const files = fakeDisk(ipc, { colors: "", typography: "" });
    const built = buildThemeStylesheets(settings());
    await syncThemeStylesheets(settings());
    expect(files).toEqual({ colors: built.colorsCss, typography: built.typographyCss });
    expect(styleText(THEME_COLORS_STYLE_ID)).toBe(built.colorsCss);
    expect(ipc.argsOf("theme_read_stylesheets").map((args) => args.input)).toEqual([
      { expandThemeAssets: true },
      { expandThemeAssets: true },
    ]);
  });

  it("treats a stylesheet under 12 characters as missing and rewrites both generated files", async () => {
    const files = fakeDisk(ipc, { colors: " /* 7ch */ ", typography: FULL });
    await syncThemeStylesheets(settings({ fontSize: 17 }));
    expect(files.typography).toContain("--font-text-size: 17px;");
    expect(files.colors).toContain("--background:");
  });

  it("shows present disk stylesheets without writing, with their references expanded", async () => {
    fakeDisk(ipc, { colors: `a { background: url(a.png); } ${FULL}`, typography: FULL });
    await syncThemeStylesheets(settings());
    expect(ipc.argsOf("theme_write_generated_stylesheets")).toEqual([]);
    expect(styleText(THEME_COLORS_STYLE_ID)).toBe(`a { background: url("orvex-theme://localhost/a.png"); } ${FULL}`);
  });

  it("leaves a user profile's files alone and shows the built stylesheets when one is empty", async () => {
    fakeDisk(ipc, { colors: FULL, typography: "" });
    await syncThemeStylesheets(settings({ diskThemeProfile: "mine" }));
    expect(ipc.argsOf("theme_write_generated_stylesheets")).toEqual([]);
    expect(styleText(THEME_TYPOGRAPHY_STYLE_ID)).toBe(buildThemeStylesheets(settings()).typographyCss);
    expect(styleText(THEME_COLORS_STYLE_ID)).toBe(buildThemeStylesheets(settings()).colorsCss);
  });

  it("rejects when the host fails, keeping the page's stylesheets", async () => {
    ipc.handle("theme_read_stylesheets", () => {
      throw "failed to create themes dir: Permission denied";
    });
    document.head.innerHTML = `<style id="${THEME_COLORS_STYLE_ID}">kept</style>`;
    await expect(syncThemeStylesheets(settings())).rejects.toBe("failed to create themes dir: Permission denied");
    expect(styleText(THEME_COLORS_STYLE_ID)).toBe("kept");
  });
});

describe("writing and reloading", () => {
  it("writes the generated files only while the generated profile is active", async () => {
    const files = fakeDisk(ipc, { colors: "", typography: "" });
    await writeGeneratedThemeFiles(settings({ diskThemeProfile: "mine" }));
    expect(files.colors).toBe("");
    await writeGeneratedThemeFiles(settings());
    expect(files.colors).toBe(buildThemeStylesheets(settings()).colorsCss);
    expect(styleText(THEME_COLORS_STYLE_ID)).toBeNull();  // nothing applied
  });

  it("a reload keeps the previous typography when that file was emptied", async () => {
    const files = fakeDisk(ipc, { colors: FULL, typography: "body{}" });
    await reloadThemeStylesheets();
    files.colors = ":root { --accent: #abcdef; }";
    files.typography = "   ";
    await reloadThemeStylesheets();
    expect(styleText(THEME_COLORS_STYLE_ID)).toBe(":root { --accent: #abcdef; }");
    expect(styleText(THEME_TYPOGRAPHY_STYLE_ID)).toBe("body{}");
  });

  it("applies the fallback when the disk holds too little", async () => {
    fakeDisk(ipc, { colors: FULL, typography: "x" });
    await applyStylesheetsFromDisk({ colorsCss: "fallback colours", typographyCss: "fallback type" });
    expect(styleText(THEME_TYPOGRAPHY_STYLE_ID)).toBe("fallback type");
    await flushPromises();
  });
});
