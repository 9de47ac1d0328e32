// The recently opened files, newest first, kept in browser storage and shared by every window.

import { MARKDOWN_FILE } from "./documentKinds";
import { fileNameOf } from "../shell/pathHelpers";

export interface RecentFile {
  path: string;
  title: string;
  openedAt: number;
}

export const RECENT_FILES_KEY = "orvex.quick-open.recent";
export const MAX_RECENT_FILES = 20;

function storage(): Storage | null {
  try {
    return typeof window !== "undefined" && window.localStorage ? window.localStorage : null;
  } catch {
    return null;
  }
}

const isRecentFile = (value: unknown): value is RecentFile => {
  if (typeof value !== "object" || value === null) return false;
  const record = value as Record<string, unknown>;
  return typeof record.path === "string" && typeof record.title === "string" && typeof record.openedAt === "number";
};

export function readRecentFiles(): RecentFile[] {
  try {
    const text = storage()?.getItem(RECENT_FILES_KEY);
    if (!text) return [];
    const value: unknown = JSON.parse(text);
    if (!Array.isArray(value)) return [];
    return value
      .filter(isRecentFile)
      .slice(0, MAX_RECENT_FILES)
      .map(({ path, title, openedAt }) => ({ path, title, openedAt }));
  } catch {
    return [];
  }
}

export function writeRecentFiles(files: RecentFile[]): void {
  try {
    const list = files.slice(0, MAX_RECENT_FILES).map(({ path, title, openedAt }) => ({ path, title, openedAt }));
    storage()?.setItem(RECENT_FILES_KEY, JSON.stringify(list));
  } catch {
    // A full or unavailable storage loses the recents, never the open.
  }
}

export function recentFilePaths(): string[] {
  return readRecentFiles().map((file) => file.path);
}

/** The file name without a markdown extension (".md" alone stays ".md"). */
export function noteTitleFromPath(path: string): string {
  const segment = fileNameOf(path);
  const title = segment.replace(MARKDOWN_FILE, "");
  return title.length > 0 ? title : segment;
}

/** Puts the path at the front of the recents (once), with the given title or the file's. */
export function recordRecentFile(path: string, title?: string | null): void {
  const trimmed = typeof path === "string" ? path.trim() : "";
  if (trimmed.length === 0) return;
  const givenTitle = typeof title === "string" ? title.trim() : "";
  const entry: RecentFile = { path: trimmed, title: givenTitle || noteTitleFromPath(trimmed), openedAt: Date.now() };
  writeRecentFiles([entry, ...readRecentFiles().filter((file) => file.path !== trimmed)]);
}
