// The window's copy of the user's settings. It starts from the boot payload or the start-up
// cache, hydrates once from the host, follows "settings_changed", and on every change refreshes
// the start-up cache, the document's theme class and the theme stylesheets.

import { activeThemeFor, applyThemeClass, normalizeAppSettings } from "../lib/theme/themeModel";
import {
  appearanceSignature,
  reloadThemeStylesheets,
  STYLESHEET_SETTING_KEYS,
  syncThemeStylesheets,
  writeGeneratedThemeFiles,
} from "../lib/theme/themeStylesheets";
import { onThemeStylesheetsChanged, settingsGet } from "../shell/commands";
import { mergeAppSettings, type AppSettings, type ThemeEditorMode } from "../lib/appSettings";
import { reportTo } from "../shell/errorSink";
import { runWhenIdle } from "./runWhenIdle";
import { initialAppSettings, readBootPayload, removeLegacyEditorSettings, writeStartupSettings } from "./startupCache";

let current: AppSettings = initialAppSettings();
const listeners = new Set<() => void>();
let hydrationStarted = false;
let hydrationNumber = 0;
let lastSignature = "";
let lastMode: ThemeEditorMode | null = null;
let syncNumber = 0;
let stylesheetWatcherInstalled = false;

export function getAppSettingsSnapshot(): AppSettings {
  return current;
}

export function systemPrefersDark(): boolean {
  try {
    return typeof window !== "undefined" && !!window.matchMedia?.("(prefers-color-scheme: dark)").matches;
  } catch {
    return false;
  }
}

export function applySettingsThemeClass(settings: AppSettings): void {
  applyThemeClass(activeThemeFor(settings, systemPrefersDark()));
}

function watchThemeStylesheetsOnce(): void {
  if (stylesheetWatcherInstalled) return;
  stylesheetWatcherInstalled = true;
  onThemeStylesheetsChanged(() => {
    reloadThemeStylesheets()
      .then(() => applySettingsThemeClass(current))
      .catch(reportTo("reload the theme stylesheets"));
  });
}

/** Keeps the stylesheets (in the page and, for the generated profile, on disk) in step with the settings. */
export async function scheduleDiskThemeSync(settings: AppSettings, force = false): Promise<void> {
  const number = ++syncNumber;
  const isLatest = () => number === syncNumber;
  const signature = appearanceSignature(settings);
  const mode = settings.themeEditorMode;

  if (force || lastSignature === "") {
    await syncThemeStylesheets(settings);
    if (!isLatest()) return;
    lastSignature = signature;
    lastMode = mode;
    return;
  }
  if (lastMode === "advanced" && mode === "ui") {
    await writeGeneratedThemeFiles(settings);
    if (!isLatest()) return;
    await reloadThemeStylesheets();
    if (!isLatest()) return;
    lastSignature = signature;
    lastMode = mode;
    return;
  }
  if (signature !== lastSignature && mode !== "advanced") {
    if (settings.diskThemeProfile === "generated") {
      await writeGeneratedThemeFiles(settings);
      if (!isLatest()) return;
    }
    await reloadThemeStylesheets();
    if (!isLatest()) return;
    lastSignature = signature;
  }
  lastMode = mode;
}

export interface ReplaceOptions {
  forceThemeHydrate?: boolean;
}

/** Every change of the store goes through here. */
export function replaceAppSettings(settings: AppSettings, { forceThemeHydrate = false }: ReplaceOptions = {}): void {
  current = settings;
  writeStartupSettings(settings);
  applySettingsThemeClass(settings);
  watchThemeStylesheetsOnce();
  scheduleDiskThemeSync(settings, forceThemeHydrate).catch(reportTo("apply the theme stylesheets"));
  for (const listener of [...listeners]) listener();
}

export function setAppSettings(next: AppSettings | ((settings: AppSettings) => AppSettings)): void {
  replaceAppSettings(typeof next === "function" ? next(current) : next);
}

/** Asks the host for its settings; an answer overtaken by a later hydration is ignored. */
export async function hydrateAppSettings(): Promise<void> {
  const number = ++hydrationNumber;
  try {
    const { settings } = await settingsGet();
    if (number !== hydrationNumber) return;
    replaceAppSettings(normalizeAppSettings(mergeAppSettings(current, settings)), { forceThemeHydrate: true });
    removeLegacyEditorSettings();
  } catch {
    // The window keeps the settings it started with; there is no retry.
  }
}

export function startAppSettingsHydrate(): void {
  if (hydrationStarted) return;
  hydrationStarted = true;
  if (readBootPayload()) {
    removeLegacyEditorSettings();
    runWhenIdle(() => void hydrateAppSettings(), 3000);
  } else {
    void hydrateAppSettings();
  }
}

export function subscribeAppSettings(listener: () => void): () => void {
  listeners.add(listener);
  startAppSettingsHydrate();
  return () => {
    listeners.delete(listener);
  };
}

/** The store, for code outside React. */
export const settingsStore = {
  get: getAppSettingsSnapshot,
  set: setAppSettings,
  replace: replaceAppSettings,
  subscribe: subscribeAppSettings,
};

const APPEARANCE_KEYS = [...STYLESHEET_SETTING_KEYS, "themeEditorMode"] as const;

export type AppearanceSettings = Pick<AppSettings, (typeof APPEARANCE_KEYS)[number]>;

export function appearanceSettingsOf(settings: AppSettings): AppearanceSettings {
  const picked: Partial<AppearanceSettings> = {};
  for (const key of APPEARANCE_KEYS) (picked as Record<string, unknown>)[key] = settings[key];
  return picked as AppearanceSettings;
}
