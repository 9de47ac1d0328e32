// The settings patches of the Context folders page: one patch per action, built from the three
// context-folder lists of the settings.

import type { AppSettings } from "../lib/appSettings";
import {
  pinContextFolder,
  pinContextFolderPatch,
  removeFolderAndInside,
  unpinContextFolderPatch,
  withoutFolder,
  type ContextFolderSettings,
} from "../lib/contextFolders";

/** The dismissal and suppression lists keep their first 100 entries. */
export const MAX_CONTEXT_FOLDER_EXCLUSIONS = 100;

export type ContextFolderAction = "pin" | "unpin" | "remove-pinned" | "remove-automatic" | "block" | "unblock";

/** The patch of one action on `folder`, or null when the rules refuse it (nothing is written). */
export function contextFolderActionPatch(
  action: ContextFolderAction,
  settings: ContextFolderSettings,
  folder: string,
): Partial<AppSettings> | null {
  const pinned = settings.quickOpenContextFolders;
  switch (action) {
    case "pin":
      return pinContextFolderPatch(settings, folder);
    case "unpin":
      return unpinContextFolderPatch(settings, folder);
    case "remove-pinned":
      return {
        quickOpenContextFolders: removeFolderAndInside(pinned, folder),
        quickOpenContextFolderDismissals: pinContextFolder(settings.quickOpenContextFolderDismissals, folder, MAX_CONTEXT_FOLDER_EXCLUSIONS),
      };
    case "remove-automatic":
      return {
        quickOpenContextFolderDismissals: pinContextFolder(settings.quickOpenContextFolderDismissals, folder, MAX_CONTEXT_FOLDER_EXCLUSIONS),
      };
    case "block":
      return {
        quickOpenContextFolders: removeFolderAndInside(pinned, folder),
        quickOpenContextFolderSuppressions: pinContextFolder(settings.quickOpenContextFolderSuppressions, folder, MAX_CONTEXT_FOLDER_EXCLUSIONS),
      };
    case "unblock":
      return { quickOpenContextFolderSuppressions: withoutFolder(settings.quickOpenContextFolderSuppressions, folder) };
  }
}

/** The settings written when a daily-notes folder is chosen and its structure detected. */
export function dailyNotesFolderPatch(settings: AppSettings, folder: string, pattern: AppSettings["dailyNotesPattern"]): Partial<AppSettings> {
  return {
    dailyNotesFolder: folder,
    dailyNotesPattern: pattern,
    dailyNotesOnboardingCompleted: true,
    quickOpenContextFolders: pinContextFolder(settings.quickOpenContextFolders, folder, 10),
    quickOpenContextFolderDismissals: withoutFolder(settings.quickOpenContextFolderDismissals, folder),
    quickOpenContextFolderSuppressions: withoutFolder(settings.quickOpenContextFolderSuppressions, folder),
  };
}
