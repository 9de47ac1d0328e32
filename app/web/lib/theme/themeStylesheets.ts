// The two theme style elements of every page and the stylesheets written into them: built from
// the appearance settings, and kept in step with the active theme profile's files on disk (read
// back with their url() references expanded, the generated profile rewritten from the settings,
// reloaded when the files change). Host failures reject; callers decide what to show.

import type { AppSettings } from "../appSettings";
import { hostApi } from "../../shell/hostApi";
import { isInsideShell } from "../../shell/platform";
import { GENERATED_PROFILE, resolveThemeWithOverrides, type ResolvedTheme, type ThemePalette } from "./themeModel";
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

/** A stylesheet read from disk counts as present from this many characters (trimmed). */
export const MIN_STYLESHEET_LENGTH = 12;

export interface ThemeStylesheetTexts {
  colorsCss: string;
  typographyCss: string;
}

const isPresent = (text: unknown): text is string => typeof text === "string" && text.trim().length >= MIN_STYLESHEET_LENGTH;

function applyStylesheets({ colorsCss, typographyCss }: ThemeStylesheetTexts): void {
  setThemeColorsCss(colorsCss);
  setThemeTypographyCss(typographyCss);
}

const readExpanded = () => hostApi.theme.readStylesheets({ expandThemeAssets: true });

/** Shows the disk stylesheets when both are present, else the fallback (when given). */
export async function applyStylesheetsFromDisk(fallback?: ThemeStylesheetTexts): Promise<void> {
  const disk = await readExpanded();
  if (isPresent(disk?.colorsCss) && isPresent(disk?.typographyCss)) applyStylesheets(disk);
  else if (fallback) applyStylesheets(fallback);
}

/**
 * The full sync: the disk stylesheets when both are present; otherwise the generated profile is
 * rewritten from the settings and read back, and a user profile is left alone while the
 * stylesheets built from the settings are shown. Outside the desktop shell only the built ones show.
 */
export async function syncThemeStylesheets(settings: AppSettings): Promise<void> {
  const built = buildThemeStylesheets(settings);
  if (!isInsideShell()) {
    applyStylesheets(built);
    return;
  }
  const disk = await readExpanded();
  if (isPresent(disk?.colorsCss) && isPresent(disk?.typographyCss)) {
    applyStylesheets(disk);
    return;
  }
  if (settings.diskThemeProfile === GENERATED_PROFILE) {
    await hostApi.theme.writeGeneratedStylesheets(built.colorsCss, built.typographyCss);
    await applyStylesheetsFromDisk(built);
    return;
  }
  applyStylesheets(built);
}

/** Rewrites the generated profile's files from the settings (only while that profile is active). */
export async function writeGeneratedThemeFiles(settings: AppSettings): Promise<void> {
  if (settings.diskThemeProfile !== GENERATED_PROFILE || !isInsideShell()) return;
  const built = buildThemeStylesheets(settings);
  await hostApi.theme.writeGeneratedStylesheets(built.colorsCss, built.typographyCss);
}

/** Shows the disk stylesheets again; an empty file leaves its element as it was. */
export async function reloadThemeStylesheets(): Promise<void> {
  if (!isInsideShell()) return;
  const disk = await readExpanded();
  if (typeof disk?.colorsCss === "string" && disk.colorsCss.trim().length > 0) setThemeColorsCss(disk.colorsCss);
  if (typeof disk?.typographyCss === "string" && disk.typographyCss.trim().length > 0) setThemeTypographyCss(disk.typographyCss);
}
