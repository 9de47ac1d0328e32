import { describe, expect, it } from "vitest";
import { DEFAULT_APP_SETTINGS, THEME_IDS, type AppSettings } from "../appSettings";
import { contrastRatio, mixColors, normalizeHexColor, parseHexColor, shiftHsl, withAlpha } from "./colorMath";
import {
  BUILT_IN_THEMES,
  DARK_THEMES,
  LIGHT_THEMES,
  activeThemeFor,
  applyThemeClass,
  deriveThemePalette,
  normalizeAppSettings,
  normalizeDiskThemeProfile,
  normalizeFontId,
  normalizeThemeOverrides,
  profileDisplayName,
  resolveThemeWithOverrides,
  sortProfilesForDisplay,
  stockThemeBase,
  themeOverrideDefaults,
  themeSelectionPatch,
} from "./themeModel";

const stock = (id: string) => resolveThemeWithOverrides(id, undefined);

describe("colour math", () => {
  it.each([
    ["#ABC", "#aabbcc"],
    [" #A1B2C3 ", "#a1b2c3"],
    ["abc", null],
    ["#12345", null],
    [123, null],
    ["#ggg", null],
    ["#1234567", null],
  ])("normalizeHexColor(%j) = %j", (input, expected) => {
    expect(normalizeHexColor(input)).toBe(expected);
  });

  it.each([
    ["#000000", "#ffffff", 0.5, "#808080"],
    ["#ffffff", "#000000", 1, "#ffffff"],
    ["#ffffff", "#000000", 7, "#ffffff"],
    ["#ffffff", "#000000", -1, "#000000"],
    ["red", "#000000", 0.5, "red"],
    ["#000000", "blue", 0.5, "#000000"],
  ])("mixColors(%s, %s, %s) = %s", (a, b, weight, expected) => {
    expect(mixColors(a, b, weight)).toBe(expected);
  });

  it.each([
    ["#8e6024", 0.35, "rgba(142, 96, 36, 0.350)"],
    ["#8e6024", 2, "rgba(142, 96, 36, 1.000)"],
    ["#8e6024", -1, "rgba(142, 96, 36, 0.000)"],
    ["nope", 0.5, "nope"],
  ])("withAlpha(%s, %s) = %s", (colour, alpha, expected) => {
    expect(withAlpha(colour, alpha)).toBe(expected);
  });

  it("measures WCAG contrast and shifts in HSL", () => {
    expect(contrastRatio("#000000", "#ffffff")).toBeCloseTo(21, 5);
    expect(contrastRatio("#777777", "#777777")).toBe(1);
    expect(contrastRatio("oops", "oops")).toBe(1);
    expect(shiftHsl("#ff0000", 120, 1, 0)).toBe("#00ff00");
    expect(shiftHsl("#ff0000", -120, 1, 0)).toBe("#0000ff");
    expect(shiftHsl("#808080", 90, 2, 0.5)).toBe("#ffffff");
    expect(shiftHsl("nope", 10, 1, 0)).toBe("nope");
    expect(parseHexColor(" #fff ")).toEqual({ r: 255, g: 255, b: 255 });
  });
});

describe("catalogue and stock palettes", () => {
  it("lists 8 light and 11 dark themes, the same ids as the settings whitelist", () => {
    expect(LIGHT_THEMES).toHaveLength(8);
    expect(DARK_THEMES).toHaveLength(11);
    expect([...LIGHT_THEMES, ...DARK_THEMES].map((theme) => theme.id).sort()).toEqual([...THEME_IDS].sort());
    expect(BUILT_IN_THEMES.map((theme) => theme.id)).toEqual([
      "orvex-light", "sunny-light", "orvex-dark", "zinc-light", "zinc-dark", "tokyo-night", "tokyo-night-storm",
      "tokyo-night-light", "catppuccin-mocha", "catppuccin-latte", "nord", "nord-light", "dracula", "github-light",
      "github-dark", "solarized-light", "solarized-dark", "one-dark", "blueprint",
    ]);
    for (const theme of [...LIGHT_THEMES, ...DARK_THEMES]) expect(Object.keys(theme.colors)).toHaveLength(38);
  });

  it.each([
    ["orvex-light", "surface", "#f2ece5"],
    ["orvex-light", "surfaceFloat", "#fdfaf6"],
    ["orvex-light", "muted", "#6f6761"],
    ["orvex-light", "border", "#d4cec7"],
    ["orvex-light", "selection", "#e0d2bf"],
    ["orvex-light", "linkMissing", "#a79133"],
    ["orvex-light", "textSelection", "#decfbb"],
    ["orvex-light", "textOnAccent", "#f8fafc"],
    ["orvex-light", "focusRing", "rgba(142, 96, 36, 0.350)"],
    ["orvex-dark", "surface", "#262320"],
    ["orvex-dark", "surfaceFloat", "#35322f"],
    ["orvex-dark", "border", "#45413f"],
    ["orvex-dark", "textSelection", "#594933"],
    ["orvex-dark", "textOnAccent", "#0d1117"],
    ["zinc-light", "accent", "#828283"],
    ["zinc-light", "background", "#FFFFFF"],
    ["zinc-dark", "accent", "#bbbbbc"],
    ["zinc-dark", "foreground", "#FAFAFA"],
    ["solarized-light", "textSelection", "#ffffff"],
    ["blueprint", "surfaceFloat", "#1a3755"],
    ["sunny-light", "surfaceFloat", "#fffdf8"],
    ["sunny-light", "selection", mixColors("#b8572a", "#faf6ef", 0.82)],
    ["sunny-light", "linkExisting", mixColors("#b8572a", "#2c241c", 0.28)],
  ] as const)("stock %s %s = %s", (id, role, value) => {
    expect(stock(id).colors[role]).toBe(value);
  });

  it("moves borders and surfaces with the contrast setting", () => {
    const base = stockThemeBase("orvex-light");
    expect(deriveThemePalette(base, "light", 0).border).toBe("#f7f2eb");
    expect(deriveThemePalette(base, "light", 100).border).toBe("#b1aaa4");
    expect(deriveThemePalette(base, "light", 100).surface).toBe("#f6f1ea");
    expect(deriveThemePalette(base, "light", 500)).toEqual(deriveThemePalette(base, "light", 100));
  });

  it("names the missing id when a theme has no base", () => {
    expect(() => stockThemeBase("neon")).toThrow('Missing mermaid theme base for "neon"');
  });
});

describe("overrides and the active theme", () => {
  it.each([
    [{ contrast: 49.5 }, 50],
    [{ contrast: 150 }, 100],
    [{ contrast: -3 }, 0],
    [{ contrast: "70" }, 50],
    [null, 50],
  ])("normalizes contrast of %j to %s", (value, contrast) => {
    expect(normalizeThemeOverrides("nord", value).contrast).toBe(contrast);
  });

  it("fills each field separately from the theme's defaults", () => {
    expect(normalizeThemeOverrides("nord", { accent: "#ABC", background: "red", translucentSidebar: "yes" })).toEqual({
      accent: "#aabbcc",
      background: "#2e3440",
      foreground: "#d8dee9",
      contrast: 50,
      translucentSidebar: false,
    });
    expect(themeOverrideDefaults("zinc-light")).toEqual({
      accent: "#828283", background: "#FFFFFF", foreground: "#27272A", contrast: 50, translucentSidebar: false,
    });
  });

  it("keeps the stock theme for defaults in another letter case, and derives for any difference", () => {
    const upper = { accent: "#8E6024", background: "#F7F2EB", foreground: "#1C120D", contrast: 50, translucentSidebar: false };
    expect(resolveThemeWithOverrides("orvex-light", upper).colors.surfaceFloat).toBe("#fdfaf6");
    const translucent = resolveThemeWithOverrides("orvex-light", { ...upper, translucentSidebar: true });
    expect(translucent.colors.surfaceFloat).toBe(mixColors("#f7f2eb", "#1c120d", 0.94));
    expect(translucent.chrome.sidebarBackdropFilter).toBe("saturate(1.16) blur(18px)");
    expect(translucent.chrome.sidebarSurface).toMatch(/^rgba\(.*, 0\.600\)$/);
    expect(stock("orvex-light").chrome.sidebarBackdropFilter).toBe("none");
  });

  it.each([
    ["auto", true, "nord"],
    ["auto", false, "github-light"],
    ["light", true, "github-light"],
    ["dark", false, "nord"],
  ] as const)("appearance %s with system dark %s uses %s", (appearance, prefersDark, id) => {
    const settings: AppSettings = {
      ...DEFAULT_APP_SETTINGS,
      appearance,
      lightTheme: "github-light",
      darkTheme: "nord",
      lightThemeOverrides: themeOverrideDefaults("github-light"),
      darkThemeOverrides: { ...themeOverrideDefaults("nord"), accent: "#ff0000" },
    };
    const theme = activeThemeFor(settings, prefersDark);
    expect(theme.id).toBe(id);
    expect(theme.colors.accent).toBe(id === "nord" ? "#ff0000" : "#0969da");
  });

  it("builds theme selection patches and applies the theme class", () => {
    expect(themeSelectionPatch("dark", "dracula", { syncAppearance: true })).toEqual({
      darkTheme: "dracula",
      darkThemeOverrides: themeOverrideDefaults("dracula"),
      appearance: "dark",
    });
    expect(themeSelectionPatch("light", "nord-light")).not.toHaveProperty("appearance");
    applyThemeClass(stock("dracula"));
    expect(document.documentElement.dataset.theme).toBe("dracula");
    expect(document.documentElement.classList.contains("dark")).toBe(true);
    applyThemeClass(stock("nord-light"));
    expect(document.documentElement.classList.contains("dark")).toBe(false);
  });
});

describe("settings normalisers", () => {
  it("resets theme ids of the wrong kind and normalises the theme keys only", () => {
    const input = {
      ...DEFAULT_APP_SETTINGS,
      lightTheme: "nord",
      darkTheme: "ZINC-DARK",
      themeEditorMode: "Advanced",
      typographyTheme: "fancy",
      textFont: " jetbrains-mono ",
      codeFont: "",
      diskThemeProfile: " default ",
      fontSize: 99,
      lightThemeOverrides: { accent: "#FFF" },
    } as unknown as AppSettings;
    const out = normalizeAppSettings(input);
    expect(out).toMatchObject({
      lightTheme: "orvex-light",
      darkTheme: "zinc-dark",
      themeEditorMode: "ui",
      typographyTheme: "system-default",
      textFont: "sf-mono",
      codeFont: "sf-mono",
      diskThemeProfile: "generated",
      fontSize: 99,
    });
    expect(out.lightThemeOverrides).toEqual({ ...themeOverrideDefaults("orvex-light"), accent: "#ffffff" });
  });

  it.each([
    ["Inter", "Inter"],
    [" Iosevka Term ", "Iosevka Term"],
    ["x".repeat(160), "x".repeat(160)],
    ["x".repeat(161), "fallback"],
    ["   ", "fallback"],
    [42, "fallback"],
  ])("normalizeFontId(%j)", (value, expected) => {
    expect(normalizeFontId(value, "fallback")).toBe(expected);
  });

  it.each([
    [" default ", "generated"],
    ["generated", "generated"],
    ["my_theme-2", "my_theme-2"],
    ["-x", "generated"],
    ["a".repeat(63), "a".repeat(63)],
    ["a".repeat(64), "generated"],
    ["has space", "generated"],
    ["café", "generated"],
    [undefined, "generated"],
  ])("normalizeDiskThemeProfile(%j) = %s", (value, expected) => {
    expect(normalizeDiskThemeProfile(value)).toBe(expected);
  });

  it("names and sorts profiles for display", () => {
    const profiles = [
      { folder: "b", displayName: "beta", id: "1", kind: "user" },
      { folder: "a", displayName: "Alpha", id: "2", kind: "user" },
      { folder: "c", displayName: "Beta", id: "3", kind: "user" },
      { folder: "generated", displayName: "Zzz", id: "4", kind: "generated" },
    ];
    expect(sortProfilesForDisplay(profiles).map((p) => p.folder)).toEqual(["generated", "a", "b", "c"]);
    expect(profileDisplayName("generated", profiles)).toBe("App settings");
    expect(profileDisplayName("a", profiles)).toBe("Alpha");
    expect(profileDisplayName("gone", profiles)).toBe("gone");
  });
});
