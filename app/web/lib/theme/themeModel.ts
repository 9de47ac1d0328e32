// The built-in colour themes, the palette derived from three base colours and a contrast
// setting, per-appearance overrides, the choice of the active theme and the normaliser of the
// theme-related settings. Pure computation, no I/O.

import {
  achievableContrast,
  clamp01,
  contrastRatio,
  ensureContrast,
  mixColors,
  normalizeHexColor,
  relativeLuminance,
  shiftHsl,
  withAlpha,
} from "./colorMath";
import {
  DEFAULT_APP_SETTINGS,
  TYPOGRAPHY_THEME_IDS,
  type AppSettings,
  type ThemeOverrides,
  type TypographyThemeId,
} from "../appSettings";

export type ThemeType = "light" | "dark";

export interface ThemeRecord {
  id: string;
  name: string;
  type: ThemeType;
}

export interface ThemeBase {
  background: string;
  foreground: string;
  accent?: string;
}

export interface ThemePalette {
  background: string;
  surface: string;
  surfaceFloat: string;
  foreground: string;
  muted: string;
  border: string;
  borderStrong: string;
  accent: string;
  selection: string;
  danger: string;
  warn: string;
  success: string;
  linkExisting: string;
  linkMissing: string;
  textAccent: string;
  textAccentHover: string;
  textSelection: string;
  textOnAccent: string;
  focusRing: string;
  borderSubtle: string;
  editorActiveLineBg: string;
  ttGray: string;
  ttBrown: string;
  ttOrange: string;
  ttYellow: string;
  ttGreen: string;
  ttBlue: string;
  ttPurple: string;
  ttPink: string;
  ttRed: string;
  highlightRed: string;
  highlightOrange: string;
  highlightYellow: string;
  highlightGreen: string;
  highlightBlue: string;
  highlightPurple: string;
  highlightBrown: string;
  highlightPink: string;
}

export interface ThemeChrome {
  sidebarSurface: string;
  sidebarBackdropFilter: string;
}

export interface ResolvedTheme extends ThemeRecord {
  colors: ThemePalette;
  chrome: ThemeChrome;
}

export interface ThemeProfileEntry {
  displayName: string;
  folder: string;
  id: string;
  kind: string;
}

export const GENERATED_PROFILE = "generated";
export const GENERATED_PROFILE_LABEL = "App settings";

interface CatalogueEntry extends ThemeRecord {
  base: ThemeBase;
  adjust?: (colors: ThemePalette, base: Required<ThemeBase>) => Partial<ThemePalette>;
}

// Catalogue order is the order of every theme list the user sees. The zinc rows keep their base
// colours in upper case, as written, so their stock palettes carry upper-case values.
const CATALOGUE: readonly CatalogueEntry[] = [
  {
    id: "orvex-light", name: "Orvex Light", type: "light",
    base: { background: "#f7f2eb", foreground: "#1c120d", accent: "#8e6024" },
    adjust: () => ({ surfaceFloat: "#fdfaf6" }),
  },
  {
    id: "sunny-light", name: "Sunny Light", type: "light",
    base: { background: "#faf6ef", foreground: "#2c241c", accent: "#b8572a" },
    adjust: (_colors, base) => ({
      surfaceFloat: "#fffdf8",
      selection: mixColors(base.accent, base.background, 0.82),
      linkExisting: mixColors(base.accent, base.foreground, 0.28),
    }),
  },
  { id: "orvex-dark", name: "Orvex Dark", type: "dark", base: { background: "#14110f", foreground: "#f3ede7", accent: "#e0b779" } },
  { id: "zinc-light", name: "Zinc Light", type: "light", base: { background: "#FFFFFF", foreground: "#27272A" } },
  { id: "zinc-dark", name: "Zinc Dark", type: "dark", base: { background: "#18181B", foreground: "#FAFAFA" } },
  { id: "tokyo-night", name: "Tokyo Night", type: "dark", base: { background: "#1a1b26", foreground: "#a9b1d6", accent: "#7aa2f7" } },
  { id: "tokyo-night-storm", name: "Tokyo Night Storm", type: "dark", base: { background: "#24283b", foreground: "#a9b1d6", accent: "#7aa2f7" } },
  { id: "tokyo-night-light", name: "Tokyo Night Light", type: "light", base: { background: "#d5d6db", foreground: "#343b58", accent: "#34548a" } },
  { id: "catppuccin-mocha", name: "Catppuccin Mocha", type: "dark", base: { background: "#1e1e2e", foreground: "#cdd6f4", accent: "#cba6f7" } },
  { id: "catppuccin-latte", name: "Catppuccin Latte", type: "light", base: { background: "#eff1f5", foreground: "#4c4f69", accent: "#8839ef" } },
  { id: "nord", name: "Nord", type: "dark", base: { background: "#2e3440", foreground: "#d8dee9", accent: "#88c0d0" } },
  { id: "nord-light", name: "Nord Light", type: "light", base: { background: "#eceff4", foreground: "#2e3440", accent: "#5e81ac" } },
  { id: "dracula", name: "Dracula", type: "dark", base: { background: "#282a36", foreground: "#f8f8f2", accent: "#bd93f9" } },
  { id: "github-light", name: "GitHub Light", type: "light", base: { background: "#ffffff", foreground: "#1f2328", accent: "#0969da" } },
  { id: "github-dark", name: "GitHub Dark", type: "dark", base: { background: "#0d1117", foreground: "#e6edf3", accent: "#4493f8" } },
  { id: "solarized-light", name: "Solarized Light", type: "light", base: { background: "#fdf6e3", foreground: "#657b83", accent: "#268bd2" } },
  { id: "solarized-dark", name: "Solarized Dark", type: "dark", base: { background: "#002b36", foreground: "#839496", accent: "#268bd2" } },
  { id: "one-dark", name: "One Dark", type: "dark", base: { background: "#282c34", foreground: "#abb2bf", accent: "#c678dd" } },
  {
    id: "blueprint", name: "Blueprint", type: "dark",
    base: { background: "#152d4a", foreground: "#eef1f7", accent: "#8fc4f0" },
    adjust: () => ({ surfaceFloat: "#1a3755" }),
  },
];

export const BUILT_IN_THEMES: readonly ThemeRecord[] = CATALOGUE.map(({ id, name, type }) => ({ id, name, type }));

/** Base rows of every theme except the two Orvex themes, whose bases live with their stock definitions. */
export const THEME_BASE_COLORS: Readonly<Record<string, ThemeBase>> = Object.fromEntries(
  CATALOGUE.filter((entry) => entry.id !== "orvex-light" && entry.id !== "orvex-dark").map((entry) => [entry.id, entry.base]),
);

const CATALOGUE_BY_ID = new Map(CATALOGUE.map((entry) => [entry.id, entry]));

export const LIGHT_THEME_IDS: readonly string[] = CATALOGUE.filter((entry) => entry.type === "light").map((entry) => entry.id);
export const DARK_THEME_IDS: readonly string[] = CATALOGUE.filter((entry) => entry.type === "dark").map((entry) => entry.id);

const derivedAccent = (base: ThemeBase, type: ThemeType) =>
  base.accent ?? mixColors(base.foreground, base.background, type === "light" ? 0.58 : 0.72);

/** The text-selection colour: a fill near the ideal mix that keeps the text readable. */
export function pickSelectionColor(accent: string, background: string, foreground: string, type: ThemeType, target: number): string {
  const candidates: Array<{ fill: string; distance: number }> = [];
  for (let k = 0; k <= 48; k += 1) {
    const w = 0.02 + (k / 48) * 0.96;
    candidates.push({ fill: mixColors(accent, background, w), distance: Math.abs(w - (type === "dark" ? 0.34 : 0.24)) });
  }
  if (type === "light") {
    for (let k = 0; k <= 48; k += 1) {
      const w = 0.02 + (k / 48) * 0.96;
      candidates.push({ fill: mixColors(accent, foreground, w), distance: Math.abs(w - 0.38) });
    }
  } else {
    for (let k = 0; k <= 40; k += 1) {
      const w = 0.04 + (k / 40) * 0.92;
      candidates.push({ fill: mixColors(foreground, background, w), distance: Math.abs(w - 0.22) });
    }
  }
  let best: { fill: string; ratio: number } | null = null;
  let chosen: { fill: string; ratio: number; distance: number } | null = null;
  for (const { fill, distance } of candidates) {
    const ratio = contrastRatio(foreground, fill);
    if (!best || ratio > best.ratio) best = { fill, ratio };
    if (ratio >= target && (!chosen || distance < chosen.distance || (distance === chosen.distance && ratio > chosen.ratio))) {
      chosen = { fill, ratio, distance };
    }
  }
  return ensureContrast(foreground, (chosen ?? best)!.fill, target);
}

const clamp = (value: number, min: number, max: number) => Math.min(max, Math.max(min, value));

/** The full palette of 38 roles from three base colours and a contrast of 0..100 (50 is neutral). */
export function deriveThemePalette(base: ThemeBase, type: ThemeType, contrast = 50): ThemePalette {
  const light = type === "light";
  const o = (clamp(contrast, 0, 100) - 50) / 50;
  const bg = base.background;
  const fg = base.foreground;
  const ac = derivedAccent(base, type);
  const mix = mixColors;

  const border = mix(fg, bg, clamp01((light ? 0.16 : 0.22) + 0.16 * o));
  const danger = light ? mix("#c13d3d", bg, 0.9) : mix("#f4a3a3", bg, 0.82);
  const warn = light ? mix("#b07a18", bg, 0.9) : mix("#f0c27a", bg, 0.8);
  const success = light ? mix("#1f8b4d", bg, 0.92) : mix("#8de1b2", bg, 0.82);
  const linkExisting = mix(ac, fg, light ? 0.8 : 0.72);
  const muted = mix(fg, bg, 0.62);
  const ttOrange = shiftHsl(warn, -6, 1.04, light ? -0.02 : 0.06);
  const ttYellow = shiftHsl(warn, 8, 0.95, light ? 0.03 : 0.11);
  const ttBlue = mix(linkExisting, fg, light ? 0.95 : 0.85);
  const ttPurple = shiftHsl(ac, 36, 1.08, light ? -0.03 : 0.12);
  const ttBrown = shiftHsl(warn, -18, 0.72, light ? -0.05 : 0.03);
  const ttPink = shiftHsl(ac, 78, 1, light ? -0.04 : 0.1);
  const selectionTarget = Math.min(clamp(4.5 + 0.45 * o, 4.25, 5.6), achievableContrast(fg));
  const highlight = clamp((light ? 0.3 : 0.26) + 0.06 * o, 0.12, 0.42);

  return {
    background: bg,
    surface: mix(bg, fg, clamp01(light ? 0.975 + 0.02 * o : 0.92 + 0.045 * o)),
    surfaceFloat: mix(bg, fg, clamp01(light ? 0.94 + 0.045 * o : 0.85 + 0.09 * o)),
    foreground: fg,
    muted,
    border,
    borderStrong: mix(fg, bg, clamp01((light ? 0.24 : 0.34) + 0.18 * o)),
    accent: ac,
    selection: mix(ac, bg, clamp01((light ? 0.22 : 0.38) + 0.08 * o)),
    danger,
    warn,
    success,
    linkExisting,
    linkMissing: shiftHsl(warn, 10, 0.88, light ? -0.02 : 0.02),
    textAccent: mix(ac, fg, light ? 0.8 : 0.88),
    textAccentHover: mix(ac, fg, light ? 0.64 : 0.72),
    textSelection: pickSelectionColor(ac, bg, fg, type, selectionTarget),
    textOnAccent: relativeLuminance(ac) > 0.48 ? "#0d1117" : "#f8fafc",
    focusRing: withAlpha(ac, clamp((light ? 0.35 : 0.45) + 0.08 * o, 0.15, 0.8)),
    borderSubtle: withAlpha(border, clamp((light ? 0.88 : 0.82) + 0.05 * o, 0.3, 1)),
    editorActiveLineBg: withAlpha(fg, clamp((light ? 0.04 : 0.07) + 0.04 * o, 0.015, 0.18)),
    ttGray: muted,
    ttBrown,
    ttOrange,
    ttYellow,
    ttGreen: success,
    ttBlue,
    ttPurple,
    ttPink,
    ttRed: danger,
    highlightRed: withAlpha(danger, highlight),
    highlightOrange: withAlpha(ttOrange, highlight),
    highlightYellow: withAlpha(ttYellow, highlight),
    highlightGreen: withAlpha(success, highlight),
    highlightBlue: withAlpha(ttBlue, highlight),
    highlightPurple: withAlpha(ttPurple, highlight),
    highlightBrown: withAlpha(ttBrown, highlight),
    highlightPink: withAlpha(ttPink, highlight),
  };
}

export function deriveThemeChrome(palette: ThemePalette, type: ThemeType, translucentSidebar: boolean): ThemeChrome {
  const base = mixColors(palette.surface, palette.surfaceFloat, type === "light" ? 0.95 : 0.93);
  return translucentSidebar
    ? { sidebarSurface: withAlpha(base, type === "light" ? 0.6 : 0.72), sidebarBackdropFilter: "saturate(1.16) blur(18px)" }
    : { sidebarSurface: base, sidebarBackdropFilter: "none" };
}

/** The base colours of a catalogue theme; throws for an id the catalogue does not hold. */
export function stockThemeBase(id: string): Required<ThemeBase> {
  const entry = CATALOGUE_BY_ID.get(id);
  if (!entry) throw new Error(`Missing mermaid theme base for ${JSON.stringify(id)}`);
  return { ...entry.base, accent: derivedAccent(entry.base, entry.type) };
}

function buildStockTheme(entry: CatalogueEntry): ResolvedTheme {
  const base = stockThemeBase(entry.id);
  const derived = deriveThemePalette(base, entry.type, 50);
  const colors = { ...derived, ...(entry.adjust?.(derived, base) ?? {}) };
  return { id: entry.id, name: entry.name, type: entry.type, colors, chrome: deriveThemeChrome(colors, entry.type, false) };
}

const RESOLVED_THEMES = new Map<string, ResolvedTheme>(CATALOGUE.map((entry) => [entry.id, buildStockTheme(entry)]));

export const LIGHT_THEMES: readonly ResolvedTheme[] = LIGHT_THEME_IDS.map((id) => RESOLVED_THEMES.get(id)!);
export const DARK_THEMES: readonly ResolvedTheme[] = DARK_THEME_IDS.map((id) => RESOLVED_THEMES.get(id)!);

// An id outside the catalogue resolves as the default theme of the light appearance; settings
// pass through `normalizeAppSettings` first, so this only guards against stray callers.
function stockTheme(id: string): ResolvedTheme {
  return RESOLVED_THEMES.get(id) ?? RESOLVED_THEMES.get(DEFAULT_APP_SETTINGS.lightTheme)!;
}

export function themeOverrideDefaults(id: string): ThemeOverrides {
  const { colors } = stockTheme(id);
  return { accent: colors.accent, background: colors.background, foreground: colors.foreground, contrast: 50, translucentSidebar: false };
}

export function normalizeThemeOverrides(id: string, value: unknown): ThemeOverrides {
  const defaults = themeOverrideDefaults(id);
  if (typeof value !== "object" || value === null || Array.isArray(value)) return defaults;
  const record = value as Record<string, unknown>;
  const contrast = record.contrast;
  return {
    accent: normalizeHexColor(record.accent) ?? defaults.accent,
    background: normalizeHexColor(record.background) ?? defaults.background,
    foreground: normalizeHexColor(record.foreground) ?? defaults.foreground,
    contrast: typeof contrast === "number" && !Number.isNaN(contrast) ? clamp(Math.round(contrast), 0, 100) : 50,
    translucentSidebar: typeof record.translucentSidebar === "boolean" ? record.translucentSidebar : false,
  };
}

function sameOverrides(a: ThemeOverrides, b: ThemeOverrides): boolean {
  return (
    a.accent.toLowerCase() === b.accent.toLowerCase() &&
    a.background.toLowerCase() === b.background.toLowerCase() &&
    a.foreground.toLowerCase() === b.foreground.toLowerCase() &&
    a.contrast === b.contrast &&
    a.translucentSidebar === b.translucentSidebar
  );
}

/** The stock theme when the overrides equal its defaults, else a palette derived from them. */
export function resolveThemeWithOverrides(id: string, overrides: unknown): ResolvedTheme {
  const stock = stockTheme(id);
  const normalized = normalizeThemeOverrides(stock.id, overrides);
  if (sameOverrides(normalized, themeOverrideDefaults(stock.id))) return stock;
  const colors = deriveThemePalette(normalized, stock.type, normalized.contrast);
  return {
    id: stock.id,
    name: stock.name,
    type: stock.type,
    colors,
    chrome: deriveThemeChrome(colors, stock.type, normalized.translucentSidebar),
  };
}

export function activeThemeFor(settings: AppSettings, prefersDark: boolean): ResolvedTheme {
  const id =
    settings.appearance === "light"
      ? settings.lightTheme
      : settings.appearance === "dark"
        ? settings.darkTheme
        : prefersDark
          ? settings.darkTheme
          : settings.lightTheme;
  const overrides = id === settings.darkTheme ? settings.darkThemeOverrides : settings.lightThemeOverrides;
  return resolveThemeWithOverrides(id, overrides);
}

/** Choosing a theme resets that appearance's overrides; optionally switches the appearance too. */
export function themeSelectionPatch(
  type: ThemeType,
  id: string,
  { syncAppearance = false }: { syncAppearance?: boolean } = {},
): Partial<AppSettings> {
  const patch: Partial<AppSettings> =
    type === "light"
      ? { lightTheme: id, lightThemeOverrides: themeOverrideDefaults(id) }
      : { darkTheme: id, darkThemeOverrides: themeOverrideDefaults(id) };
  if (syncAppearance) patch.appearance = type;
  return patch;
}

export function applyThemeClass(theme: ResolvedTheme, root: HTMLElement = document.documentElement): void {
  root.setAttribute("data-theme", theme.id);
  root.classList.toggle("dark", theme.type === "dark");
}

/** Font ids are free-form family names; the older "jetbrains-mono" became "sf-mono". */
export function normalizeFontId(value: unknown, fallback: string): string {
  if (typeof value !== "string") return fallback;
  const trimmed = value.trim();
  if (trimmed.length === 0 || trimmed.length > 160) return fallback;
  return trimmed === "jetbrains-mono" ? "sf-mono" : trimmed;
}

const PROFILE_NAME = /^[a-zA-Z0-9][a-zA-Z0-9_-]{0,62}$/;

export function normalizeDiskThemeProfile(value: unknown): string {
  const text = typeof value === "string" ? value.trim() : "";
  if (text === "" || text === "default" || text === GENERATED_PROFILE) return GENERATED_PROFILE;
  return PROFILE_NAME.test(text) ? text : GENERATED_PROFILE;
}

/** The theme-related keys brought to valid values; every other key passes unchanged. */
export function normalizeAppSettings(settings: AppSettings): AppSettings {
  const lightTheme = LIGHT_THEME_IDS.includes(settings.lightTheme) ? settings.lightTheme : DEFAULT_APP_SETTINGS.lightTheme;
  const darkTheme = DARK_THEME_IDS.includes(settings.darkTheme) ? settings.darkTheme : DEFAULT_APP_SETTINGS.darkTheme;
  const typographyTheme = (TYPOGRAPHY_THEME_IDS as readonly string[]).includes(settings.typographyTheme)
    ? settings.typographyTheme
    : DEFAULT_APP_SETTINGS.typographyTheme;
  return {
    ...settings,
    lightTheme,
    darkTheme,
    themeEditorMode: settings.themeEditorMode === "advanced" ? "advanced" : "ui",
    diskThemeProfile: normalizeDiskThemeProfile(settings.diskThemeProfile),
    textFont: normalizeFontId(settings.textFont, DEFAULT_APP_SETTINGS.textFont),
    codeFont: normalizeFontId(settings.codeFont, DEFAULT_APP_SETTINGS.codeFont),
    typographyTheme: typographyTheme as TypographyThemeId,
    lightThemeOverrides: normalizeThemeOverrides(lightTheme, settings.lightThemeOverrides),
    darkThemeOverrides: normalizeThemeOverrides(darkTheme, settings.darkThemeOverrides),
  };
}

export function profileDisplayName(folder: string, profiles: readonly ThemeProfileEntry[]): string {
  if (folder === GENERATED_PROFILE) return GENERATED_PROFILE_LABEL;
  return profiles.find((profile) => profile.folder === folder)?.displayName ?? folder;
}

const profileCollator = new Intl.Collator(undefined, { sensitivity: "base" });

export function sortProfilesForDisplay(profiles: readonly ThemeProfileEntry[]): ThemeProfileEntry[] {
  return [...profiles].sort((a, b) => {
    const aGenerated = a.folder === GENERATED_PROFILE;
    const bGenerated = b.folder === GENERATED_PROFILE;
    if (aGenerated !== bGenerated) return aGenerated ? -1 : 1;
    return profileCollator.compare(a.displayName, b.displayName);
  });
}
