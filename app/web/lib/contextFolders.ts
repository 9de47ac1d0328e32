// Context folders: the folders quick open searches. The scope is the pinned folders plus the
// folders of recently opened files, minus dismissed and blocked ones, with nested folders folded
// into the folders around them. All functions take and give plain path strings; folders are
// compared by key (blanks and trailing separators trimmed), and "inside" means by whole path
// components.

import { fileNameOf, parentDirOf } from "../shell/pathHelpers";

export interface ContextFolderEntry {
  path: string;
  source: "pinned" | "automatic";
}

export interface ContextFolderSettings {
  quickOpenContextFolders: string[];
  quickOpenContextFolderDismissals: string[];
  quickOpenContextFolderSuppressions: string[];
}

export const MAX_PINNED_CONTEXT_FOLDERS = 10;

export function normalizeFolderKey(path: string): string {
  return String(path ?? "")
    .trim()
    .replace(/[/\\]+$/, "");
}

export function folderName(path: string): string {
  const key = normalizeFolderKey(path);
  return fileNameOf(key);
}

export function displayWithHome(path: string, home: string | null | undefined): string {
  if (!home) return path;
  const homeKey = normalizeFolderKey(home);
  if (homeKey.length === 0) return path;
  const key = normalizeFolderKey(path);
  if (key === homeKey) return "~";
  if (key.startsWith(`${homeKey}/`)) return `~/${key.slice(homeKey.length + 1)}`;
  if (key.startsWith(`${homeKey}\\`)) return `~/${key.slice(homeKey.length + 1).replace(/\\/g, "/")}`;
  return path;
}

export function isInsideFolder(path: string, folder: string): boolean {
  const pathKey = normalizeFolderKey(path);
  const folderKey = normalizeFolderKey(folder);
  if (pathKey.length === 0 || folderKey.length === 0 || pathKey === folderKey) return false;
  return pathKey.startsWith(`${folderKey}/`) || pathKey.startsWith(`${folderKey}\\`);
}

export function foldNestedFolders(folders: string[]): string[] {
  return folders.filter((folder) => !folders.some((other) => isInsideFolder(folder, other)));
}

export function foldNestedEntries(entries: ContextFolderEntry[]): ContextFolderEntry[] {
  return entries.filter(
    (entry, index) =>
      !entries.some(
        (other, otherIndex) =>
          isInsideFolder(entry.path, other.path) ||
          (otherIndex < index && normalizeFolderKey(other.path) === normalizeFolderKey(entry.path)),
      ),
  );
}

export function parentFoldersOf(paths: string[]): string[] {
  const seen = new Set<string>();
  const out: string[] = [];
  for (const path of paths) {
    const parent = parentDirOf(path);
    if (parent === null) continue;
    const key = normalizeFolderKey(parent);
    if (seen.has(key)) continue;
    seen.add(key);
    out.push(parent);
  }
  return out;
}

export function isExcludedFolder(folder: string, dismissals: string[], suppressions: string[]): boolean {
  const key = normalizeFolderKey(folder);
  if (key.length === 0) return true;
  return [...dismissals, ...suppressions].some((other) => normalizeFolderKey(other) === key);
}

export function isCoveredByPinned(folder: string, pinned: string[]): boolean {
  const key = normalizeFolderKey(folder);
  if (key.length === 0) return false;
  return foldNestedFolders(pinned).some((other) => normalizeFolderKey(other) === key || isInsideFolder(folder, other));
}

function walkContextFolders(
  pinned: string[],
  recentPaths: string[],
  dismissals: string[],
  suppressions: string[],
): ContextFolderEntry[] {
  const taken = new Set<string>();
  const out: ContextFolderEntry[] = [];
  const consider = (path: string, source: ContextFolderEntry["source"]) => {
    const key = normalizeFolderKey(path);
    if (key.length === 0 || taken.has(key) || isExcludedFolder(path, dismissals, suppressions)) return;
    taken.add(key);
    out.push({ path, source });
  };
  for (const folder of pinned) consider(folder, "pinned");
  for (const folder of parentFoldersOf(recentPaths)) consider(folder, "automatic");
  return out;
}

/** The finder's scope, sent as it is to the host (which reads its first 20 entries). */
export function contextFolderScope(pinned: string[], recentPaths: string[], dismissals: string[], suppressions: string[]): string[] {
  return foldNestedFolders(walkContextFolders(pinned, recentPaths, dismissals, suppressions).map((entry) => entry.path));
}

/** The rows of the context-folders settings page. */
export function contextFolderEntries(
  pinned: string[],
  recentPaths: string[],
  dismissals: string[],
  suppressions: string[],
): ContextFolderEntry[] {
  return foldNestedEntries(walkContextFolders(pinned, recentPaths, dismissals, suppressions));
}

/** The folder of the list that is the path's direct parent, or null. */
export function matchingParentFolder(path: string, folders: string[]): string | null {
  const parent = parentDirOf(path);
  if (parent === null) return null;
  const key = normalizeFolderKey(parent);
  if (key.length === 0) return null;
  return folders.find((folder) => normalizeFolderKey(folder) === key) ?? null;
}

export function uniqueFolders(folders: string[]): string[] {
  const seen = new Set<string>();
  return folders.filter((folder) => {
    const key = normalizeFolderKey(folder);
    if (key.length === 0 || seen.has(key)) return false;
    seen.add(key);
    return true;
  });
}

export function pinContextFolder(pinned: string[], folder: string, max = MAX_PINNED_CONTEXT_FOLDERS): string[] {
  const key = normalizeFolderKey(folder);
  if (key.length === 0) return pinned;
  return [...pinned.filter((other) => normalizeFolderKey(other) !== key), folder].slice(0, max);
}

export function withoutFolder(folders: string[], folder: string): string[] {
  const key = normalizeFolderKey(folder);
  return folders.filter((other) => normalizeFolderKey(other) !== key);
}

export function removeFolderAndInside(folders: string[], folder: string): string[] {
  const key = normalizeFolderKey(folder);
  return folders.filter((other) => normalizeFolderKey(other) !== key && !isInsideFolder(other, folder));
}

export function splitContextFolderEntries(entries: ContextFolderEntry[]): { pinned: ContextFolderEntry[]; recent: ContextFolderEntry[] } {
  return {
    pinned: entries.filter((entry) => entry.source === "pinned"),
    recent: entries.filter((entry) => entry.source !== "pinned"),
  };
}

export function pinContextFolderPatch(settings: ContextFolderSettings, folder: string): ContextFolderSettings | null {
  const pinned = settings.quickOpenContextFolders;
  if (normalizeFolderKey(folder).length === 0) return null;
  if (isCoveredByPinned(folder, pinned)) return null;
  if (foldNestedFolders(pinned).length >= MAX_PINNED_CONTEXT_FOLDERS) return null;
  const next = foldNestedFolders(pinContextFolder(pinned, folder, MAX_PINNED_CONTEXT_FOLDERS));
  if (next.length > MAX_PINNED_CONTEXT_FOLDERS) return null;
  return {
    quickOpenContextFolders: next,
    quickOpenContextFolderDismissals: withoutFolder(settings.quickOpenContextFolderDismissals, folder),
    quickOpenContextFolderSuppressions: withoutFolder(settings.quickOpenContextFolderSuppressions, folder),
  };
}

export function unpinContextFolderPatch(
  settings: Pick<ContextFolderSettings, "quickOpenContextFolders">,
  folder: string,
): Pick<ContextFolderSettings, "quickOpenContextFolders"> {
  return { quickOpenContextFolders: removeFolderAndInside(settings.quickOpenContextFolders, folder) };
}
