// The view of every main and editor window: the frame around the document workspace (title bar,
// tab strip, workspace, status bar, drop overlay) and the window's behaviour: what opens at start,
// the native menu's actions, shortcuts, dropped files, autosave and session timers, disk polling,
// update checks, the bridge's file changes and the flush before the window closes.

import { Provider as JotaiProvider, useAtomValue } from "jotai";
import { lazy, useCallback, useEffect, useState } from "react";
import { ThemeBackdrop } from "../appearance/ThemeBackdrop";
import { DocumentTabBar } from "../documents/DocumentTabBar";
import { fileKindOf } from "../lib/documentKinds";
import { flushPendingEdits } from "../lib/pendingEdits";
import { activeTabAtom, getActiveTab, hasTabsAtom, statusTextAtom, tooLargeNotice, windowTitleAtom } from "../documents/tabsState";
import { DocumentsProvider, useDocumentActions, useDocumentController } from "../documents/useDocumentActions";
import { QuickOpenPalette } from "../quick-open/QuickOpenPalette";
import { useQuickOpen, useQuickOpenSearch, useQuickOpenShortcut } from "../quick-open/useQuickOpen";
import { useAppSettings } from "../settings/AppSettingsProvider";
import { appRelaunch } from "./commands";
import { ErrorBoundary } from "./ErrorBoundary";
import { WorkspacePane } from "./mainWindow/WorkspacePane";
import { isMacOS } from "./environment";
import { EditorOptionsMenu, EditorViewModeToggles, QuietAction, useEditorViewSettings } from "./mainWindow/editorViewControls";
import { PlainTextWorkspace } from "./mainWindow/PlainTextWorkspace";
import { useAppEvents } from "./mainWindow/useAppEvents";
import { useDocumentTimers } from "./mainWindow/useDocumentTimers";
import { useDroppedFiles } from "./mainWindow/useDroppedFiles";
import { useNotice } from "./mainWindow/useNotice";
import { useMountedRef, useWindowStart } from "./mainWindow/useWindowStart";
import { loadWorkspaceModule } from "../documents/lazyLoads";
import { useLoaded } from "../documents/useLoaded";
import { useWindowShortcuts } from "./mainWindow/useWindowShortcuts";
import { checkForUpdates, IDLE_UPDATE_STATUS, useUpdateSchedule, type UpdateStatus } from "./mainWindow/updateChecks";
import "./mainWindow/mainWindow.css";
import { DRAG_REGION_ATTRIBUTE, NO_DRAG_ATTRIBUTE } from "./platform";
import { getWindowAdapter } from "./windowAdapter";
import { reportTo } from "./errorSink";

export { bridgePathKey } from "./mainWindow/useAppEvents";
export { isDroppableSelection } from "./mainWindow/useDroppedFiles";
export { NOTICE_DURATION_MS } from "./mainWindow/useNotice";
export { SESSION_WRITE_DELAY_MS } from "../documents/documentController";

const LazyEditorWorkspace = lazy(loadWorkspaceModule);
const CanvasWorkspace = lazy(() => import("../documents/canvas/CanvasWorkspace"));

export const MISSING_FILE_NOTICE = "this note's file is gone from disk (deleted, or moved by another program); its text stays here until you write it back";

const dragRegion = { [DRAG_REGION_ATTRIBUTE]: "" };
const noDrag = { [NO_DRAG_ATTRIBUTE]: "" };

/** The window title follows the active tab (its name, a dot while it has unsaved edits). */
function useWindowTitle(): void {
  const windowTitle = useAtomValue(windowTitleAtom);
  useEffect(() => {
    getWindowAdapter()
      .setTitle(windowTitle)
      .catch(reportTo("set the window title"));
  }, [windowTitle]);
}

function MainWindowFrame() {
  // The frame renders again when the active tab, the tab count or the status text change; the
  // timers follow the store by themselves, and typing changes none of these.
  const activeTab = useAtomValue(activeTabAtom);
  const hasTabs = useAtomValue(hasTabsAtom);
  const statusText = useAtomValue(statusTextAtom);
  const controller = useDocumentController();
  const actions = useDocumentActions();
  const { settings, updateSettings } = useAppSettings();
  const view = useEditorViewSettings();
  const quickOpen = useQuickOpen();
  useQuickOpenShortcut();
  useQuickOpenSearch();
  const [updateStatus, setUpdateStatus] = useState<UpdateStatus>(IDLE_UPDATE_STATUS);
  const [notice, showNotice] = useNotice();
  const mounted = useMountedRef();
  const startDone = useWindowStart(controller, mounted);

  const activeDocument = activeTab?.document ?? null;

  const { openQuickOpen: startQuickOpen } = quickOpen;
  const openQuickOpen = useCallback(() => void startQuickOpen(), [startQuickOpen]);

  // Menu actions run one after another.
  useAppEvents(controller, {
    newFile: () => controller.newFile(),
    newCanvas: () => controller.newCanvas(),
    open: () => controller.openFile(),
    save: () => {
      // What is typed and not yet in the note (a table cell, a property being edited) is saved too.
      flushPendingEdits();
      const active = getActiveTab(controller.state);
      return active ? controller.flushSaveTab(active.id, { overwrite: active.document.conflict }) : undefined;
    },
    checkUpdates: () => checkForUpdates(true, (status) => mounted.current && setUpdateStatus(status)),
    quickOpen: () => openQuickOpen(),
  });
  useWindowShortcuts(controller);
  const { dragging, scanning } = useDroppedFiles(controller, mounted, showNotice);
  useDocumentTimers(controller, mounted, startDone);
  useUpdateSchedule(setUpdateStatus);
  useWindowTitle();

  // A read-only note is read in reading mode (the setting is shared and stays on).
  const largeNoteNotice = activeDocument ? tooLargeNotice(activeDocument) : null;
  const readOnlyMarkdown = Boolean(activeDocument?.path && activeDocument.readOnly && activeDocument.kind === "markdown" && !largeNoteNotice);
  useEffect(() => {
    if (readOnlyMarkdown && !settings.readingMode) void updateSettings({ readingMode: true }).catch(reportTo("switch reading mode on"));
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
  // The workspace's code, rendered without suspending once it is in (the lazy component stands
  // in only if loading it failed, to show the failure).
  const EditorWorkspace = useLoaded(loadWorkspaceModule, LazyEditorWorkspace);
  const canShowDocument =
    activeDocument !== null && !(activeDocument.saving && activeDocument.text === "" && activeDocument.diskModified === null);
  // What every kind of workspace is given of the active document.
  const documentProps = (filePath: string) => ({
    filePath,
    documentText: activeDocument?.text ?? "",
    documentTextVersion: activeDocument?.textVersion ?? 0,
    fileReadOnly: activeDocument?.readOnly,
    onDocumentTextChange: actions.updateActiveDocument,
  });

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
              <QuietAction onClick={() => void appRelaunch().catch(reportTo("restart to upgrade"))}>restart to upgrade</QuietAction>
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
          !canShowDocument ? (
            <div className="workspace-loading" aria-busy="true" />
          ) : fileKindOf(activeDocument.path) === "markdown" ? (
            <WorkspacePane name="note" documentKey={activeTab.id}>
              {EditorWorkspace === null ? (
                <div className="workspace-loading" aria-busy="true" />
              ) : (
                <EditorWorkspace
                  {...documentProps(activeDocument.path)}
                  settings={settings}
                  videoBackdropChrome={videoBackdrop}
                  onDocumentEdited={actions.noteDocumentEdit}
                  onTypingConflict={actions.markPathConflict}
                  onOpenPath={actions.openPathInWorkspace}
                  onNotice={showNotice}
                />
              )}
            </WorkspacePane>
          ) : fileKindOf(activeDocument.path) === "canvas" ? (
            <WorkspacePane name="canvas" documentKey={activeTab.id}>
              <CanvasWorkspace {...documentProps(activeDocument.path)} onOpenPath={actions.openPathInWorkspace} />
            </WorkspacePane>
          ) : (
            <WorkspacePane name="text view" documentKey={activeTab.id}>
              <PlainTextWorkspace key={activeTab.id} {...documentProps(activeDocument.path)} />
            </WorkspacePane>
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
