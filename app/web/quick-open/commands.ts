// The palette's command list and the settings changes the appearance and theme commands make.

import { DARK_THEMES, LIGHT_THEMES, themeSelectionPatch } from "../lib/theme/themeModel";
import type { AppSettings } from "../lib/appSettings";
import type { QuickOpenCommand } from "./entries";

export function appearanceCommandSubtitle(isCurrent: boolean): string {
  return isCurrent ? "current" : "appearance";
}

export function quickOpenCommands(settings: AppSettings): QuickOpenCommand[] {
  const commands: QuickOpenCommand[] = [
    { id: "open-file", title: "open file...", subtitle: "choose a markdown file", section: "Commands", keywords: ["open", "file", "markdown", "dialog"], shortcut: "cmd+o", icon: "file", showByDefault: true },
    { id: "new-note", title: "new note...", subtitle: "create a markdown note", section: "Commands", keywords: ["new", "note", "file", "markdown", "create"], shortcut: "cmd+n", icon: "note", showByDefault: true },
    {
      id: "open-daily-note",
      title: "open daily note...",
      subtitle: settings.dailyNotesFolder ? "choose a date" : "choose a folder first",
      section: "Commands",
      keywords: ["open", "daily", "journal", "today", "date", "calendar", "note"],
      icon: "calendar",
      showByDefault: true,
    },
    { id: "appearance-settings", title: "appearance settings...", subtitle: "open theme and typography settings", section: "Commands", keywords: ["appearance", "settings", "theme", "typography", "font"], shortcut: "cmd+,", icon: "settings", showByDefault: true },
    { id: "context-folders", title: "context folders...", subtitle: "manage quick open search folders", section: "Commands", keywords: ["context", "folders", "search", "scope", "settings"], icon: "folder", showByDefault: true },
    {
      id: "toggle-preview",
      title: "toggle preview",
      subtitle: settings.editorViewMode === "live-preview" ? "switch to source mode" : "switch to live preview",
      section: "Commands",
      keywords: ["toggle", "preview", "source", "editor", "view"],
      icon: "preview",
      showByDefault: true,
    },
    {
      id: "toggle-reading",
      title: "toggle reading mode",
      subtitle: settings.readingMode ? "return to editing" : "enter reading mode",
      section: "Commands",
      keywords: ["toggle", "reading", "mode", "edit", "reader"],
      icon: "reading",
      showByDefault: true,
    },
    { id: "appearance-light", title: "use light appearance", subtitle: appearanceCommandSubtitle(settings.appearance === "light"), section: "Appearance", keywords: ["appearance", "theme", "light", "mode"], icon: "theme" },
    { id: "appearance-dark", title: "use dark appearance", subtitle: appearanceCommandSubtitle(settings.appearance === "dark"), section: "Appearance", keywords: ["appearance", "theme", "dark", "mode"], icon: "theme" },
    { id: "appearance-auto", title: "use system appearance", subtitle: appearanceCommandSubtitle(settings.appearance === "auto"), section: "Appearance", keywords: ["appearance", "theme", "system", "auto", "automatic"], icon: "theme" },
  ];
  for (const [type, themes, current] of [
    ["light", LIGHT_THEMES, settings.lightTheme],
    ["dark", DARK_THEMES, settings.darkTheme],
  ] as const) {
    for (const theme of themes) {
      commands.push({
        id: `theme-${type}:${theme.id}`,
        title: `set ${type} theme: ${theme.name}`,
        subtitle: appearanceCommandSubtitle(current === theme.id),
        section: "Appearance",
        keywords: ["set", type, "theme", "appearance", theme.name, theme.id],
        icon: "theme",
      });
    }
  }
  return commands;
}

/** The settings change of an appearance or theme command; null for any other id. */
export function commandSettingsPatch(id: string): Partial<AppSettings> | null {
  if (id === "appearance-light") return { appearance: "light" };
  if (id === "appearance-dark") return { appearance: "dark" };
  if (id === "appearance-auto") return { appearance: "auto" };
  if (id.startsWith("theme-light:")) return themeSelectionPatch("light", id.slice("theme-light:".length), { syncAppearance: true });
  if (id.startsWith("theme-dark:")) return themeSelectionPatch("dark", id.slice("theme-dark:".length), { syncAppearance: true });
  return null;
}
