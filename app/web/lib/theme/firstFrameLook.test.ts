import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { DEFAULT_APP_SETTINGS, TYPOGRAPHY_THEME_IDS, mergeAppSettings, type AppSettings } from "../appSettings";
import { activeThemeFor, normalizeAppSettings } from "./themeModel";
import { CODE_FONT_OPTIONS, TEXT_FONT_OPTIONS, buildTypographyCss } from "./typography";

// The host draws the opening note's first screen until the page has painted it. The table below
// is what the host's suite checks its drawing against too, so a change to the page's typography or
// colours that the host does not follow fails here or there instead of making the hand-over jump.

interface Typography {
  lineHeight: number;
  headingLineHeight: number;
  headingSizes: [number, number, number];
  measurePx: number;
  marginPx: number;
}

interface Look {
  remPx: number;
  defaults: { typographyTheme: string; textFont: string; codeFont: string; fontSize: number; fullWidth: boolean };
  typography: Record<string, Typography>;
  textFonts: Record<string, string>;
  codeFonts: Record<string, string>;
  fontNames: Array<{ setting: string; textFont: string; codeFont: string }>;
  fontSizes: Array<[number, number]>;
  themes: Array<{ name: string; settings: Record<string, unknown>; colours: Record<string, string> }>;
}

const look = JSON.parse(readFileSync(join(__dirname, "../../../../tests/fixtures/first-frame-look.json"), "utf8")) as Look;

// The settings the page's first render starts from, given the settings file the host reads: the
// boot payload over the defaults, normalised (initialAppSettings).
const pageSettings = (fromFile: Record<string, unknown>): AppSettings =>
  normalizeAppSettings(mergeAppSettings(DEFAULT_APP_SETTINGS, fromFile as Partial<AppSettings>));

// The custom properties of the page's typography stylesheet for those settings.
function typographyOf(fromFile: Record<string, unknown>): Map<string, string> {
  const css = buildTypographyCss(pageSettings(fromFile), { includePreamble: false });
  return new Map([...css.matchAll(/^\s*(--[\w-]+):\s*(.+);$/gm)].map(([, name, value]) => [name, value]));
}

// A length the page writes in px, rem or em (of `emPx`), in px.
function px(value: string | undefined, emPx = 0): number {
  const match = /^(-?[\d.]+)(px|rem|em)$/.exec(value ?? "");
  if (!match) throw new Error(`not a length: ${value}`);
  const unit = match[2] === "px" ? 1 : match[2] === "rem" ? look.remPx : emPx;
  return Number(match[1]) * unit;
}

describe("the look the host's first frame copies", () => {
  it("has a row for every typography preset the page offers", () => {
    expect(Object.keys(look.typography).sort()).toEqual([...TYPOGRAPHY_THEME_IDS].sort());
  });

  it.each(Object.entries(look.typography))("%s sets the sizes the host draws with", (id, expected) => {
    const vars = typographyOf({ typographyTheme: id });
    expect(Number(vars.get("--line-height-normal"))).toBe(expected.lineHeight);
    expect(Number(vars.get("--line-height-tight"))).toBe(expected.headingLineHeight);
    const headings = [1, 2, 3].map((level) => px(vars.get(`--orvex-type-h${level}-size`), 1));
    expect(headings).toEqual(expected.headingSizes);
    expect(px(vars.get("--file-line-width"))).toBe(expected.measurePx);
    expect(px(vars.get("--file-margins"))).toBe(expected.marginPx);
  });

  it("starts from the same defaults", () => {
    const { defaults } = look;
    expect(DEFAULT_APP_SETTINGS).toMatchObject(defaults);
    const vars = typographyOf({});
    expect(vars.get("--line-height-normal")).toBe(String(look.typography[defaults.typographyTheme].lineHeight));
    expect(vars.get("--font-text-theme")).toBe(look.textFonts[defaults.textFont]);
    expect(vars.get("--font-monospace-theme")).toBe(look.codeFonts[defaults.codeFont]);
    expect(px(vars.get("--font-text-size"))).toBe(defaults.fontSize);
  });

  it("writes the built-in font choices as the same stacks", () => {
    expect(TEXT_FONT_OPTIONS.map((option) => option.value).sort()).toEqual(Object.keys(look.textFonts).sort());
    expect(CODE_FONT_OPTIONS.map((option) => option.value).sort()).toEqual(Object.keys(look.codeFonts).sort());
    for (const [id, stack] of Object.entries(look.textFonts)) expect(typographyOf({ textFont: id }).get("--font-text-theme")).toBe(stack);
    for (const [id, stack] of Object.entries(look.codeFonts)) expect(typographyOf({ codeFont: id }).get("--font-monospace-theme")).toBe(stack);
  });

  it.each(look.fontNames)("puts a family named $setting in front of the default stack", ({ setting, textFont, codeFont }) => {
    const vars = typographyOf({ textFont: setting, codeFont: setting });
    expect(vars.get("--font-text-theme")).toBe(textFont);
    expect(vars.get("--font-monospace-theme")).toBe(codeFont);
  });

  it.each(look.fontSizes)("draws a font size of %s at %s px", (setting, drawn) => {
    expect(px(typographyOf({ fontSize: setting }).get("--font-text-size"))).toBe(drawn);
  });

  it.each(look.themes)("mixes the colours of $name", ({ settings, colours }) => {
    const page = pageSettings(settings);
    const theme = activeThemeFor(page, page.appearance === "dark");
    const c = theme.colors;
    const mixed = {
      background: c.background,
      foreground: c.foreground,
      surface: c.surface,
      border: c.border,
      borderSubtle: c.borderSubtle,
      muted: c.muted,
      link: c.linkExisting,
    };
    expect(Object.fromEntries(Object.entries(mixed).map(([role, value]) => [role, value.toLowerCase()]))).toEqual(colours);
  });
});
