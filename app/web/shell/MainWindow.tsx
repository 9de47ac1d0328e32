// The view of every main and editor window: the frame around the document workspace (title bar,
// tab strip, workspace, status bar, drop overlay) and the window's behaviour: what opens at start,
// the native menu's actions, shortcuts, dropped files, autosave and session timers, disk polling,
// update checks, the bridge's file changes and the flush before the window closes.

import { Provider as JotaiProvider, useAtomValue } from "jotai";
import { lazy, useCallback, useEffect, useRef, useState } from "react";
import { ThemeBackdrop } from "../appearance/ThemeBackdrop";
import { DocumentTabBar } from "../documents/DocumentTabBar";
import { fileKindOf, isEditableDocument } from "../lib/documentKinds";
import { getActiveTab, statusTextAtom, tabsStateAtom, tooLargeNotice, windowTitleAtom } from "../documents/tabsState";
import { DocumentsProvider, useDiskChangePolling, useDocumentActions, useDocumentController } from "../documents/useDocumentActions";
import { QuickOpenPalette } from "../quick-open/QuickOpenPalette";
import { useQuickOpen, useQuickOpenSearch, useQuickOpenShortcut } from "../quick-open/useQuickOpen";
import { contextFolderScope } from "../quick-open/contextFolders";
import { recentFilePaths } from "../quick-open/recentFiles";
import { useAppSettings } from "../settings/AppSettingsProvider";
import { getAppSettingsSnapshot } from "../settings/store";
import { appOpenSettings, appRelaunch, listenAppEvent, markdownDropResolve, quickOpenSetScope, takePendingOpenFile } from "./commands";
import { loadEditorWorkspace } from "../documents/lazyLoads";
import { ErrorBoundary } from "./ErrorBoundary";
import { WorkspacePane } from "./mainWindow/WorkspacePane";
import { isMacOS } from "./environment";
import { EditorOptionsMenu, EditorViewModeToggles, QuietAction, useEditorViewSettings } from "./mainWindow/editorViewControls";
import { PlainTextWorkspace } from "./mainWindow/PlainTextWorkspace";
import { checkForUpdates, IDLE_UPDATE_STATUS, useUpdateSchedule, type UpdateStatus } from "./mainWindow/updateChecks";
import "./mainWindow/mainWindow.css";
import { DRAG_REGION_ATTRIBUTE, NO_DRAG_ATTRIBUTE, type DragDropPayload } from "./platform";
import { closeCurrentWindow, getWindowAdapter, interceptWindowClose } from "./windowAdapter";

const EditorWorkspace = lazy(() => import("../documents/EditorWorkspace"));
const CanvasWorkspace = lazy(() => import("../documents/canvas/CanvasWorkspace"));

export const NOTICE_DURATION_MS = 6000;
export const SESSION_WRITE_DELAY_MS = 400;
export const MISSING_FILE_NOTICE = "this note's file is gone from disk (deleted, or moved by another program); its text stays here until you write it back";

const dragRegion = { [DRAG_REGION_ATTRIBUTE]: "" };
const noDrag = { [NO_DRAG_ATTRIBUTE]: "" };
const yieldToEventLoop = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/** A drag is worth showing when it carries a document or something that looks like a folder. */
export function isDroppableSelection(paths: string[]): boolean {
  return paths.some((path) => {
    if (isEditableDocument(path)) return true;
    const segments = path.split(/[/\\]/);
    const last = segments[segments.length - 1] ?? "";
    return last.length > 0 && !last.includes(".");
  });
}

/** Paths named by the bridge match open paths regardless of case, separators and a trailing slash. */
export const bridgePathKey = (path: string) => path.replace(/\\/g, "/").replace(/\/+$/, "").toLowerCase();

function useNotice(): [string | null, (text: string) => void] {
  const [notice, setNotice] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => void (timer.current && clearTimeout(timer.current)), []);
  const show = useCallback((text: string) => {
    if (timer.current) clearTimeout(timer.current);
    setNotice(text);
    timer.current = setTimeout(() => setNotice(null), NOTICE_DURATION_MS);
  }, []);
  return [notice, show];
}

function MainWindowFrame() {
  const tabsState = useAtomValue(tabsStateAtom);
  const statusText = useAtomValue(statusTextAtom);
  const windowTitle = useAtomValue(windowTitleAtom);
  const controller = useDocumentController();
  const actions = useDocumentActions();
  const { settings, updateSettings } = useAppSettings();
  const view = useEditorViewSettings();
  const quickOpen = useQuickOpen();
  useQuickOpenShortcut();
  useQuickOpenSearch();
  const [updateStatus, setUpdateStatus] = useState<UpdateStatus>(IDLE_UPDATE_STATUS);
  const [dragging, setDragging] = useState(false);
  const [scanning, setScanning] = useState(false);
  const [notice, showNotice] = useNotice();
  const mounted = useRef(false);
  const startRequested = useRef(false);
  // Until the start has opened the pending file or restored the session, the (still empty) tabs
  // must not be written over the session they are about to restore.
  const startDone = useRef(false);

  const activeTab = getActiveTab(tabsState);
  const activeDocument = activeTab?.document ?? null;
  const hasTabs = tabsState.tabs.length > 0;

  const { openQuickOpen: startQuickOpen } = quickOpen;
  const openQuickOpen = useCallback(() => void startQuickOpen(), [startQuickOpen]);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  // Start: the file the host queued for this window, else the saved tabs. Asked once per page,
  // also when the view is mounted twice.
  useEffect(() => {
    loadEditorWorkspace().catch(() => {});
    if (startRequested.current) return;
    startRequested.current = true;
    takePendingOpenFile()
      .then(async (answer) => {
        if (!mounted.current) return;
        try {
          if (answer?.path) await controller.openPathInWorkspace(answer.path);
          else await controller.restoreWindowSession();
        } finally {
          startDone.current = true;
        }
      })
      .catch(() => {
        // Without an answer nothing is opened and the session is not restored.
        startDone.current = true;
      });
  }, [controller]);

  // Menu actions run one after another.
  const menuHandlers = useRef<Record<string, () => Promise<unknown> | unknown>>({});
  menuHandlers.current = {
    newFile: () => controller.newFile(),
    newCanvas: () => controller.newCanvas(),
    open: () => controller.openFile(),
    save: () => {
      const active = getActiveTab(controller.state);
      return active ? controller.flushSaveTab(active.id, { overwrite: active.document.conflict }) : undefined;
    },
    checkUpdates: () => checkForUpdates(true, (status) => mounted.current && setUpdateStatus(status)),
    quickOpen: () => openQuickOpen(),
  };

  useEffect(() => {
    let disposed = false;
    let menuQueue: Promise<unknown> = Promise.resolve();
    const unlisteners = [
      listenAppEvent<{ path?: unknown }>("orvex://open-file", (payload) => {
        if (typeof payload?.path === "string" && payload.path) void controller.openPathInWorkspace(payload.path);
      }),
      listenAppEvent<{ action?: unknown }>("orvex://menu", (payload) => {
        const handler = typeof payload?.action === "string" ? menuHandlers.current[payload.action] : undefined;
        if (!handler) return;
        menuQueue = menuQueue.then(() => (disposed ? undefined : handler())).catch((error: unknown) => console.error("orvex: menu action failed", error));
      }),
      listenAppEvent<{ paths?: unknown }>("orvex://bridge-files-updated", async (payload) => {
        const paths = Array.isArray(payload?.paths) ? payload.paths.filter((path): path is string => typeof path === "string") : [];
        if (paths.length === 0) return;
        const keys = new Set(paths.map(bridgePathKey));
        for (const tab of controller.state.tabs) {
          if (disposed) return;
          const path = tab.document.path;
          if (!path || tab.document.dirty || !keys.has(bridgePathKey(path))) continue;
          await controller.loadFileIntoTab(tab.id, path);
        }
      }),
    ];
    return () => {
      disposed = true;
      for (const unlisten of unlisteners) void unlisten.then((stop) => stop());
    };
  }, [controller]);

  // Shortcuts.
  useEffect(() => {
    const plainModifier = (event: KeyboardEvent) => (event.metaKey || event.ctrlKey) && !event.shiftKey && !event.altKey;
    const onKeyDownCapture = (event: KeyboardEvent) => {
      if (!plainModifier(event) || event.key.toLowerCase() !== "w") return;
      const { tabs, activeTabId } = controller.state;
      event.preventDefault();
      if (tabs.length === 0) {
        void closeCurrentWindow().catch(() => {});
        return;
      }
      const target = tabs.length === 1 ? tabs[0]!.id : activeTabId;
      if (target) void controller.closeTab(target);
    };
    const onKeyDown = (event: KeyboardEvent) => {
      if (!(event.metaKey || event.ctrlKey)) return;
      if (plainModifier(event) && event.key === ",") {
        event.preventDefault();
        void appOpenSettings("appearance").catch(() => {});
      }
    };
    window.addEventListener("keydown", onKeyDownCapture, true);
    window.addEventListener("keydown", onKeyDown);
    return () => {
      window.removeEventListener("keydown", onKeyDownCapture, true);
      window.removeEventListener("keydown", onKeyDown);
    };
  }, [controller]);

  // Files and folders dropped on the window.
  const handleDroppedPaths = useCallback(
    async (paths: string[]) => {
      setScanning(true);
      try {
        const answer = await markdownDropResolve(paths);
        if (!answer?.paths?.length) return;
        const current = getAppSettingsSnapshot();
        const scope = [
          ...(answer.scopePaths ?? []),
          ...contextFolderScope(
            current.quickOpenContextFolders,
            recentFilePaths(),
            current.quickOpenContextFolderDismissals,
            current.quickOpenContextFolderSuppressions,
          ),
        ];
        quickOpenSetScope(scope).catch(() => {});
        if (answer.paths.length > 1) showNotice(`opened ${answer.paths.length} files`);
        loadEditorWorkspace().catch(() => {});
        for (const [index, path] of answer.paths.entries()) {
          if (index > 0) await yieldToEventLoop();
          if (!mounted.current) return;
          await controller.openPathInWorkspace(path, { newTab: index > 0 });
        }
      } catch {
        // A drop that cannot be resolved opens nothing.
      } finally {
        if (mounted.current) setScanning(false);
      }
    },
    [controller, showNotice],
  );

  useEffect(() => {
    const subscription = getWindowAdapter()
      .onDragDropEvent((payload: DragDropPayload) => {
        const paths = Array.isArray(payload?.paths) ? payload.paths : [];
        if (payload?.type === "enter") setDragging(isDroppableSelection(paths));
        else if (payload?.type === "leave") setDragging(false);
        else if (payload?.type === "drop") {
          setDragging(false);
          void handleDroppedPaths(paths);
        }
      })
      .catch(() => () => {});
    return () => void subscription.then((stop) => stop());
  }, [handleDroppedPaths]);

  // Autosave: each savable tab 700 ms after the last change to the tabs.
  useEffect(() => {
    controller.scheduleAutosave();
  }, [controller, tabsState.tabs]);
  useEffect(() => () => controller.cancelAutosaves(), [controller]);

  // The session: 400 ms after the last change, when the page goes, and before the window closes.
  useEffect(() => {
    const timer = setTimeout(() => startDone.current && controller.persistWindowSession(), SESSION_WRITE_DELAY_MS);
    return () => clearTimeout(timer);
  }, [controller, tabsState]);
  useEffect(() => {
    const onPageHide = () => startDone.current && controller.persistWindowSession();
    window.addEventListener("pagehide", onPageHide);
    return () => window.removeEventListener("pagehide", onPageHide);
  }, [controller]);
  useEffect(() => {
    const registration = interceptWindowClose(async (_request, control) => {
      if (!mounted.current) return true;
      return controller.prepareWindowClose({ quitting: control.quitting, holdExit: control.holdExit });
    }).catch(() => () => {});
    return () => void registration.then((stop) => stop());
  }, [controller]);

  useDiskChangePolling(actions.loadFileIntoTab, actions.markTabDiskConflict, actions.refreshTabDiskBaseline);
  useUpdateSchedule(setUpdateStatus);

  useEffect(() => {
    getWindowAdapter()
      .setTitle(windowTitle)
      .catch(() => {});
  }, [windowTitle]);

  // A read-only note is read in reading mode (the setting is shared and stays on).
  const largeNoteNotice = activeDocument ? tooLargeNotice(activeDocument) : null;
  const readOnlyMarkdown = Boolean(activeDocument?.path && activeDocument.readOnly && activeDocument.kind === "markdown" && !largeNoteNotice);
  useEffect(() => {
    if (readOnlyMarkdown && !settings.readingMode) void updateSettings({ readingMode: true }).catch(() => {});
  }, [readOnlyMarkdown, settings.readingMode, updateSettings]);

  const [videoBackdrop, setVideoBackdrop] = useState(false);
  const conflict = Boolean(activeDocument?.conflict);
  // A note whose file is gone can be written back where it was ("overwrite"); nothing to reload.
  const missing = !conflict && Boolean(activeDocument?.missing);
  const overwriteAction = <QuietAction onClick={() => void actions.flushSaveActive({ overwrite: true })}>overwrite</QuietAction>;
  const conflictActions = (
    <>
      <QuietAction onClick={() => void actions.reloadActiveFromDisk()}>reload</QuietAction>
      <span className="action-separator" aria-hidden="true">
        ·
      </span>
      {overwriteAction}
    </>
  );
  // Only a document still being read for the first time waits behind the placeholder; one the
  // user emptied stays in its editor while it is saved (remounting it would drop the focus).
  const canShowDocument =
    activeDocument !== null && !(activeDocument.saving && activeDocument.text === "" && activeDocument.diskModified === null);

  return (
    <main className={`app-shell${hasTabs ? " app-shell-has-tabs" : ""}`} data-theme-video-backdrop={videoBackdrop ? "true" : "false"}>
      <ThemeBackdrop onPresenceChange={setVideoBackdrop} />
      {(dragging || scanning) && (
        <div className="markdown-drop-overlay" aria-hidden="true">
          <span>{scanning ? "scanning folder…" : "drop notes, canvas files, or folders to open"}</span>
        </div>
      )}
      <header className="titlebar" {...dragRegion}>
        <div className="titlebar-side titlebar-side-leading" {...dragRegion}>
          {conflict && (
            <span className="titlebar-actions" aria-label="conflict actions" {...noDrag}>
              {conflictActions}
            </span>
          )}
        </div>
        <div className="titlebar-drag-region" {...dragRegion} />
        <div className="titlebar-side titlebar-side-trailing" {...dragRegion}>
          {activeDocument?.path && activeDocument.kind !== "canvas" && (
            <span className="titlebar-actions titlebar-editor-controls" aria-label="editor controls" {...noDrag}>
              <EditorViewModeToggles
                settings={view.settings}
                fileReadOnly={activeDocument.readOnly}
                onToggleEditorMode={view.toggleEditorMode}
                onToggleReadingMode={view.toggleReadingMode}
              />
              <span className="action-separator" aria-hidden="true">
                ·
              </span>
              <EditorOptionsMenu
                fullWidth={view.settings.fullWidth}
                showLineNumbers={view.settings.showLineNumbers}
                gutter={view.settings.gutter}
                highlightActiveLine={view.settings.highlightActiveLine}
                markdownTablesFitWidth={view.settings.markdownTablesFitWidth}
                onSetFullWidth={view.setFullWidth}
                onSetShowLineNumbers={view.setShowLineNumbers}
                onSetGutter={view.setGutter}
                onSetHighlightActiveLine={view.setHighlightActiveLine}
                onSetMarkdownTablesFitWidth={view.setMarkdownTablesFitWidth}
              />
            </span>
          )}
          {updateStatus.kind === "ready" && (
            <span className="titlebar-actions" {...noDrag}>
              <QuietAction onClick={() => void appRelaunch().catch(() => {})}>restart to upgrade</QuietAction>
            </span>
          )}
        </div>
      </header>

      {hasTabs && (
        <nav className="document-tab-strip" aria-label="open documents">
          <ErrorBoundary name="tab bar">
            <DocumentTabBar />
          </ErrorBoundary>
        </nav>
      )}

      <section className="workspace">
        {(activeDocument?.error || missing || largeNoteNotice) && (
          <output className="notice-row">
            {activeDocument?.error ?? (missing ? MISSING_FILE_NOTICE : largeNoteNotice)}
            {conflict && <span className="notice-actions">{conflictActions}</span>}
            {missing && <span className="notice-actions">{overwriteAction}</span>}
          </output>
        )}
        {activeTab && activeDocument?.path ? (
          canShowDocument && fileKindOf(activeDocument.path) === "markdown" ? (
            <WorkspacePane name="note" documentKey={activeTab.id}>
              <EditorWorkspace
                filePath={activeDocument.path}
                documentText={activeDocument.text}
                settings={settings}
                fileReadOnly={activeDocument.readOnly}
                videoBackdropChrome={videoBackdrop}
                onDocumentTextChange={actions.updateActiveDocument}
                onDocumentEdited={actions.noteDocumentEdit}
                onOpenPath={actions.openPathInWorkspace}
              />
            </WorkspacePane>
          ) : canShowDocument && fileKindOf(activeDocument.path) === "canvas" ? (
            <WorkspacePane name="canvas" documentKey={activeTab.id}>
              <CanvasWorkspace
                filePath={activeDocument.path}
                documentText={activeDocument.text}
                fileReadOnly={activeDocument.readOnly}
                onDocumentTextChange={actions.updateActiveDocument}
                onOpenPath={actions.openPathInWorkspace}
              />
            </WorkspacePane>
          ) : canShowDocument ? (
            <WorkspacePane name="text view" documentKey={activeTab.id}>
              <PlainTextWorkspace
                key={activeTab.id}
                filePath={activeDocument.path}
                documentText={activeDocument.text}
                fileReadOnly={activeDocument.readOnly}
                onDocumentTextChange={actions.updateActiveDocument}
              />
            </WorkspacePane>
          ) : (
            <div className="workspace-loading" aria-busy="true" />
          )
        ) : (
          <section className="empty-state">
            <div className="empty-state-lead">no document open</div>
            <div className="empty-state-copy">open a markdown or canvas file to begin editing.</div>
            <div className="empty-state-actions">
              <button type="button" className="primary-button" onClick={() => void actions.newFile()}>
                new note
              </button>
              <button type="button" className="secondary-button" onClick={() => void actions.newCanvas()}>
                new canvas
              </button>
              <button type="button" className="secondary-button" onClick={() => void actions.openFile()}>
                open
              </button>
            </div>
            <div className="empty-state-hint">
              or
              <button type="button" className="quiet-action" onClick={openQuickOpen}>
                quick open
              </button>
              with <kbd className="empty-state-kbd">{isMacOS() ? "⌘K" : "Ctrl+K"}</kbd>
            </div>
          </section>
        )}
      </section>

      <footer className={`statusbar${conflict || updateStatus.kind === "ready" ? " statusbar-with-actions" : ""}`}>
        <span>{statusText}</span>
        {notice && <span>{notice}</span>}
        {updateStatus.message && <span>{updateStatus.message}</span>}
      </footer>
      <ErrorBoundary name="quick open">
        <QuickOpenPalette />
      </ErrorBoundary>
    </main>
  );
}

export function MainWindow() {
  return (
    <JotaiProvider>
      <DocumentsProvider>
        <ErrorBoundary name="window" block>
          <MainWindowFrame />
        </ErrorBoundary>
      </DocumentsProvider>
    </JotaiProvider>
  );
}

export default MainWindow;
