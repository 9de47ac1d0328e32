import { describe, expect, it } from "vitest";
import { DEFAULT_APP_SETTINGS, type AppSettings } from "../appSettings";
import {
  appearanceSignature,
  buildThemeColorsCss,
  buildThemeStylesheets,
  setThemeColorsCss,
  setThemeTypographyCss,
} from "./themeStylesheets";
import { resolveThemeWithOverrides } from "./themeModel";
import { buildTypographyCss, codeFontLabel, codeFontStack, cssStringOf, textFontLabel, textFontStack } from "./typography";

const settings = (patch: Partial<AppSettings> = {}): AppSettings => ({ ...DEFAULT_APP_SETTINGS, ...patch });
const propertiesOf = (css: string) => [...css.matchAll(/^ {2}(--[a-z0-9-]+): (.*);$/gm)].map((m) => [m[1], m[2]]);

describe("colours stylesheet", () => {
  const css = buildThemeColorsCss(resolveThemeWithOverrides("orvex-light", null), resolveThemeWithOverrides("zinc-dark", null));

  it("starts with its preamble and holds 40 properties for each appearance", () => {
    expect(css.startsWith("/*\n * Orvex color theme \u2014 raw palette variables for light (:root) and dark (html.dark).\n")).toBe(true);
    expect(css).toContain(
      " * Lives under ~/.orvex/themes/generated/ when using the generated disk profile. Theme settings from the app overwrite that profile\u2019s files.\n",
    );
    expect(css).toContain(" */\n\n:root {\n  --background: #f7f2eb;\n");
    expect(css).toContain("\n}\n\nhtml.dark,\n.dark {\n  --background: #18181B;\n");
    expect(css.endsWith("  --sidebar-backdrop-filter: none;\n}\n")).toBe(true);
    const properties = propertiesOf(css);
    expect(properties).toHaveLength(80);
    expect(properties.slice(0, 40).map(([name]) => name)).toEqual(properties.slice(40).map(([name]) => name));
    expect(properties[2]).toEqual(["--surface-float", "#fdfaf6"]);
    expect(properties[18]).toEqual(["--orvex-focus-ring", "rgba(142, 96, 36, 0.350)"]);
  });

  it("puts both appearances in one stylesheet built from the settings", () => {
    const { colorsCss, typographyCss } = buildThemeStylesheets(settings({ lightTheme: "github-light", darkTheme: "nord" }));
    expect(colorsCss).toContain("--accent: #8e6024;");
    expect(colorsCss).toContain("--accent: #bbbbbc;");
    expect(typographyCss).toContain("--font-text-size: 15px;");
  });
});

describe("typography stylesheet", () => {
  it("holds 42 properties after its preamble, the size rounded", () => {
    const css = buildTypographyCss(settings({ fontSize: 15.5 }));
    expect(css.startsWith("/*\n * Orvex typography \u2014 interface, reading, code stacks, scale, and rhythm tokens.\n")).toBe(true);
    expect(css).toContain(" */\n\n:root {\n  --font-interface-theme: ");
    expect(css.endsWith("  --orvex-type-pad-y-end: 96px;\n}\n")).toBe(true);
    expect(propertiesOf(css)).toHaveLength(42);
    expect(css).toContain("  --font-text-size: 16px;\n");
    expect(buildTypographyCss(settings(), { includePreamble: false }).startsWith(":root {\n")).toBe(true);
  });

  it.each([
    [{ typographyTheme: "mono-accent", codeFont: "menlo" }, "--font-heading-theme", codeFontStack("menlo")],
    [{ typographyTheme: "serif-reading" }, "--font-heading-theme", '"Alegreya Sans", ui-sans-serif, -apple-system, BlinkMacSystemFont, "Segoe UI", sans-serif'],
    [{ typographyTheme: "system-default", textFont: "georgia" }, "--font-heading-theme", textFontStack("georgia")],
    [{ typographyTheme: "dense-compact" }, "--orvex-type-h1-weight", "680"],
    [{ typographyTheme: "bogus" }, "--line-height-normal", "1.6"],
    [{ typographyTheme: "serif-reading" }, "--file-line-width", "42rem"],
  ] as const)("%j gives %s = %s", (patch, property, value) => {
    const css = buildTypographyCss(settings(patch as Partial<AppSettings>));
    expect(Object.fromEntries(propertiesOf(css))[property]).toBe(value);
  });

  it.each([
    ["system-sans", textFontStack("system-sans"), "System Sans"],
    ["Inter", `"Inter", ${textFontStack("system-sans")}`, "Inter"],
    ['Evil"Font\\', `"Evil\\"Font\\\\", ${textFontStack("system-sans")}`, 'Evil"Font\\'],
    ["Line\nbreak; } body { color: red", `"Line\\a break; } body { color: red", ${textFontStack("system-sans")}`, "Line\nbreak; } body { color: red"],
    ["   ", textFontStack("system-sans"), "   "],
  ])("text font %j", (id, stack, label) => {
    expect(textFontStack(id)).toBe(stack);
    expect(textFontLabel(id)).toBe(label);
  });

  it("falls back to the default code stack and escapes NUL", () => {
    expect(codeFontStack(undefined)).toBe(codeFontStack("sf-mono"));
    expect(codeFontLabel("menlo")).toBe("Menlo");
    expect(cssStringOf("a\u0000b\u007f")).toBe('"a\uFFFDb\\7f "');
  });
});

describe("style elements and the signature", () => {
  it("keeps one style element per stylesheet and replaces its text", () => {
    setThemeColorsCss(":root{--a:1}");
    setThemeColorsCss(":root{--a:2}");
    setThemeTypographyCss(":root{--b:1}");
    expect(document.querySelectorAll("#orvex-theme-colors")).toHaveLength(1);
    expect(document.getElementById("orvex-theme-colors")!.textContent).toBe(":root{--a:2}");
    expect(document.getElementById("orvex-theme-typography")!.parentElement).toBe(document.head);
  });

  it("changes with the appearance keys only", () => {
    const signature = appearanceSignature(settings());
    expect(appearanceSignature(settings({ themeEditorMode: "advanced", gutter: true }))).toBe(signature);
    expect(appearanceSignature(settings({ fontSize: 16 }))).not.toBe(signature);
    expect(appearanceSignature(settings({ diskThemeProfile: "mine" }))).not.toBe(signature);
    expect(Object.keys(JSON.parse(signature))).toEqual([
      "appearance", "lightTheme", "darkTheme", "lightThemeOverrides", "darkThemeOverrides",
      "textFont", "codeFont", "typographyTheme", "fontSize", "diskThemeProfile",
    ]);
  });
});
