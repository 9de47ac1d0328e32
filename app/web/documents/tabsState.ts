// The open documents of a window as tabs: the records, the window's store (atoms) and the
// functions that describe a tab in the title bar and the status bar.

import { atom } from "jotai";
import type { FileSnapshot } from "../shell/hostTypes";

export interface DocumentState {
  path: string | null;
  /** `fileKindOf` of the path when it was opened or reloaded; null for a tab whose opening failed. */
  kind: string | null;
  text: string;
  /**
   * Changes whenever `text` does (`nextTextVersion`). A text an editor built keeps the number the
   * editor gave it, so the editor knows its own text when it comes back in constant time.
   */
  textVersion: number;
  /** The file's modified time as last read or written: the baseline of the save check and of polling. */
  diskModified: number | null;
  dirty: boolean;
  /** A save or a load is in flight. */
  saving: boolean;
  error: string | null;
  conflict: boolean;
  readOnly: boolean;
  /** The file is gone from disk (deleted, moved, or its folder renamed); the text stays here. */
  missing: boolean;
}

export interface DocumentTab {
  id: string;
  document: DocumentState;
}

export interface TabsState {
  tabs: DocumentTab[];
  activeTabId: string | null;
}

export const DISK_POLL_INTERVAL_MS = 3000;

let lastTextVersion = 0;

/** A number no text of any tab has had yet. */
export const nextTextVersion = (): number => (lastTextVersion += 1);

export const emptyDocumentState = (): DocumentState => ({
  path: null,
  kind: null,
  text: "",
  textVersion: nextTextVersion(),
  diskModified: null,
  dirty: false,
  saving: false,
  error: null,
  conflict: false,
  readOnly: false,
  missing: false,
});

export const emptyTabsState = (): TabsState => ({ tabs: [], activeTabId: null });

export function createTabId(): string {
  const crypto = typeof globalThis !== "undefined" ? globalThis.crypto : undefined;
  if (crypto && typeof crypto.randomUUID === "function") return crypto.randomUUID();
  return `tab-${Date.now()}-${Math.random().toString(36).slice(2, 9).padEnd(7, "0")}`;
}

/** The message of a failure: an error object's message, a string as it is, else the fallback. */
export function errorMessageOf(failure: unknown, fallback: string): string {
  if (failure instanceof Error && failure.message) return failure.message;
  if (typeof failure === "string" && failure.length > 0) return failure;
  return fallback;
}

export const isConflictMessage = (message: string) => message.toLowerCase().includes("changed on disk");

/** The host's answer when nothing (or no regular file) is at a document's path any more. */
export const isMissingFileMessage = (message: string) => message === "path is not a file";

export const MISSING_FILE_STATUS = "file is gone from disk";

/**
 * The largest note (in characters) the editor takes edits of: above it every keystroke costs the
 * page more than the time between two keys, so a larger note opens read-only with a notice
 * rather than losing what is typed.
 */
export const EDITABLE_TEXT_LIMIT = 4_000_000;

export const isTooLargeToEdit = (text: string) => text.length > EDITABLE_TEXT_LIMIT;

/** Why a note opened read-only when it is too large to edit, else null. */
export function tooLargeNotice(document: Pick<DocumentState, "text" | "readOnly">): string | null {
  if (!document.readOnly || !isTooLargeToEdit(document.text)) return null;
  const megabytes = (length: number) => `${(length / 1e6).toFixed(1)} million characters`;
  return `read-only: this note is too large to edit smoothly (${megabytes(document.text.length)}; notes up to ${megabytes(EDITABLE_TEXT_LIMIT)} can be edited)`;
}

// ---------------------------------------------------------------------------------------------
// Describing a tab

export function isTabSavable(document: DocumentState): boolean {
  return (
    document.path !== null &&
    document.path !== "" &&
    document.dirty &&
    !document.saving &&
    !document.conflict &&
    !document.readOnly &&
    !document.missing
  );
}

export function tabStatusText(document: DocumentState): string {
  if (document.conflict) return "changed on disk";
  if (document.error) return document.error;
  if (document.missing) return MISSING_FILE_STATUS;
  if (document.saving) return "saving";
  if (document.dirty) return "edited";
  if (document.path && document.readOnly) return "read-only";
  if (document.path) return "saved";
  return "no file open";
}

export function windowTitleFor(path: string | null | undefined, dirty: boolean): string {
  if (!path) return "Orvex";
  const segments = path.split(/[/\\]/).filter((segment) => segment.length > 0);
  const name = segments[segments.length - 1] ?? "untitled";
  return dirty ? `• ${name}` : name;
}

// ---------------------------------------------------------------------------------------------
// The store

export function getActiveTab(state: TabsState): DocumentTab | null {
  return state.tabs.find((tab) => tab.id === state.activeTabId) ?? null;
}

export function getActiveDocument(state: TabsState): DocumentState | null {
  return getActiveTab(state)?.document ?? null;
}

/** The first tab showing exactly this path (case and separators included). */
export function findTabByPath(state: TabsState, path: string): DocumentTab | null {
  return state.tabs.find((tab) => tab.document.path === path) ?? null;
}

export function findTab(state: TabsState, tabId: string): DocumentTab | null {
  return state.tabs.find((tab) => tab.id === tabId) ?? null;
}

export function windowTitleText(state: TabsState): string {
  const active = getActiveDocument(state);
  if (active?.path) return windowTitleFor(active.path, active.dirty);
  if (state.tabs.length > 1) return `Orvex (${state.tabs.length} tabs)`;
  return "Orvex";
}

export function statusTextFor(state: TabsState): string {
  const active = getActiveDocument(state);
  if (active) return tabStatusText(active);
  return state.tabs.length > 0 ? "no tab selected" : "no file open";
}

/** A new state in which only that tab's document is replaced; other tabs are kept as they are. */
export function updateTabDocument(
  state: TabsState,
  tabId: string,
  update: Partial<DocumentState> | ((document: DocumentState) => DocumentState),
): TabsState {
  let changed = false;
  const tabs = state.tabs.map((tab) => {
    if (tab.id !== tabId) return tab;
    changed = true;
    let document = typeof update === "function" ? update(tab.document) : { ...tab.document, ...update };
    // A new text without a number of its own (a load, a reload, another view) gets a new one.
    if (document.textVersion === tab.document.textVersion && document.text !== tab.document.text) document = { ...document, textVersion: nextTextVersion() };
    return { ...tab, document };
  });
  return changed ? { ...state, tabs } : state;
}

export const tabsStateAtom = atom<TabsState>(emptyTabsState());
export const activeTabAtom = atom((get) => getActiveTab(get(tabsStateAtom)));
export const activeDocumentAtom = atom((get) => getActiveDocument(get(tabsStateAtom)));
export const statusTextAtom = atom((get) => statusTextFor(get(tabsStateAtom)));
export const windowTitleAtom = atom((get) => windowTitleText(get(tabsStateAtom)));
export const hasActivePathAtom = atom((get) => Boolean(getActiveDocument(get(tabsStateAtom))?.path));
export const hasTabsAtom = atom((get) => get(tabsStateAtom).tabs.length > 0);

// ---------------------------------------------------------------------------------------------
// Disk changes

export type DiskSyncDecision = "noop" | "reload" | "refreshBaseline" | "conflict";

/** What a poll answer means for a document (times compared exactly, null equal only to null). */
export function decideDiskSync(document: DocumentState, snapshot: FileSnapshot): DiskSyncDecision {
  if (!document.path || document.saving) return "noop";
  if (snapshot.modified === document.diskModified) {
    return !document.dirty && document.text !== snapshot.text ? "reload" : "noop";
  }
  if (document.text === snapshot.text) return "refreshBaseline";
  if (document.dirty || document.conflict) return "conflict";
  return "reload";
}
