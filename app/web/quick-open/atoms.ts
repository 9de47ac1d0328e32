// The quick-open palette's stores, one set per window (created when the module loads). The
// controller fills them when the palette opens and resets them when it closes; the dialog renders
// the derived sections.

import { atom } from "jotai";
import { isDailyNotePattern, isDailyNotesConfigured, todayLocalDate, type DailyNotePattern } from "../daily-notes/dates";
import { DEFAULT_APP_SETTINGS, type AppSettings } from "../lib/appSettings";
import type { DailyNotesDetection, QuickOpenItem } from "../shell/hostTypes";
import { buildQuickOpenSections, type QuickOpenCommand } from "./entries";
import type { RecentFile } from "../lib/recentFiles";

export interface DailyNotesSetupState {
  open: boolean;
  folderPath: string | null;
  pendingLocalDate: string | null;
  detecting: boolean;
  detection: DailyNotesDetection | null;
  error: string | null;
}

export interface DailyNotesCalendarState {
  open: boolean;
  cursorDate: string;
}

export const initialDailyNotesSetupState = (): DailyNotesSetupState => ({
  open: false,
  folderPath: null,
  pendingLocalDate: null,
  detecting: false,
  detection: null,
  error: null,
});

export const initialDailyNotesCalendarState = (): DailyNotesCalendarState => ({ open: false, cursorDate: todayLocalDate() });

export const quickOpenOpenAtom = atom(false);
export const quickOpenQueryAtom = atom("");
export const quickOpenFolderFilterAtom = atom<string | null>(null);
export const quickOpenRecentAtom = atom<RecentFile[]>([]);
export const quickOpenSearchItemsAtom = atom<QuickOpenItem[]>([]);
export const quickOpenCommandsAtom = atom<QuickOpenCommand[]>([]);
export const quickOpenIndexingAtom = atom(false);
export const quickOpenSettingsAtom = atom<AppSettings>(DEFAULT_APP_SETTINGS as AppSettings);
export const dailyNotesSetupAtom = atom<DailyNotesSetupState>(initialDailyNotesSetupState());
export const dailyNotesSetupPatternAtom = atom<DailyNotePattern>("YYYY/MM/DD");
export const dailyNotesCalendarAtom = atom<DailyNotesCalendarState>(initialDailyNotesCalendarState());

export const quickOpenSectionsAtom = atom((get) => {
  const settings = get(quickOpenSettingsAtom);
  return buildQuickOpenSections({
    recent: get(quickOpenRecentAtom),
    searchItems: get(quickOpenSearchItemsAtom),
    commands: get(quickOpenCommandsAtom),
    query: get(quickOpenQueryAtom),
    folderFilter: get(quickOpenFolderFilterAtom),
    dailyNotes: {
      folderPath: settings.dailyNotesFolder,
      pattern: isDailyNotePattern(settings.dailyNotesPattern) ? settings.dailyNotesPattern : "YYYY/MM/DD",
      configured: isDailyNotesConfigured(settings),
    },
  });
});
