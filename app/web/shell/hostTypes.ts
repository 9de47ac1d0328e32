// Answers of the host commands, as the front end reads them.

import type { AppSettings } from "../lib/appSettings";

export interface FileSnapshot {
  path: string;
  text: string;
  /** Milliseconds since the Unix epoch, or null when the host could not read it. */
  modified: number | null;
  readOnly: boolean;
}

/** The start of a note, cut at a whole character. */
export interface FileStart {
  path: string;
  /** Null when the note was not read: its modified time was the one the caller knew. */
  text: string | null;
  modified: number | null;
  /** The whole file's size in bytes. */
  size: number;
  /** Whether `text` is the whole note. */
  complete: boolean;
}

export interface WriteMarkdownArgs {
  path: string;
  text: string;
  expectedModified: number | null;
  overwrite: boolean;
}

export interface WriteMarkdownResult {
  path: string;
  modified: number | null;
}

/** The content goes either as a list of numbers 0..255 or, far cheaper for large files, as Base64 text. */
export type WriteAttachmentArgs =
  | { directory: string; fileName: string; bytes: number[] }
  | { directory: string; fileName: string; bytesBase64: string };

export interface WriteAttachmentResult {
  path: string;
  fileName: string;
}

export interface DataUrlResult {
  dataUrl: string;
  mimeType: string;
}

export interface FolderEntry {
  isDir: boolean;
  name: string;
  relPath: string;
}

export interface PathResult {
  path: string | null;
}

export interface PathsResult {
  paths: string[];
}

export interface DropResolveResult {
  paths: string[];
  total: number;
  truncated: boolean;
  scopePaths: string[];
}

export interface LinkTarget {
  documentId: string | null;
  name: string;
  relPath: string;
}

export interface LinkResolveResult {
  exists: boolean;
  relPath: string | null;
}

export interface QuickOpenItem {
  kind: "file" | "folder";
  path: string;
  name: string;
  relativePath: string;
  parentDir: string;
}

export interface QuickOpenSearchResult {
  items: QuickOpenItem[];
  indexing: boolean;
}

export interface DailyNotesDetection {
  pattern: string | null;
  confidence: number;
  matchedFiles: number;
  scannedFiles: number;
  sampleRelPath: string | null;
  ambiguous: boolean;
}

export interface DailyNotesOpenTodayArgs {
  folderPath: string;
  pattern: string;
  localDate?: string | null;
}

export interface DailyNotesOpenTodayResult {
  path: string;
  relPath: string;
  created: boolean;
}

export interface OkResult {
  ok: boolean;
}

export interface UpdateInfo {
  currentVersion: string;
  available: boolean;
  version: string | null;
  date: string | null;
  body: string | null;
}

export interface UpdateInstallResult {
  installed: boolean;
  version: string | null;
}

export interface SystemFont {
  family: string;
  isMonospace: boolean;
  label: string;
  source: string;
}

export interface SettingsResult {
  settings: AppSettings;
}

export interface ThemeStylesheets {
  colorsCss: string;
  typographyCss: string;
}

export interface ThemeSupportFiles {
  supportDir: string;
  colorsPath: string;
  typographyPath: string;
}

export interface ThemeBackgroundVideo {
  videoSrc: string | null;
  backdropKind: string | null;
}

// The notes bridge (its settings page).
export interface BridgeStatus {
  enabled: boolean;
  appleNotesEnabled: boolean;
  extensionInstalled: boolean;
  mappedFolderIds: string[];
  noteCount: number;
  lastSyncAt: string | null;
  lastError: string | null;
  syncing: boolean;
  mountDisplayName: string;
}

export interface BridgePermissions {
  fullDiskAccess: boolean;
  appBundlePath: string;
  notesDatabasePath: string;
  notesDatabaseExists: boolean;
  notesAccessError: string | null;
  sandboxed: boolean;
}

export interface BridgeFolderNode {
  id: string;
  name: string;
  parentId: string | null;
  children: BridgeFolderNode[];
}
