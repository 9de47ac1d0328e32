// The window's document operations for React views: one controller per window, shared through a
// provider, plus the disk polling hook.

import { useStore } from "jotai";
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { useAppSettings } from "../settings/AppSettingsProvider";
import { getAppSettingsSnapshot } from "../settings/store";
import {
  appOpenPath,
  appRevealInFinder,
  createMarkdownFile,
  listFolderEntries,
  newCanvasFileDialog,
  newMarkdownFileDialog,
  openMarkdownDialog,
  quickOpenRecordOpen,
  readMarkdownFile,
  readMarkdownFileStart,
  writeMarkdownFile,
} from "../shell/commands";
import { loadEditorWorkspace } from "./lazyLoads";
import type { FileSnapshot } from "../shell/hostTypes";
import { currentWindowLabel } from "../shell/windowAdapter";
import { ErrorBoundary } from "../shell/ErrorBoundary";
import { DiscardChangesDialog } from "./DiscardChangesDialog";
import { DocumentController, type DiscardChoice, type DiscardRequest, type DocumentHost, type TextReader } from "./documentController";
import { DISK_POLL_INTERVAL_MS } from "./tabsState";

export const commandDocumentHost: DocumentHost = {
  readMarkdownFile,
  readMarkdownFileStart,
  writeMarkdownFile,
  createMarkdownFile,
  listFolderEntries: (folderPath: string) => listFolderEntries(folderPath),
  appOpenPath,
  appRevealInFinder,
  openMarkdownDialog,
  newMarkdownFileDialog,
  newCanvasFileDialog,
  quickOpenRecordOpen,
};

const DocumentControllerContext = createContext<DocumentController | null>(null);

interface PendingQuestion {
  request: DiscardRequest;
  resolve: (choice: DiscardChoice) => void;
}

/** Owns the window's document controller and the question asked before unsaved edits go. */
export function DocumentsProvider({ children, host = commandDocumentHost }: { children: ReactNode; host?: DocumentHost }) {
  const store = useStore();
  const { updateSettings } = useAppSettings();
  const [question, setQuestion] = useState<PendingQuestion | null>(null);
  const questionRef = useRef<PendingQuestion | null>(null);

  const askBeforeDiscard = useCallback(
    (request: DiscardRequest) =>
      new Promise<DiscardChoice>((resolve) => {
        // A second question while one is open is answered "cancel": nothing is dropped.
        if (questionRef.current) return resolve("cancel");
        const pending = { request, resolve };
        questionRef.current = pending;
        setQuestion(pending);
      }),
    [],
  );

  const [controller] = useState(
    () =>
      new DocumentController({
        store,
        host,
        windowLabel: currentWindowLabel,
        getSettings: getAppSettingsSnapshot,
        updateSettings,
        loadEditorWorkspace,
        askBeforeDiscard,
      }),
  );
  controller.setDeps({ store, host, updateSettings, askBeforeDiscard });

  const answer = useCallback((choice: DiscardChoice) => {
    const pending = questionRef.current;
    questionRef.current = null;
    setQuestion(null);
    pending?.resolve(choice);
  }, []);

  useEffect(
    () => () => {
      controller.cancelAutosaves();
      questionRef.current?.resolve("cancel");
      questionRef.current = null;
    },
    [controller],
  );

  return (
    <DocumentControllerContext.Provider value={controller}>
      {children}
      <ErrorBoundary name="unsaved changes dialog">
        <DiscardChangesDialog request={question?.request ?? null} onChoose={answer} />
      </ErrorBoundary>
    </DocumentControllerContext.Provider>
  );
}

export function useDocumentController(): DocumentController {
  const controller = useContext(DocumentControllerContext);
  if (!controller) throw new Error("useDocumentActions must be used inside DocumentsProvider");
  return controller;
}

/** The document operations of the window; each reads the store's current value when it runs. */
export function useDocumentActions() {
  const controller = useDocumentController();
  return useMemo(
    () => ({
      flushSaveTab: (tabId: string, options?: { overwrite?: boolean }) => controller.flushSaveTab(tabId, options),
      flushSaveActive: (options?: { overwrite?: boolean }) => controller.flushSaveActive(options),
      flushDirtyTabs: () => controller.flushDirtyTabs(),
      loadFileIntoTab: (tabId: string, path: string) => controller.loadFileIntoTab(tabId, path),
      persistWindowSession: () => controller.persistWindowSession(),
      openPathInWorkspace: (path: string, options?: { newTab?: boolean }) => controller.openPathInWorkspace(path, options),
      restoreWindowSession: () => controller.restoreWindowSession(),
      openFile: () => controller.openFile(),
      newFile: () => controller.newFile(),
      newCanvas: () => controller.newCanvas(),
      activateTab: (tabId: string) => controller.activateTab(tabId),
      revealTabInFinder: (tabId: string) => controller.revealTabInFinder(tabId),
      closeTab: (tabId: string) => controller.closeTab(tabId),
      reloadActiveFromDisk: () => controller.reloadActiveFromDisk(),
      markTabDiskConflict: (tabId: string) => controller.markTabDiskConflict(tabId),
      markPathConflict: (path: string) => controller.markPathConflict(path),
      refreshTabDiskBaseline: (tabId: string, snapshot: FileSnapshot) => controller.refreshTabDiskBaseline(tabId, snapshot),
      updateActiveDocument: (text: string, options?: { dirty?: boolean; path?: string; version?: number }) =>
        controller.updateActiveDocument(text, options),
      noteDocumentEdit: (path: string, read: TextReader, options?: { dirty?: boolean }) => controller.noteDocumentEdit(path, read, options),
      saveTimers: controller.saveTimers,
    }),
    [controller],
  );
}

export type DocumentActions = ReturnType<typeof useDocumentActions>;

/** Compares every open tab with the disk every 3 seconds while the view is mounted. */
export function useDiskChangePolling(
  onReload: (tabId: string, path: string) => unknown,
  onConflict: (tabId: string) => unknown,
  onRefreshBaseline: (tabId: string, snapshot: FileSnapshot) => unknown,
): void {
  const controller = useDocumentController();
  const handlers = useRef({ onReload, onConflict, onRefreshBaseline });
  handlers.current = { onReload, onConflict, onRefreshBaseline };
  useEffect(() => {
    const timer = setInterval(() => {
      void controller.pollDiskOnce({
        onReload: (tabId, path) => handlers.current.onReload(tabId, path),
        onConflict: (tabId) => handlers.current.onConflict(tabId),
        onRefreshBaseline: (tabId, snapshot) => handlers.current.onRefreshBaseline(tabId, snapshot),
      });
    }, DISK_POLL_INTERVAL_MS);
    return () => clearInterval(timer);
  }, [controller]);
}
