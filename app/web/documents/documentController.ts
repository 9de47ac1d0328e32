// Every operation on a window's open documents: open, save, reload, close, the dialogs, the
// session and the disk polling. One controller per window; it reads the tab store afresh after
// every await and patches only the tab it started with, found by id.
//
// Two rules keep edits from being lost:
// - Closing a tab or the window never drops unsaved edits silently. A dirty tab is saved first;
//   one that cannot be saved (in conflict, its save failed, read-only) stays open and the user is
//   asked to cancel, discard or overwrite.
// - Disk answers never act on a state they did not see. Each tab has an I/O generation, bumped
//   when a save or load starts and ends; a poll answer whose probe started under another
//   generation is dropped, and a reload keeps the text typed while the read was under way.

import type { createStore } from "jotai";
import type { AppSettings } from "../lib/appSettings";
import type { FileSnapshot, FileStart, PathResult, PathsResult, WriteMarkdownArgs, WriteMarkdownResult } from "../shell/hostTypes";
import { baseName, parentDirOf } from "../shell/pathHelpers";
import { normalizeFolderKey } from "../lib/contextFolders";
import { recordRecentFile } from "../lib/recentFiles";
import { fileKindOf, isEditableDocument } from "../lib/documentKinds";
import { isReadOnlySnapshot } from "../lib/frontmatter/frontmatter";
import {
  createTabId,
  decideDiskSync,
  emptyDocumentState,
  errorMessageOf,
  findTab,
  findTabByPath,
  getActiveTab,
  isConflictMessage,
  isMissingFileMessage,
  isTabSavable,
  isTooLargeToEdit,
  tabsStateAtom,
  updateTabDocument,
  type DocumentState,
  type DocumentTab,
  type TabsState,
} from "./tabsState";
import { readWindowSession, sessionFromTabs, writeWindowSession } from "./windowSession";
import { reportTo, whenSettled } from "../shell/errorSink";
import { flushPendingEdits } from "../lib/pendingEdits";

export type JotaiStore = ReturnType<typeof createStore>;

/** A note the user may not write (the owner-write bit, its frontmatter), or too large to edit. */
const readOnlyOf = (snapshot: FileSnapshot) => isReadOnlySnapshot(snapshot) || isTooLargeToEdit(snapshot.text);

/** The host operations the documents use (the command wrappers in the program). */
export interface DocumentHost {
  readMarkdownFile(path: string): Promise<FileSnapshot>;
  /** A note's size and modified time, and no text while that time is still `knownModified`. */
  readMarkdownFileStart?(path: string, maxBytes: number, knownModified: number | null): Promise<FileStart>;
  writeMarkdownFile(args: WriteMarkdownArgs): Promise<WriteMarkdownResult>;
  /** Creates a file that must not exist yet (its missing folders too). */
  createMarkdownFile(path: string, text: string): Promise<unknown>;
  /** Lists a folder; fails when it is not there. */
  listFolderEntries(folderPath: string): Promise<unknown>;
  appOpenPath(filePath: string): Promise<unknown>;
  appRevealInFinder(filePath: string): Promise<unknown>;
  openMarkdownDialog(defaultFolder?: string | null): Promise<PathsResult>;
  newMarkdownFileDialog(defaultFolder?: string | null): Promise<PathResult>;
  newCanvasFileDialog(defaultFolder?: string | null): Promise<PathResult>;
  quickOpenRecordOpen(path: string): Promise<unknown>;
}

export type DiscardChoice = "cancel" | "discard" | "overwrite";

/** What the user is asked about before unsaved edits could be lost. */
export interface DiscardRequest {
  /** The documents concerned (one for a tab, all still dirty for a window). */
  documents: DocumentState[];
  /** Whether "overwrite" can help (some document has a path and is not read-only). */
  canOverwrite: boolean;
}

export interface DocumentControllerDeps {
  store: JotaiStore;
  host: DocumentHost;
  windowLabel: () => string;
  getSettings: () => AppSettings;
  updateSettings: (partial: Partial<AppSettings>) => Promise<void>;
  loadEditorWorkspace: () => Promise<unknown>;
  askBeforeDiscard: (request: DiscardRequest) => Promise<DiscardChoice>;
}

export const AUTOSAVE_DELAY_MS = 700;
export const SESSION_WRITE_DELAY_MS = 400;

const yieldToEventLoop = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/** Reads the text an editor holds for a tab: the edits it has not handed to the store yet. */
/** An editor's whole text and the number it gave it (`DocumentState.textVersion`). */
export interface EditorText {
  text: string;
  version: number;
}

export type TextReader = () => EditorText;

export class DocumentController {
  /** Pending autosave timers by tab id. */
  readonly saveTimers = new Map<string, ReturnType<typeof setTimeout>>();
  /** When each pending autosave is due, and when its timer wakes (a later change moves the first only). */
  private readonly saveDue = new Map<string, number>();
  private readonly saveWake = new Map<string, number>();
  /**
   * Tabs whose editor holds edits newer than the store's text. Typing only marks the tab edited;
   * the text is read from the editor when something needs it (a save, a disk check, a close).
   */
  private readonly liveTexts = new Map<string, TextReader>();
  private readonly generations = new Map<string, number>();
  private readonly inFlightIo = new Map<string, Promise<void>>();
  private readonly probing = new Set<string>();

  constructor(private deps: DocumentControllerDeps) {}

  /** Lets the view hand over fresh callbacks (settings, dialogs) without rebuilding the controller. */
  setDeps(deps: Partial<DocumentControllerDeps>): void {
    this.deps = { ...this.deps, ...deps };
  }

  // -------------------------------------------------------------------------------------------
  // Store access

  get state(): TabsState {
    return this.deps.store.get(tabsStateAtom);
  }

  private setState(next: TabsState | ((state: TabsState) => TabsState)): void {
    const value = typeof next === "function" ? next(this.state) : next;
    this.deps.store.set(tabsStateAtom, value);
  }

  private patchTab(tabId: string, update: Partial<DocumentState> | ((document: DocumentState) => DocumentState)): void {
    this.setState((state) => updateTabDocument(state, tabId, update));
  }

  private tab(tabId: string): DocumentTab | null {
    return findTab(this.state, tabId);
  }

  generationOf(tabId: string): number {
    return this.generations.get(tabId) ?? 0;
  }

  private bumpGeneration(tabId: string): void {
    this.generations.set(tabId, this.generationOf(tabId) + 1);
  }

  private preloadEditor(): void {
    this.deps.loadEditorWorkspace().catch(() => {
      // The workspace view shows its own loading state; a failed preload is retried there.
    });
  }

  /** Runs a save or load of a tab, keeping its generation and its in-flight promise. */
  private async trackIo(tabId: string, work: () => Promise<void>): Promise<void> {
    this.bumpGeneration(tabId);
    const running = (async () => {
      try {
        await work();
      } finally {
        this.bumpGeneration(tabId);
      }
    })();
    this.inFlightIo.set(tabId, running);
    try {
      await running;
    } finally {
      if (this.inFlightIo.get(tabId) === running) this.inFlightIo.delete(tabId);
    }
  }

  private markReadingModeFor(document: Pick<DocumentState, "readOnly" | "kind" | "text">): void {
    // A note read-only only for its size is no reason to switch every window to reading mode.
    if (!document.readOnly || document.kind !== "markdown" || isTooLargeToEdit(document.text)) return;
    if (this.deps.getSettings().readingMode) return;
    this.deps.updateSettings({ readingMode: true }).catch(reportTo("switch reading mode on"));
  }

  // -------------------------------------------------------------------------------------------
  // Saving

  async flushSaveTab(tabId: string, { overwrite = false }: { overwrite?: boolean } = {}): Promise<void> {
    this.syncText(tabId);
    const tab = this.tab(tabId);
    if (!tab || !tab.document.path || tab.document.saving) return;
    // A tab whose file could not be read holds none of its text; with no baseline the write
    // would replace the file unchecked.
    if (tab.document.kind === null && tab.document.diskModified === null) return;
    const { path, text, diskModified } = tab.document;
    this.patchTab(tabId, { saving: true, error: null });
    await this.trackIo(tabId, async () => {
      let gone = false;
      try {
        let answer: WriteMarkdownResult;
        try {
          answer = await this.deps.host.writeMarkdownFile({ path, text, expectedModified: diskModified, overwrite });
        } catch (failure) {
          gone = isMissingFileMessage(errorMessageOf(failure, ""));
          // Overwriting a note that another program deleted or moved away puts it back.
          if (!overwrite || !gone) throw failure;
          answer = await this.recreateMissingFile(path, text);
        }
        this.patchTab(tabId, (document) => ({
          ...document,
          path: answer.path,
          diskModified: answer.modified,
          saving: false,
          error: null,
          conflict: false,
          missing: false,
          dirty: document.text === text && !this.liveTexts.has(tabId) ? false : document.dirty,
        }));
      } catch (failure) {
        const message = errorMessageOf(failure, "failed to save file");
        this.patchTab(tabId, (document) => ({
          ...document,
          saving: false,
          // A file that is gone says so plainly (the status shows it) rather than the host's words.
          error: isMissingFileMessage(message) ? null : message,
          missing: document.missing || gone,
          conflict: document.conflict || isConflictMessage(message),
        }));
      }
    });
  }

  /**
   * Creates the note again at its path with the tab's text. When its folder is gone too (renamed
   * or removed), nothing is created: the text stays in the tab and the error says why.
   */
  private async recreateMissingFile(path: string, text: string): Promise<WriteMarkdownResult> {
    const folder = parentDirOf(path);
    if (folder !== null) {
      try {
        await this.deps.host.listFolderEntries(folder);
      } catch {
        throw folderGoneMessage(folder);
      }
    }
    await this.deps.host.createMarkdownFile(path, text);
    const snapshot = await this.deps.host.readMarkdownFile(path);
    return { path: snapshot.path, modified: snapshot.modified };
  }

  async flushSaveActive(options: { overwrite?: boolean } = {}): Promise<void> {
    const active = getActiveTab(this.state);
    if (active) await this.flushSaveTab(active.id, options);
  }

  async flushDirtyTabs(): Promise<void> {
    const savable = this.state.tabs.filter((tab) => isTabSavable(tab.document));
    await Promise.all(savable.map((tab) => this.flushSaveTab(tab.id)));
  }

  /**
   * Autosave: every savable tab is saved `delay` after the last change. A change moves the time a
   * tab is due; its timer stays and, when it wakes early, sleeps for the rest.
   */
  scheduleAutosave(delay = AUTOSAVE_DELAY_MS): void {
    const now = Date.now();
    const due = now + delay;
    for (const tab of this.state.tabs) {
      if (!isTabSavable(tab.document)) {
        this.cancelAutosave(tab.id);
        continue;
      }
      this.saveDue.set(tab.id, due);
      const wake = this.saveWake.get(tab.id);
      if (wake === undefined || wake > due) this.armAutosave(tab.id, delay);
    }
  }

  private armAutosave(tabId: string, delay: number): void {
    const pending = this.saveTimers.get(tabId);
    if (pending !== undefined) clearTimeout(pending);
    this.saveWake.set(tabId, Date.now() + delay);
    const timer = setTimeout(() => {
      const left = (this.saveDue.get(tabId) ?? 0) - Date.now();
      if (left > 0) {
        this.armAutosave(tabId, left);
        return;
      }
      this.forgetAutosave(tabId);
      const tab = this.tab(tabId);
      if (tab && isTabSavable(tab.document)) void this.flushSaveTab(tabId);
    }, delay);
    this.saveTimers.set(tabId, timer);
  }

  private forgetAutosave(tabId: string): void {
    this.saveTimers.delete(tabId);
    this.saveDue.delete(tabId);
    this.saveWake.delete(tabId);
  }

  cancelAutosaves(): void {
    for (const timer of this.saveTimers.values()) clearTimeout(timer);
    this.saveTimers.clear();
    this.saveDue.clear();
    this.saveWake.clear();
  }

  private cancelAutosave(tabId: string): void {
    const timer = this.saveTimers.get(tabId);
    if (timer !== undefined) clearTimeout(timer);
    this.forgetAutosave(tabId);
  }

  /** Before another tab shows: the active tab takes its editor's text, and is saved when it can be. */
  private async saveActiveIfSavable(): Promise<void> {
    const active = getActiveTab(this.state);
    if (!active) return;
    this.syncText(active.id);
    const current = this.tab(active.id);
    if (current && isTabSavable(current.document)) await this.flushSaveTab(active.id);
  }

  // -------------------------------------------------------------------------------------------
  // Loading and opening

  async loadFileIntoTab(tabId: string, path: string): Promise<void> {
    this.preloadEditor();
    this.syncText(tabId);
    const tab = this.tab(tabId);
    if (!tab) return;
    const textAtStart = tab.document.text;
    this.patchTab(tabId, { path, saving: true, error: null, conflict: false });
    await this.trackIo(tabId, async () => {
      try {
        const snapshot = await this.deps.host.readMarkdownFile(path);
        this.syncText(tabId);
        const current = this.tab(tabId);
        if (!current) return;
        const readOnly = readOnlyOf(snapshot);
        const kind = fileKindOf(path);
        const base = { path: snapshot.path, kind, diskModified: snapshot.modified, saving: false, error: null, readOnly, missing: false };
        if (current.document.text !== textAtStart && current.document.text !== snapshot.text) {
          // Typed while the read was under way: keep the typing, and let the user choose.
          this.patchTab(tabId, { ...base, dirty: true, conflict: true });
        } else {
          this.patchTab(tabId, { ...base, text: snapshot.text, dirty: false, conflict: false });
        }
        this.markReadingModeFor({ readOnly, kind, text: snapshot.text });
      } catch (failure) {
        this.patchTab(tabId, { saving: false, error: errorMessageOf(failure, "failed to open file") });
      }
    });
  }

  async openPathInWorkspace(path: string, { newTab = false }: { newTab?: boolean } = {}): Promise<void> {
    if (!isEditableDocument(path)) {
      await this.deps.host.appOpenPath(path).catch((failure: unknown) => {
        console.warn(`orvex: could not open ${path}: ${errorMessageOf(failure, "failed to open file")}`);
      });
      return;
    }
    const existing = findTabByPath(this.state, path);
    if (existing && !newTab) {
      if (this.state.activeTabId !== existing.id) {
        await this.saveActiveIfSavable();
        if (this.tab(existing.id)) this.setState((state) => ({ ...state, activeTabId: existing.id }));
      }
      return;
    }

    const saving = this.saveActiveIfSavable();
    this.preloadEditor();
    const tabId = createTabId();
    let document: DocumentState;
    try {
      const [snapshot] = await Promise.all([this.deps.host.readMarkdownFile(path), saving]);
      const kind = fileKindOf(path);
      document = {
        ...emptyDocumentState(),
        path: snapshot.path,
        kind,
        text: snapshot.text,
        diskModified: snapshot.modified,
        readOnly: readOnlyOf(snapshot),
      };
      this.recordOpened(snapshot.path);
    } catch (failure) {
      await whenSettled(saving);
      // Read-only until a read succeeds (a poll reloads it then): nothing typed here could be saved.
      document = { ...emptyDocumentState(), path, readOnly: true, error: errorMessageOf(failure, "failed to open file") };
    }
    // Another open of the same path may have finished while this one was reading.
    const openedMeanwhile = newTab ? null : findTabByPath(this.state, path);
    if (openedMeanwhile) {
      this.setState((state) => ({ ...state, activeTabId: openedMeanwhile.id }));
      return;
    }
    this.setState((state) => ({ tabs: [...state.tabs, { id: tabId, document }], activeTabId: tabId }));
    this.markReadingModeFor(document);
  }

  /** Notes an opened file in the recents, lifts a dismissal of its folder and tells the finder. */
  private recordOpened(path: string): void {
    recordRecentFile(path);
    const parent = parentDirOf(path);
    if (parent !== null) {
      const key = normalizeFolderKey(parent);
      const dismissals = this.deps.getSettings().quickOpenContextFolderDismissals ?? [];
      const kept = dismissals.filter((folder) => normalizeFolderKey(folder) !== key);
      if (key.length > 0 && kept.length !== dismissals.length) {
        this.deps.updateSettings({ quickOpenContextFolderDismissals: kept }).catch(reportTo("save the quick open folders"));
      }
    }
    this.deps.host.quickOpenRecordOpen(path).catch(reportTo("record the opened note for quick open"));
  }

  async restoreWindowSession(): Promise<void> {
    const session = readWindowSession(this.deps.windowLabel());
    if (!session || session.openPaths.length === 0) return;
    let first = true;
    for (const path of session.openPaths) {
      try {
        await this.deps.host.readMarkdownFile(path);
      } catch {
        continue; // A file that went away since is skipped silently.
      }
      await this.openPathInWorkspace(path, { newTab: !(first && this.state.tabs.length === 0) });
      first = false;
    }
    if (session.activePath) {
      const active = findTabByPath(this.state, session.activePath);
      if (active) this.setState((state) => ({ ...state, activeTabId: active.id }));
    }
  }

  persistWindowSession(): void {
    writeWindowSession(this.deps.windowLabel(), sessionFromTabs(this.state));
  }

  // -------------------------------------------------------------------------------------------
  // Dialogs

  private setActiveError(message: string): void {
    const active = getActiveTab(this.state);
    if (active) this.patchTab(active.id, { error: message });
  }

  async openFile(): Promise<void> {
    this.preloadEditor();
    let paths: string[];
    try {
      // The dialog starts in the active note's folder (the host falls back to the home folder).
      paths = (await this.deps.host.openMarkdownDialog(parentDirOf(getActiveTab(this.state)?.document.path ?? null)))?.paths ?? [];
    } catch (failure) {
      this.setActiveError(errorMessageOf(failure, "failed to open dialog"));
      return;
    }
    if (paths.length === 0) {
      void this.saveActiveIfSavable();
      return;
    }
    for (const [index, path] of paths.entries()) {
      if (index > 0) await yieldToEventLoop();
      await this.openPathInWorkspace(path, { newTab: index > 0 });
    }
  }

  private async createThroughDialog(
    dialog: (defaultFolder: string | null) => Promise<PathResult>,
    fallback: string,
  ): Promise<void> {
    const defaultFolder = parentDirOf(getActiveTab(this.state)?.document.path ?? null);
    let path: string | null;
    try {
      path = (await dialog(defaultFolder))?.path ?? null;
    } catch (failure) {
      this.setActiveError(errorMessageOf(failure, fallback));
      return;
    }
    if (path) await this.openPathInWorkspace(path);
    else void this.saveActiveIfSavable();
  }

  async newFile(): Promise<void> {
    this.preloadEditor();
    await this.createThroughDialog((folder) => this.deps.host.newMarkdownFileDialog(folder), "failed to create file");
  }

  async newCanvas(): Promise<void> {
    await this.createThroughDialog((folder) => this.deps.host.newCanvasFileDialog(folder), "failed to create canvas");
  }

  // -------------------------------------------------------------------------------------------
  // Tabs

  async activateTab(tabId: string): Promise<void> {
    if (this.state.activeTabId === tabId) return;
    await this.saveActiveIfSavable();
    if (this.tab(tabId)) this.setState((state) => ({ ...state, activeTabId: tabId }));
  }

  async revealTabInFinder(tabId: string): Promise<void> {
    const path = this.tab(tabId)?.document.path;
    if (!path) return;
    try {
      await this.deps.host.appRevealInFinder(path);
    } catch (failure) {
      if (this.state.activeTabId === tabId) this.patchTab(tabId, { error: errorMessageOf(failure, "failed to reveal in Finder") });
    }
  }

  /**
   * Makes a tab's edits safe to drop: waits for a save or load in flight, saves savable edits and,
   * when edits remain that cannot be saved, asks the user. Answers whether the tab may go.
   */
  private async settleBeforeClose(tabId: string): Promise<boolean> {
    for (let attempt = 0; attempt < 5; attempt += 1) {
      const pending = this.inFlightIo.get(tabId);
      if (pending) await whenSettled(pending);
      const tab = this.tab(tabId);
      if (!tab) return false;
      if (!tab.document.dirty) return true;
      if (!isTabSavable(tab.document)) break;
      await this.flushSaveTab(tabId);
      const after = this.tab(tabId);
      if (!after) return false;
      if (!after.document.dirty) return true;
      if (after.document.error || after.document.conflict) break;
    }
    this.syncText(tabId);
    const tab = this.tab(tabId);
    if (!tab) return false;
    if (!tab.document.dirty) return true;
    const choice = await this.deps.askBeforeDiscard({
      documents: [tab.document],
      canOverwrite: Boolean(tab.document.path) && !tab.document.readOnly,
    });
    if (choice === "discard") return Boolean(this.tab(tabId));
    if (choice !== "overwrite") return false;
    await this.flushSaveTab(tabId, { overwrite: true });
    const saved = this.tab(tabId);
    return Boolean(saved && !saved.document.dirty);
  }

  async closeTab(tabId: string): Promise<void> {
    if (!this.tab(tabId)) return;
    // A table cell still being typed in counts as an edit of its note.
    flushPendingEdits();
    this.cancelAutosave(tabId);
    if (!(await this.settleBeforeClose(tabId))) return;
    this.cancelAutosave(tabId);
    this.setState((state) => {
      const index = state.tabs.findIndex((tab) => tab.id === tabId);
      if (index < 0) return state;
      const tabs = state.tabs.filter((tab) => tab.id !== tabId);
      let activeTabId = state.activeTabId;
      if (activeTabId === tabId) activeTabId = tabs[index]?.id ?? tabs[index - 1]?.id ?? null;
      return { tabs, activeTabId };
    });
    this.generations.delete(tabId);
    this.probing.delete(tabId);
    this.liveTexts.delete(tabId);
  }

  /**
   * Before the window closes (or the program quits): saves what can be saved and asks about edits
   * that remain (in conflict, their file gone, their save failed). A quit is held while this
   * window has edits to save or to ask about. Answers false when the window should stay open.
   */
  async prepareWindowClose({ quitting = false, holdExit }: { quitting?: boolean; holdExit?: () => Promise<void> } = {}): Promise<boolean> {
    // Text typed into a table cell and not yet written into its note goes in first.
    flushPendingEdits();
    this.cancelAutosaves();
    if (quitting && this.state.tabs.some((tab) => tab.document.dirty || tab.document.saving)) await holdExit?.();
    await Promise.all([...this.inFlightIo.values()].map(whenSettled));
    await this.flushDirtyTabs();
    const dirty = () => this.state.tabs.filter((tab) => tab.document.dirty);
    for (const tab of dirty()) this.syncText(tab.id);
    if (dirty().length > 0) {
      const documents = dirty().map((tab) => tab.document);
      const choice = await this.deps.askBeforeDiscard({
        documents,
        canOverwrite: documents.some((document) => Boolean(document.path) && !document.readOnly),
      });
      if (choice === "cancel") return false;
      if (choice === "overwrite") {
        await Promise.all(dirty().map((tab) => this.flushSaveTab(tab.id, { overwrite: true })));
        if (dirty().some((tab) => tab.document.path && !tab.document.readOnly)) return false;
      }
    }
    this.persistWindowSession();
    return true;
  }

  // -------------------------------------------------------------------------------------------
  // Reload, conflicts and edits

  async reloadActiveFromDisk(): Promise<void> {
    const active = getActiveTab(this.state);
    if (active?.document.path) await this.loadFileIntoTab(active.id, active.document.path);
  }

  markTabDiskConflict(tabId: string): void {
    const tab = this.tab(tabId);
    if (!tab || !tab.document.path || tab.document.conflict) return;
    this.patchTab(tabId, { conflict: true, error: null });
  }

  /** The tab showing `path` holds edits that met a change of its file: it shows the conflict. */
  markPathConflict(path: string): void {
    const tab = this.tabShowing(path);
    if (tab) this.markTabDiskConflict(tab.id);
  }

  refreshTabDiskBaseline(tabId: string, snapshot: FileSnapshot): void {
    const tab = this.tab(tabId);
    if (!tab || tab.document.path !== snapshot.path) return;
    this.patchTab(tabId, {
      diskModified: snapshot.modified,
      dirty: false,
      conflict: false,
      error: null,
      missing: false,
      readOnly: readOnlyOf(snapshot),
    });
  }

  /**
   * Takes an edit of the active tab's text. With `path`, the edit belongs to the document at that
   * path: it goes to the tab showing it (active or not), and is dropped when no tab shows it, so a
   * late report from an editor that was showing another document never lands in the active tab.
   */
  updateActiveDocument(text: string, { dirty, path, version }: { dirty?: boolean; path?: string; version?: number } = {}): void {
    const active = path === undefined ? getActiveTab(this.state) : this.tabShowing(path);
    if (!active) return;
    // A whole text supersedes edits the editor still holds for the tab.
    this.liveTexts.delete(active.id);
    this.patchTab(active.id, (document) => ({
      ...document,
      text,
      ...(version === undefined ? {} : { textVersion: version }),
      error: null,
      dirty: dirty === undefined || dirty ? true : document.dirty,
    }));
  }

  /**
   * Takes an edit of the document at `path` without its text: the tab showing it becomes dirty
   * (unless `dirty` is false) and loses its error, its autosave moves, and `read` gives the text
   * when it is needed. The store changes only when the tab's flags do, so typing re-renders nothing.
   */
  noteDocumentEdit(path: string, read: TextReader, { dirty = true }: { dirty?: boolean } = {}): void {
    const tab = this.tabShowing(path);
    if (!tab) return;
    this.liveTexts.set(tab.id, read);
    const document = tab.document;
    if ((dirty && !document.dirty) || document.error !== null) {
      this.patchTab(tab.id, { dirty: dirty || document.dirty, error: null });
    }
    this.scheduleAutosave();
  }

  /** Brings the text an editor holds for the tab into the store. */
  syncText(tabId: string): void {
    const read = this.liveTexts.get(tabId);
    if (!read) return;
    this.liveTexts.delete(tabId);
    const { text, version } = read();
    const tab = this.tab(tabId);
    if (tab && tab.document.textVersion !== version && tab.document.text !== text) this.patchTab(tabId, { text, textVersion: version });
  }

  /** Brings every tab's editor text into the store. */
  syncTexts(): void {
    for (const tabId of [...this.liveTexts.keys()]) this.syncText(tabId);
  }

  /** The tab showing `path`: the active tab when it does, else the first that does. */
  private tabShowing(path: string) {
    const active = getActiveTab(this.state);
    if (active?.document.path === path) return active;
    return this.state.tabs.find((tab) => tab.document.path === path) ?? null;
  }

  // -------------------------------------------------------------------------------------------
  // Disk polling

  /**
   * The file of `document` as a snapshot, or null when it is unchanged: its modified time is the
   * one the tab knows and, for a tab without edits, its size is its text's. Only then is the
   * whole file not read (every few seconds, a large note cost the page a visible pause).
   */
  private async readIfChanged(tabId: string, document: DocumentState): Promise<FileSnapshot | null> {
    const path = document.path!;
    const { host } = this.deps;
    if (host.readMarkdownFileStart && document.diskModified !== null) {
      // A failed look is left to the whole read, which fails alike or reads the file.
      const start = await host.readMarkdownFileStart(path, 1, document.diskModified).catch(() => null);
      if (start && start.text === null && (document.dirty || start.size === this.byteLengthOf(tabId, document.text))) return null;
    }
    return host.readMarkdownFile(path);
  }

  /** Each tab's text as last measured, with its UTF-8 size, kept while the tab holds that text. */
  private byteLengths = new Map<string, { text: string; bytes: number }>();

  private byteLengthOf(tabId: string, text: string): number {
    let measured = this.byteLengths.get(tabId);
    if (measured?.text !== text) {
      measured = { text, bytes: utf8ByteLength(text) };
      this.byteLengths.set(tabId, measured);
    }
    return measured.bytes;
  }

  /** Probes every idle tab once; answers act only on the state their probe started from. */
  pollDiskOnce(handlers: DiskChangeHandlers): Promise<void> {
    const probes: Array<Promise<void>> = [];
    // Closed tabs' texts are not kept for their sizes.
    for (const tabId of this.byteLengths.keys()) if (!this.tab(tabId)) this.byteLengths.delete(tabId);
    for (const tab of this.state.tabs) {
      const path = tab.document.path;
      if (!path || tab.document.saving || this.probing.has(tab.id)) continue;
      const tabId = tab.id;
      const generation = this.generationOf(tabId);
      this.probing.add(tabId);
      const probe = this.readIfChanged(tabId, tab.document)
        .then((snapshot) => {
          const current = this.tab(tabId);
          if (!current || !current.document.path) return;
          if (this.generationOf(tabId) !== generation) return; // a save or load ran meanwhile
          if (!snapshot) {
            if (current.document.missing) this.patchTab(tabId, { missing: false }); // it is back
            return;
          }
          // A dirty tab with an unchanged file needs no text; every other answer compares it.
          let document = current.document;
          if (!(document.dirty && snapshot.modified === document.diskModified) && this.liveTexts.has(tabId)) {
            this.syncText(tabId);
            document = this.tab(tabId)?.document ?? document;
          }
          if (document.missing) this.patchTab(tabId, { missing: false }); // it is back
          switch (decideDiskSync(document, snapshot)) {
            case "reload":
              return handlers.onReload(tabId, path);
            case "conflict":
              return handlers.onConflict(tabId);
            case "refreshBaseline":
              return handlers.onRefreshBaseline(tabId, snapshot);
            default:
              return;
          }
        })
        .catch((failure: unknown) => {
          // A file that was removed or moved away keeps its tab and its text, and the tab says the
          // file is gone; one that became unreadable keeps its tab and the next save says why.
          if (!isMissingFileMessage(errorMessageOf(failure, ""))) return;
          const current = this.tab(tabId);
          if (!current || current.document.path !== path || current.document.missing) return;
          if (this.generationOf(tabId) !== generation) return;
          this.patchTab(tabId, { missing: true });
        })
        .finally(() => this.probing.delete(tabId));
      probes.push(probe.then(() => undefined));
    }
    return Promise.all(probes).then(() => undefined);
  }
}

/** The size of `text` in UTF-8, without encoding it. */
export function utf8ByteLength(text: string): number {
  let bytes = 0;
  for (let i = 0; i < text.length; i += 1) {
    const code = text.charCodeAt(i);
    if (code < 0x80) bytes += 1;
    else if (code < 0x800) bytes += 2;
    else if (code >= 0xd800 && code <= 0xdbff && i + 1 < text.length && (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00) {
      bytes += 4;
      i += 1;
    } else bytes += 3;
  }
  return bytes;
}

/** Why a note whose file is gone cannot be put back. */
export function folderGoneMessage(folder: string): string {
  return `cannot save: the folder "${baseName(folder) || folder}" is gone too; the text stays in this tab`;
}

export interface DiskChangeHandlers {
  onReload(tabId: string, path: string): unknown;
  onConflict(tabId: string): unknown;
  onRefreshBaseline(tabId: string, snapshot: FileSnapshot): unknown;
}
