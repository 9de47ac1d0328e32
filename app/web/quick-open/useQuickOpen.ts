// The quick-open controller: the shortcut that opens the palette, the search that runs while the
// user types, and every action the palette offers (entries, commands, daily-note calendar and
// setup). All state lives in the window's stores (atoms.ts), so every instance of the hook acts
// on the same palette.

import { useAtomValue, useStore } from "jotai";
import { useCallback, useEffect, useMemo, useRef } from "react";
import { isDailyNotePattern, isDailyNotesConfigured, todayLocalDate, type DailyNotePattern } from "../daily-notes/dates";
import { useDocumentActions } from "../documents/useDocumentActions";
import { useAppSettings } from "../settings/AppSettingsProvider";
import {
  appOpenSettings,
  dailyNotesDetectSetup,
  dailyNotesOpenToday,
  pickFolderDialog,
  quickOpenSearch,
  quickOpenSetScope,
} from "../shell/commands";
import {
  dailyNotesCalendarAtom,
  dailyNotesSetupAtom,
  dailyNotesSetupPatternAtom,
  initialDailyNotesCalendarState,
  initialDailyNotesSetupState,
  quickOpenCommandsAtom,
  quickOpenFolderFilterAtom,
  quickOpenIndexingAtom,
  quickOpenOpenAtom,
  quickOpenQueryAtom,
  quickOpenRecentAtom,
  quickOpenSearchItemsAtom,
  quickOpenSettingsAtom,
} from "./atoms";
import { commandSettingsPatch, quickOpenCommands } from "./commands";
import { contextFolderScope, pinContextFolder, withoutFolder } from "../lib/contextFolders";
import type { QuickOpenEntry } from "./entries";
import { readRecentFiles } from "../lib/recentFiles";

export const QUICK_OPEN_SEARCH_DELAY_MS = 150;

const INSPECT_FOLDER_FAILED = "failed to inspect folder";
const CHOOSE_FOLDER_FIRST = "choose a daily notes folder first";

/** Host failures arrive as plain strings; only script errors carry a message worth showing. */
const setupErrorText = (failure: unknown) => (failure instanceof Error ? failure.message : INSPECT_FOLDER_FAILED);

export function useQuickOpen() {
  const store = useStore();
  const { settings, updateSettings } = useAppSettings();
  const actions = useDocumentActions();
  // Commands act on the live settings, read when they run.
  const live = useRef({ settings, updateSettings, actions });
  live.current = { settings, updateSettings, actions };

  const closeQuickOpen = useCallback(() => {
    store.set(quickOpenOpenAtom, false);
    store.set(quickOpenQueryAtom, "");
    store.set(quickOpenFolderFilterAtom, null);
    store.set(quickOpenSearchItemsAtom, []);
    store.set(quickOpenCommandsAtom, []);
    store.set(quickOpenIndexingAtom, false);
    store.set(dailyNotesSetupAtom, initialDailyNotesSetupState());
    store.set(dailyNotesCalendarAtom, initialDailyNotesCalendarState());
  }, [store]);

  const openQuickOpen = useCallback(async () => {
    const current = live.current.settings;
    const recents = readRecentFiles();
    store.set(quickOpenRecentAtom, recents);
    store.set(quickOpenQueryAtom, "");
    store.set(quickOpenFolderFilterAtom, null);
    store.set(quickOpenSearchItemsAtom, []);
    store.set(quickOpenCommandsAtom, quickOpenCommands(current));
    store.set(quickOpenSettingsAtom, current);
    store.set(quickOpenIndexingAtom, false);
    store.set(dailyNotesCalendarAtom, initialDailyNotesCalendarState());
    const scope = contextFolderScope(
      current.quickOpenContextFolders,
      recents.map((recent) => recent.path),
      current.quickOpenContextFolderDismissals,
      current.quickOpenContextFolderSuppressions,
    );
    try {
      await quickOpenSetScope(scope);
    } catch {
      return; // the palette stays closed
    }
    store.set(quickOpenOpenAtom, true);
  }, [store]);

  const beginDailyNotesSetup = useCallback(
    (localDate: string | null = null) => {
      store.set(dailyNotesSetupAtom, { ...initialDailyNotesSetupState(), open: true, pendingLocalDate: localDate });
      store.set(dailyNotesCalendarAtom, { open: false, cursorDate: localDate ?? todayLocalDate() });
      store.set(dailyNotesSetupPatternAtom, "YYYY/MM/DD");
    },
    [store],
  );

  const openDailyNote = useCallback(
    async (localDate: string) => {
      const current = live.current.settings;
      if (!isDailyNotesConfigured(current)) {
        beginDailyNotesSetup(localDate);
        return;
      }
      const answer = await dailyNotesOpenToday({ folderPath: current.dailyNotesFolder!, pattern: current.dailyNotesPattern, localDate });
      await live.current.actions.openPathInWorkspace(answer.path);
    },
    [beginDailyNotesSetup],
  );

  const beginDailyNotesCalendar = useCallback(
    (localDate: string = todayLocalDate()) => {
      store.set(dailyNotesCalendarAtom, { open: true, cursorDate: localDate });
      store.set(quickOpenQueryAtom, "");
      store.set(quickOpenSearchItemsAtom, []);
      store.set(quickOpenIndexingAtom, false);
    },
    [store],
  );

  const closeDailyNotesCalendar = useCallback(() => store.set(dailyNotesCalendarAtom, initialDailyNotesCalendarState()), [store]);

  const setDailyNotesCalendarCursor = useCallback(
    (localDate: string) => store.set(dailyNotesCalendarAtom, (calendar) => ({ ...calendar, cursorDate: localDate })),
    [store],
  );

  const openDailyCalendarDate = useCallback(
    async (localDate: string) => {
      if (isDailyNotesConfigured(live.current.settings)) closeQuickOpen();
      await openDailyNote(localDate);
    },
    [closeQuickOpen, openDailyNote],
  );

  const manageContextFolders = useCallback(async () => {
    closeQuickOpen();
    await appOpenSettings("context-folders");
  }, [closeQuickOpen]);

  /** Runs a palette command; answers whether the palette should close. */
  const runQuickOpenCommand = useCallback(
    async (id: string): Promise<"close" | "keep"> => {
      const { settings: current, updateSettings: update, actions: documents } = live.current;
      switch (id) {
        case "open-file":
          await documents.openFile();
          return "close";
        case "new-note":
          await documents.newFile();
          return "close";
        case "open-daily-note":
          beginDailyNotesCalendar(todayLocalDate());
          return "keep";
        case "appearance-settings":
          await appOpenSettings("appearance");
          return "close";
        case "context-folders":
          await appOpenSettings("context-folders");
          return "close";
        case "toggle-preview":
          await update({ editorViewMode: current.editorViewMode === "source" ? "live-preview" : "source", readingMode: false });
          return "close";
        case "toggle-reading":
          await update({ readingMode: !current.readingMode });
          return "close";
        default: {
          const patch = commandSettingsPatch(id);
          if (patch) await update(patch);
          return "close";
        }
      }
    },
    [beginDailyNotesCalendar],
  );

  const handleQuickOpenSelect = useCallback(
    async (entry: QuickOpenEntry) => {
      switch (entry.kind) {
        case "folder":
          store.set(quickOpenFolderFilterAtom, entry.path ?? null);
          store.set(quickOpenQueryAtom, "");
          return;
        case "command": {
          // Dialogs and settings writes can take long; the palette is out of the way meanwhile.
          const running = runQuickOpenCommand(entry.commandId ?? "");
          if (entry.commandId !== "open-daily-note") closeQuickOpen();
          if ((await running) === "close") closeQuickOpen();
          return;
        }
        case "daily-date":
          if (entry.configured) closeQuickOpen();
          if (entry.localDate) await openDailyNote(entry.localDate);
          return;
        default:
          closeQuickOpen();
          if (entry.path) await live.current.actions.openPathInWorkspace(entry.path);
      }
    },
    [store, closeQuickOpen, runQuickOpenCommand, openDailyNote],
  );

  const chooseDailyNotesFolder = useCallback(async () => {
    const fail = (failure: unknown) =>
      store.set(dailyNotesSetupAtom, (setup) => ({ ...setup, detecting: false, error: setupErrorText(failure) }));
    let folderPath: string | null;
    try {
      folderPath = (await pickFolderDialog())?.path ?? null;
    } catch (failure) {
      fail(failure);
      return;
    }
    if (!folderPath) return;
    store.set(dailyNotesSetupAtom, (setup) => ({ ...setup, open: true, folderPath, detecting: true, detection: null, error: null }));
    try {
      const detection = await dailyNotesDetectSetup(folderPath);
      store.set(dailyNotesSetupPatternAtom, isDailyNotePattern(detection?.pattern) ? detection.pattern : "YYYY/MM/DD");
      store.set(dailyNotesSetupAtom, (setup) => ({ ...setup, open: true, folderPath, detecting: false, detection, error: null }));
    } catch (failure) {
      fail(failure);
    }
  }, [store]);

  const completeDailyNotesSetup = useCallback(
    async (pattern: DailyNotePattern) => {
      const setup = store.get(dailyNotesSetupAtom);
      const folder = setup.folderPath;
      if (!folder) {
        store.set(dailyNotesSetupAtom, { ...setup, error: CHOOSE_FOLDER_FIRST });
        return;
      }
      const { settings: current, updateSettings: update, actions: documents } = live.current;
      await update({
        dailyNotesFolder: folder,
        dailyNotesPattern: pattern,
        dailyNotesOnboardingCompleted: true,
        quickOpenContextFolders: pinContextFolder(current.quickOpenContextFolders, folder, 10),
        quickOpenContextFolderDismissals: withoutFolder(current.quickOpenContextFolderDismissals, folder),
        quickOpenContextFolderSuppressions: withoutFolder(current.quickOpenContextFolderSuppressions, folder),
      });
      store.set(dailyNotesSetupAtom, initialDailyNotesSetupState());
      closeQuickOpen();
      const answer = await dailyNotesOpenToday({ folderPath: folder, pattern, localDate: setup.pendingLocalDate ?? todayLocalDate() });
      await documents.openPathInWorkspace(answer.path);
    },
    [store, closeQuickOpen],
  );

  const setQuickOpenQuery = useCallback((text: string) => store.set(quickOpenQueryAtom, text), [store]);
  const setQuickOpenFolderFilter = useCallback((path: string | null) => store.set(quickOpenFolderFilterAtom, path), [store]);

  const controller = {
    openQuickOpen,
    closeQuickOpen,
    handleQuickOpenSelect,
    manageContextFolders,
    beginDailyNotesSetup,
    beginDailyNotesCalendar,
    closeDailyNotesCalendar,
    chooseDailyNotesFolder,
    completeDailyNotesSetup,
    openDailyCalendarDate,
    setDailyNotesCalendarCursor,
    setQuickOpenQuery,
    setQuickOpenFolderFilter,
  };
  // Every member is a stable callback (they depend on the store alone), so the object is too.
  return useMemo(() => controller, Object.values(controller));
}

export type QuickOpenController = ReturnType<typeof useQuickOpen>;

/** Ctrl+K (Cmd+K on a Mac) opens the palette; with Shift or Alt the key passes on. */
export function isQuickOpenShortcut(event: KeyboardEvent): boolean {
  return (event.metaKey || event.ctrlKey) && !event.altKey && !event.shiftKey && event.key.toLowerCase() === "k";
}

export function useQuickOpenShortcut(): void {
  const { openQuickOpen } = useQuickOpen();
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (!isQuickOpenShortcut(event)) return;
      event.preventDefault();
      event.stopPropagation();
      void openQuickOpen();
    };
    window.addEventListener("keydown", onKeyDown, true);
    return () => window.removeEventListener("keydown", onKeyDown, true);
  }, [openQuickOpen]);
}

/** Searches 150 ms after the query or the folder filter last changed, while the palette is open. */
export function useQuickOpenSearch(): void {
  const store = useStore();
  const open = useAtomValue(quickOpenOpenAtom);
  const query = useAtomValue(quickOpenQueryAtom);
  const folderFilter = useAtomValue(quickOpenFolderFilterAtom);
  useEffect(() => {
    if (!open) return;
    if (query.trim().length === 0 && !folderFilter) {
      store.set(quickOpenSearchItemsAtom, []);
      store.set(quickOpenIndexingAtom, false);
      return;
    }
    const timer = setTimeout(() => {
      quickOpenSearch(query, folderFilter ?? null, null).then(
        (answer) => {
          store.set(quickOpenSearchItemsAtom, Array.isArray(answer?.items) ? answer.items : []);
          store.set(quickOpenIndexingAtom, answer?.indexing === true);
        },
        () => {}, // a failed search keeps the previous results
      );
    }, QUICK_OPEN_SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [store, open, query, folderFilter]);
}
