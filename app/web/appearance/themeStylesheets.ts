// The two theme style elements of every page and the stylesheets written into them.
//
// Built here so far: the colours and typography stylesheets from the settings, the style
// elements and the appearance signature. Still to come with the theme-profile work: the sync
// with the active profile's files on disk (reading them back, writing the generated profile,
// reloading on change). Until then those functions resolve without touching the host; the
// settings store already calls them at the points where they belong.

import type { AppSettings } from "../settings/appSettings";
import { resolveThemeWithOverrides, type ResolvedTheme, type ThemePalette } from "./themeModel";
import { buildTypographyCss } from "./typography";

export { buildTypographyCss } from "./typography";

export const THEME_COLORS_STYLE_ID = "orvex-theme-colors";
export const THEME_TYPOGRAPHY_STYLE_ID = "orvex-theme-typography";

const COLORS_PREAMBLE = [
  "/*",
  " * Orvex color theme \u2014 raw palette variables for light (:root) and dark (html.dark).",
  " * Lives under ~/.orvex/themes/generated/ when using the generated disk profile. Theme settings from the app overwrite that profile\u2019s files.",
  " * Edit freely; invalid CSS may break UI colors until you reset from Settings.",
  " */",
  "",
  "",
].join("\n");

const COLOR_PROPERTIES: ReadonlyArray<[string, keyof ThemePalette]> = [
  ["--background", "background"],
  ["--surface", "surface"],
  ["--surface-float", "surfaceFloat"],
  ["--foreground", "foreground"],
  ["--muted", "muted"],
  ["--border", "border"],
  ["--border-strong", "borderStrong"],
  ["--accent", "accent"],
  ["--selection", "selection"],
  ["--danger", "danger"],
  ["--warn", "warn"],
  ["--success", "success"],
  ["--link-existing", "linkExisting"],
  ["--link-missing", "linkMissing"],
  ["--text-accent", "textAccent"],
  ["--text-accent-hover", "textAccentHover"],
  ["--text-selection", "textSelection"],
  ["--text-on-accent", "textOnAccent"],
  ["--orvex-focus-ring", "focusRing"],
  ["--orvex-border-subtle", "borderSubtle"],
  ["--orvex-editor-active-line-bg", "editorActiveLineBg"],
  ["--tt-color-text-gray", "ttGray"],
  ["--tt-color-text-brown", "ttBrown"],
  ["--tt-color-text-orange", "ttOrange"],
  ["--tt-color-text-yellow", "ttYellow"],
  ["--tt-color-text-green", "ttGreen"],
  ["--tt-color-text-blue", "ttBlue"],
  ["--tt-color-text-purple", "ttPurple"],
  ["--tt-color-text-pink", "ttPink"],
  ["--tt-color-text-red", "ttRed"],
  ["--tt-color-highlight-red", "highlightRed"],
  ["--tt-color-highlight-orange", "highlightOrange"],
  ["--tt-color-highlight-yellow", "highlightYellow"],
  ["--tt-color-highlight-green", "highlightGreen"],
  ["--tt-color-highlight-blue", "highlightBlue"],
  ["--tt-color-highlight-purple", "highlightPurple"],
  ["--tt-color-highlight-brown", "highlightBrown"],
  ["--tt-color-highlight-pink", "highlightPink"],
];

function colorLines(theme: ResolvedTheme): string {
  const lines = COLOR_PROPERTIES.map(([property, role]) => `  ${property}: ${theme.colors[role]};`);
  lines.push(`  --sidebar-surface: ${theme.chrome.sidebarSurface};`);
  lines.push(`  --sidebar-backdrop-filter: ${theme.chrome.sidebarBackdropFilter};`);
  return lines.join("\n");
}

/** The colours stylesheet: the light palette on :root, the dark one on html.dark. */
export function buildThemeColorsCss(light: ResolvedTheme, dark: ResolvedTheme): string {
  return `${COLORS_PREAMBLE}:root {\n${colorLines(light)}\n}\n\nhtml.dark,\n.dark {\n${colorLines(dark)}\n}\n`;
}

export function buildThemeStylesheets(settings: AppSettings): { colorsCss: string; typographyCss: string } {
  return {
    colorsCss: buildThemeColorsCss(
      resolveThemeWithOverrides(settings.lightTheme, settings.lightThemeOverrides),
      resolveThemeWithOverrides(settings.darkTheme, settings.darkThemeOverrides),
    ),
    typographyCss: buildTypographyCss(settings),
  };
}

function setStyleText(id: string, text: string): void {
  let element = document.getElementById(id);
  if (!(element instanceof HTMLStyleElement)) {
    element = document.createElement("style");
    element.id = id;
    document.head.appendChild(element);
  }
  element.textContent = text;
}

export function setThemeColorsCss(text: string): void {
  setStyleText(THEME_COLORS_STYLE_ID, text);
}

export function setThemeTypographyCss(text: string): void {
  setStyleText(THEME_TYPOGRAPHY_STYLE_ID, text);
}

/** The settings the generated stylesheets depend on. */
export const STYLESHEET_SETTING_KEYS = [
  "appearance",
  "lightTheme",
  "darkTheme",
  "lightThemeOverrides",
  "darkThemeOverrides",
  "textFont",
  "codeFont",
  "typographyTheme",
  "fontSize",
  "diskThemeProfile",
] as const satisfies ReadonlyArray<keyof AppSettings>;

/** Changes exactly when an appearance setting that the stylesheets depend on changes. */
export function appearanceSignature(settings: AppSettings): string {
  const picked: Record<string, unknown> = {};
  for (const key of STYLESHEET_SETTING_KEYS) picked[key] = settings[key];
  return JSON.stringify(picked);
}

// Sync with the active theme profile's files on disk (comes with the theme-profile work).
export async function syncThemeStylesheets(_settings: AppSettings): Promise<void> {}
export async function writeGeneratedThemeFiles(_settings: AppSettings): Promise<void> {}
export async function reloadThemeStylesheets(): Promise<void> {}
