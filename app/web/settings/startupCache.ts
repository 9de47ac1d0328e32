// The settings available before the first render: the window's boot payload from the host, else
// a copy cached in browser storage. The pre-paint script of index.html reads the same cache key.

import { normalizeAppSettings, normalizeFontId } from "../lib/theme/themeModel";
import {
  DAILY_NOTES_PATTERNS,
  DEFAULT_APP_SETTINGS,
  THEME_IDS,
  TYPOGRAPHY_THEME_IDS,
  mergeAppSettings,
  type AppSettings,
  type ThemeOverrides,
} from "../lib/appSettings";

export const STARTUP_SETTINGS_KEY = "orvex.startup-settings.v1";
export const LEGACY_EDITOR_SETTINGS_KEY = "orvex-editor-settings-v1";

/** The cached keys, in the order they are written: every key but themeEditorMode and diskThemeProfile. */
export const STARTUP_SETTINGS_KEYS = [
  "appearance",
  "lightTheme",
  "darkTheme",
  "lightThemeOverrides",
  "darkThemeOverrides",
  "textFont",
  "codeFont",
  "typographyTheme",
  "fontSize",
  "fullWidth",
  "propertiesInDocument",
  "editorViewMode",
  "autoSave",
  "readingMode",
  "showLineNumbers",
  "markdownTablesFitWidth",
  "gutter",
  "highlightActiveLine",
  "onboardingCompleted",
  "quickOpenContextFolders",
  "quickOpenContextFolderDismissals",
  "quickOpenContextFolderSuppressions",
  "dailyNotesFolder",
  "dailyNotesPattern",
  "dailyNotesOnboardingCompleted",
] as const satisfies ReadonlyArray<keyof AppSettings>;

const BOOLEAN_KEYS = [
  "fullWidth",
  "autoSave",
  "readingMode",
  "showLineNumbers",
  "markdownTablesFitWidth",
  "gutter",
  "highlightActiveLine",
  "onboardingCompleted",
  "dailyNotesOnboardingCompleted",
] as const;

const LIST_KEYS = ["quickOpenContextFolders", "quickOpenContextFolderDismissals", "quickOpenContextFolderSuppressions"] as const;

export interface BootPayload {
  schemaVersion: 1;
  settings: Record<string, unknown>;
}

declare global {
  interface Window {
    __ORVEX_BOOT__?: unknown;
  }
}

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

let bootPayload: BootPayload | null | undefined;

/** window.__ORVEX_BOOT__ when it is a schema-1 payload with a settings object; read once. */
export function readBootPayload(): BootPayload | null {
  if (bootPayload === undefined) {
    const value = typeof window === "undefined" ? undefined : window.__ORVEX_BOOT__;
    bootPayload = isObject(value) && value.schemaVersion === 1 && isObject(value.settings) ? (value as unknown as BootPayload) : null;
  }
  return bootPayload;
}

function storage(): Storage | null {
  try {
    return typeof window === "undefined" ? null : window.localStorage;
  } catch {
    return null;
  }
}

function readJson(key: string): unknown {
  const text = storage()?.getItem(key);
  return text == null ? undefined : JSON.parse(text);
}

function cachedOverrides(value: unknown, base: ThemeOverrides): ThemeOverrides {
  if (!isObject(value)) return base;
  const text = (field: "accent" | "background" | "foreground") =>
    typeof value[field] === "string" ? (value[field] as string) : base[field];
  return {
    accent: text("accent"),
    background: text("background"),
    foreground: text("foreground"),
    contrast: typeof value.contrast === "number" && Number.isFinite(value.contrast) ? value.contrast : base.contrast,
    translucentSidebar: typeof value.translucentSidebar === "boolean" ? value.translucentSidebar : base.translucentSidebar,
  };
}

function oneOf<T>(value: unknown, allowed: readonly T[], fallback: T): T {
  return allowed.includes(value as T) ? (value as T) : fallback;
}

/** `base` with each cached key that passes its check; `base` itself when the cache is unusable. */
export function readStartupSettings(base: AppSettings): AppSettings {
  try {
    const cached = readJson(STARTUP_SETTINGS_KEY);
    if (!isObject(cached)) return base;
    const next: AppSettings = { ...base };
    next.appearance = oneOf(cached.appearance, ["light", "dark", "auto"] as const, base.appearance);
    next.lightTheme = oneOf(cached.lightTheme, THEME_IDS as readonly string[], base.lightTheme);
    next.darkTheme = oneOf(cached.darkTheme, THEME_IDS as readonly string[], base.darkTheme);
    next.lightThemeOverrides = cachedOverrides(cached.lightThemeOverrides, base.lightThemeOverrides);
    next.darkThemeOverrides = cachedOverrides(cached.darkThemeOverrides, base.darkThemeOverrides);
    next.textFont = normalizeFontId(cached.textFont, base.textFont);
    next.codeFont = normalizeFontId(cached.codeFont, base.codeFont);
    next.typographyTheme = oneOf(cached.typographyTheme, TYPOGRAPHY_THEME_IDS, base.typographyTheme);
    next.fontSize = typeof cached.fontSize === "number" && Number.isFinite(cached.fontSize) ? cached.fontSize : base.fontSize;
    next.propertiesInDocument = oneOf(cached.propertiesInDocument, ["hidden", "source", "visible"] as const, base.propertiesInDocument);
    next.editorViewMode = oneOf(cached.editorViewMode, ["source", "live-preview"] as const, base.editorViewMode);
    for (const key of BOOLEAN_KEYS) {
      if (typeof cached[key] === "boolean") next[key] = cached[key] as boolean;
    }
    for (const key of LIST_KEYS) {
      const list = cached[key];
      if (Array.isArray(list)) next[key] = list.filter((item): item is string => typeof item === "string");
    }
    if (typeof cached.dailyNotesFolder === "string" || cached.dailyNotesFolder === null) {
      next.dailyNotesFolder = cached.dailyNotesFolder;
    }
    next.dailyNotesPattern = oneOf(cached.dailyNotesPattern, DAILY_NOTES_PATTERNS, base.dailyNotesPattern);
    return next;
  } catch {
    return base;
  }
}

/** Writes the cached keys of `settings`; storage failures are ignored. */
export function writeStartupSettings(settings: AppSettings): void {
  try {
    const cached: Record<string, unknown> = {};
    for (const key of STARTUP_SETTINGS_KEYS) cached[key] = settings[key];
    storage()?.setItem(STARTUP_SETTINGS_KEY, JSON.stringify(cached));
  } catch {
    // Storage full or unavailable: the next start falls back to the boot payload or defaults.
  }
}

/** The start-up cache, then the options of the older editor-settings key over it. */
export function readCachedSettings(base: AppSettings): AppSettings {
  const start = readStartupSettings(base);
  try {
    const legacy = readJson(LEGACY_EDITOR_SETTINGS_KEY);
    if (!isObject(legacy)) return start;
    const next = { ...start };
    if (legacy.editorViewMode === "source") next.editorViewMode = "source";
    if (typeof legacy.readingMode === "boolean") next.readingMode = legacy.readingMode;
    if (typeof legacy.showLineNumbers === "boolean") next.showLineNumbers = legacy.showLineNumbers;
    if (typeof legacy.fullWidth === "boolean") next.fullWidth = legacy.fullWidth;
    if (legacy.propertiesInDocument === "hidden" || legacy.propertiesInDocument === "source" || legacy.propertiesInDocument === "visible") {
      next.propertiesInDocument = legacy.propertiesInDocument;
    }
    return next;
  } catch {
    return start;
  }
}

export function removeLegacyEditorSettings(): void {
  try {
    storage()?.removeItem(LEGACY_EDITOR_SETTINGS_KEY);
  } catch {
    // Nothing to do: the key is read only once the host's settings have replaced it.
  }
}

let initial: AppSettings | undefined;

/** The settings of the first render: the boot payload's, else the cached ones, over the defaults. */
export function initialAppSettings(): AppSettings {
  if (!initial) {
    const boot = readBootPayload();
    initial = boot
      ? normalizeAppSettings(mergeAppSettings(DEFAULT_APP_SETTINGS, boot.settings as Partial<AppSettings>))
      : normalizeAppSettings(readCachedSettings({ ...DEFAULT_APP_SETTINGS }));
  }
  return initial;
}
