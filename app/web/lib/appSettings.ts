// The user's settings record as the front end holds it. The host owns the file and its rules; the
// keys and defaults here mirror the host's exactly.

export type Appearance = "light" | "dark" | "auto";
export type TypographyThemeId = "system-default" | "serif-reading" | "dense-compact" | "mono-accent";
export type ThemeEditorMode = "ui" | "advanced";
export type PropertiesInDocument = "visible" | "hidden" | "source";
export type EditorViewMode = "live-preview" | "source";
export type DailyNotesPattern = "YYYY/MM/DD" | "YYYY/MM/YYYY-MM-DD-dddd" | "YYYY-MM-DD";

export interface ThemeOverrides {
  accent: string;
  background: string;
  foreground: string;
  contrast: number;
  translucentSidebar: boolean;
}

export interface AppSettings {
  appearance: Appearance;
  lightTheme: string;
  darkTheme: string;
  lightThemeOverrides: ThemeOverrides;
  darkThemeOverrides: ThemeOverrides;
  textFont: string;
  codeFont: string;
  typographyTheme: TypographyThemeId;
  fontSize: number;
  themeEditorMode: ThemeEditorMode;
  diskThemeProfile: string;
  fullWidth: boolean;
  propertiesInDocument: PropertiesInDocument;
  editorViewMode: EditorViewMode;
  autoSave: boolean;
  readingMode: boolean;
  showLineNumbers: boolean;
  markdownTablesFitWidth: boolean;
  gutter: boolean;
  highlightActiveLine: boolean;
  onboardingCompleted: boolean;
  quickOpenContextFolders: string[];
  quickOpenContextFolderDismissals: string[];
  quickOpenContextFolderSuppressions: string[];
  dailyNotesFolder: string | null;
  dailyNotesPattern: DailyNotesPattern;
  dailyNotesOnboardingCompleted: boolean;
}

export const DEFAULT_APP_SETTINGS: Readonly<AppSettings> = Object.freeze({
  appearance: "auto",
  lightTheme: "orvex-light",
  darkTheme: "zinc-dark",
  lightThemeOverrides: Object.freeze({
    accent: "#8e6024",
    background: "#f7f2eb",
    foreground: "#1c120d",
    contrast: 50,
    translucentSidebar: false,
  }),
  darkThemeOverrides: Object.freeze({
    accent: "#bbbbbc",
    background: "#18181b",
    foreground: "#fafafa",
    contrast: 50,
    translucentSidebar: false,
  }),
  textFont: "system-sans",
  codeFont: "sf-mono",
  typographyTheme: "system-default",
  fontSize: 15,
  themeEditorMode: "ui",
  diskThemeProfile: "generated",
  fullWidth: true,
  propertiesInDocument: "visible",
  editorViewMode: "live-preview",
  autoSave: true,
  readingMode: false,
  showLineNumbers: false,
  markdownTablesFitWidth: false,
  gutter: false,
  highlightActiveLine: true,
  onboardingCompleted: false,
  quickOpenContextFolders: Object.freeze([]) as unknown as string[],
  quickOpenContextFolderDismissals: Object.freeze([]) as unknown as string[],
  quickOpenContextFolderSuppressions: Object.freeze([]) as unknown as string[],
  dailyNotesFolder: null,
  dailyNotesPattern: "YYYY/MM/DD",
  dailyNotesOnboardingCompleted: false,
}) as Readonly<AppSettings>;

/** The 19 theme ids, light then dark, in the order the settings window lists them. */
export const THEME_IDS = [
  "orvex-light",
  "sunny-light",
  "zinc-light",
  "tokyo-night-light",
  "catppuccin-latte",
  "nord-light",
  "github-light",
  "solarized-light",
  "orvex-dark",
  "zinc-dark",
  "tokyo-night",
  "tokyo-night-storm",
  "catppuccin-mocha",
  "nord",
  "dracula",
  "github-dark",
  "solarized-dark",
  "one-dark",
  "blueprint",
] as const;

export const TYPOGRAPHY_THEME_IDS: readonly TypographyThemeId[] = [
  "system-default",
  "serif-reading",
  "dense-compact",
  "mono-accent",
];

export const TYPOGRAPHY_THEME_LABELS: Readonly<Record<TypographyThemeId, string>> = {
  "system-default": "System default",
  "serif-reading": "Serif reading",
  "dense-compact": "Dense compact",
  "mono-accent": "Mono accent",
};

export const THEME_EDITOR_MODES: readonly ThemeEditorMode[] = ["ui", "advanced"];

export const THEME_EDITOR_MODE_LABELS: Readonly<Record<ThemeEditorMode, string>> = {
  ui: "Simple Mode",
  advanced: "Source Code",
};

export const DAILY_NOTES_PATTERNS: readonly DailyNotesPattern[] = ["YYYY/MM/DD", "YYYY/MM/YYYY-MM-DD-dddd", "YYYY-MM-DD"];

/** Shallow merge; the incoming object's keys win. */
export function mergeAppSettings(base: AppSettings, incoming: Partial<AppSettings> | null | undefined): AppSettings {
  if (typeof incoming !== "object" || incoming === null || Array.isArray(incoming)) return { ...base };
  return { ...base, ...incoming } as AppSettings;
}
