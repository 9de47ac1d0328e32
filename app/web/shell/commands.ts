// One thin wrapper per host command, and the host event subscriptions. No other front-end code
// names a host command. Optional parameters go to the host as null.

import { normalizeAppSettings } from "../lib/theme/themeModel";
import { DEFAULT_APP_SETTINGS, mergeAppSettings, type AppSettings } from "../lib/appSettings";
import { getIpc, invoke, listen, subscribe, type EventHandler, type OrvexIpc } from "./platform";
import type {
  BridgeFolderNode,
  BridgePermissions,
  BridgeStatus,
  DailyNotesDetection,
  DailyNotesOpenTodayArgs,
  DailyNotesOpenTodayResult,
  DataUrlResult,
  DropResolveResult,
  FileSnapshot,
  FolderEntry,
  LinkResolveResult,
  LinkTarget,
  OkResult,
  PathResult,
  PathsResult,
  QuickOpenSearchResult,
  SettingsResult,
  SystemFont,
  UpdateInfo,
  UpdateInstallResult,
  WriteAttachmentArgs,
  WriteAttachmentResult,
  WriteMarkdownArgs,
  WriteMarkdownResult,
} from "./hostTypes";

const orNull = <T>(value: T | undefined): T | null => (value === undefined ? null : value);

export const openMarkdownDialog = (defaultFolder?: string | null) =>
  invoke<PathsResult>("open_markdown_dialog", { defaultFolder: orNull(defaultFolder) });

export const canvasPickFileDialog = (mode: string, defaultFolder?: string | null) =>
  invoke<PathResult>("canvas_pick_file_dialog", { mode, defaultFolder: orNull(defaultFolder) });

export const pickFolderDialog = () => invoke<PathResult>("pick_folder_dialog");

export const markdownDropResolve = (paths: string[]) => invoke<DropResolveResult>("markdown_drop_resolve", { paths });

export const newMarkdownFileDialog = (defaultFolder?: string | null) =>
  invoke<PathResult>("new_markdown_file_dialog", { defaultFolder: orNull(defaultFolder) });

export const newCanvasFileDialog = (defaultFolder?: string | null) =>
  invoke<PathResult>("new_canvas_file_dialog", { defaultFolder: orNull(defaultFolder) });

export const readFileDataUrl = (path: string) => invoke<DataUrlResult>("read_file_data_url", { path });

export const listFolderEntries = (folderPath: string, dirRelPath?: string | null) =>
  invoke<{ entries: FolderEntry[] }>("list_folder_entries", { folderPath, dirRelPath: orNull(dirRelPath) });

export const readMarkdownFile = (path: string) => invoke<FileSnapshot>("read_markdown_file", { path });

export const writeMarkdownFile = (args: WriteMarkdownArgs) => invoke<WriteMarkdownResult>("write_markdown_file", { args });

export const writeAttachmentFile = (args: WriteAttachmentArgs) =>
  invoke<WriteAttachmentResult>("write_attachment_file", { args });

export const takePendingOpenFile = () => invoke<PathResult>("take_pending_open_file");

export const updatesCheck = () => invoke<{ update: UpdateInfo }>("updates_check");

export const updatesDownloadAndInstall = () => invoke<UpdateInstallResult>("updates_download_and_install");

/** The program restarts; in practice the promise never settles. */
export const appRelaunch = () => invoke<null>("app_relaunch");

export const quickOpenSetScope = (paths: string[]) => invoke<null>("quick_open_set_scope", { paths });

export const quickOpenSearch = (query: string, folderFilter?: string | null, limit?: number | null) =>
  invoke<QuickOpenSearchResult>("quick_open_search", { query, folderFilter: orNull(folderFilter), limit: orNull(limit) });

export const quickOpenRecordOpen = (path: string) => invoke<null>("quick_open_record_open", { path });

export const linksTargets = (folderPath: string) => invoke<{ targets: LinkTarget[] }>("links_targets", { folderPath });

export const linksResolve = (folderPath: string, target: string, fromRelPath?: string | null) =>
  invoke<LinkResolveResult>("links_resolve", { folderPath, target, fromRelPath: orNull(fromRelPath) });

export const createMarkdownFile = (path: string, text: string) =>
  invoke<{ path: string }>("create_markdown_file", { path, text });

/** A note named by a link: the host refuses it unless it really lies inside `within`. */
export const createMarkdownFileWithin = (path: string, text: string, within: string) =>
  invoke<{ path: string }>("create_markdown_file", { path, text, within });

export const dailyNotesDetectSetup = (folderPath: string) =>
  invoke<DailyNotesDetection>("daily_notes_detect_setup", { folderPath });

export const dailyNotesOpenToday = ({ folderPath, pattern, localDate }: DailyNotesOpenTodayArgs) =>
  invoke<DailyNotesOpenTodayResult>("daily_notes_open_today", { folderPath, pattern, localDate: orNull(localDate) });

export const appRevealInFinder = (filePath: string) => invoke<OkResult>("app_reveal_in_finder", { filePath });

export const appOpenPath = (filePath: string) => invoke<OkResult>("app_open_path", { filePath });

export const createEditorWindow = (path?: string | null) =>
  invoke<{ label: string }>("create_editor_window", { path: orNull(path) });

/** The host takes the calling window as the source window. */
export const appOpenSettings = (category?: string | null) =>
  invoke<OkResult>("app_open_settings", { category: orNull(category) });

export const settingsListSystemFonts = () => invoke<{ fonts: SystemFont[] }>("settings_list_system_fonts");

/** Any settings object from the host, laid over the defaults and normalised. */
export function settingsFromHost(settings: unknown): AppSettings {
  return normalizeAppSettings(mergeAppSettings(DEFAULT_APP_SETTINGS, settings as Partial<AppSettings>));
}

export async function settingsGet(): Promise<SettingsResult> {
  const answer = await invoke<{ settings?: unknown } | null>("settings_get");
  return { settings: settingsFromHost(answer?.settings) };
}

export async function settingsSet(partial: Partial<AppSettings>): Promise<SettingsResult> {
  const answer = await invoke<{ settings?: unknown } | null>("settings_set", { partial });
  return { settings: settingsFromHost(answer?.settings) };
}

// ---------------------------------------------------------------------------------------------
// Events

const payloadField = (payload: unknown, key: string): unknown =>
  typeof payload === "object" && payload !== null ? (payload as Record<string, unknown>)[key] : undefined;

/** Calls back with the new settings after every settings write, from any window. */
export function onSettingsChanged(callback: (settings: AppSettings) => void): () => void {
  return subscribe("settings_changed", (payload) => callback(settingsFromHost(payloadField(payload, "settings"))));
}

/** Calls back with the action of a native menu entry addressed to this window. */
export function onMenuAction(callback: (action: string) => void): () => void {
  return subscribe("orvex://menu", (payload) => {
    const action = payloadField(payload, "action");
    if (typeof action === "string") callback(action);
  });
}

const themeStylesheetCallbacks = new Set<() => void>();
const themeListenerInstalled = new WeakSet<OrvexIpc>();

/**
 * Registers the page's single "theme_stylesheets_changed" listener (for the life of the page).
 * The entry module calls it at load; subscribing calls it too, so the order does not matter.
 */
export function installThemeStylesheetsListener(): void {
  const ipc = getIpc();
  if (!ipc || themeListenerInstalled.has(ipc)) return;
  themeListenerInstalled.add(ipc);
  subscribe("theme_stylesheets_changed", () => {
    for (const callback of [...themeStylesheetCallbacks]) {
      try {
        callback();
      } catch (error) {
        console.error("orvex: theme stylesheet listener failed", error);
      }
    }
  });
}

/** Calls back, without arguments, whenever the active theme profile's files change on disk. */
export function onThemeStylesheetsChanged(callback: () => void): () => void {
  installThemeStylesheetsListener();
  const entry = () => callback();
  themeStylesheetCallbacks.add(entry);
  return () => {
    themeStylesheetCallbacks.delete(entry);
  };
}

/**
 * Listens for a named host event. Resolves with the unlisten function; a registration that fails
 * (or a page outside the shell) leaves the subscription silent and resolves with a no-op.
 */
export async function listenAppEvent<T = unknown>(event: string, handler: EventHandler<T>): Promise<() => void> {
  try {
    return await listen<T>(event, handler);
  } catch (error) {
    console.warn(`orvex: could not listen for ${event}: ${String(error)}`);
    return () => {};
  }
}

// The notes bridge, driven from its settings page.
export const bridgeAppleNotesListFoldersCmd = () => invoke<BridgeFolderNode[]>("bridge_apple_notes_list_folders_cmd");
export const bridgeAppleNotesGetStatusCmd = () => invoke<BridgeStatus>("bridge_apple_notes_get_status_cmd");
export const bridgeAppleNotesSetMappingsCmd = (folderIds: string[]) =>
  invoke<void>("bridge_apple_notes_set_mappings_cmd", { folderIds });
export const bridgeAppleNotesEnableCmd = () => invoke<void>("bridge_apple_notes_enable_cmd");
export const bridgeAppleNotesDisableCmd = () => invoke<void>("bridge_apple_notes_disable_cmd");
export const bridgeAppleNotesResyncCmd = () => invoke<void>("bridge_apple_notes_resync_cmd");
export const bridgeAppleNotesOpenInFinderCmd = () => invoke<void>("bridge_apple_notes_open_in_finder_cmd");
export const bridgeAppleNotesSetSourceEnabledCmd = (enabled: boolean) =>
  invoke<void>("bridge_apple_notes_set_source_enabled_cmd", { enabled });
export const bridgeOpenFullDiskAccessSettingsCmd = () => invoke<void>("bridge_open_full_disk_access_settings_cmd");
export const bridgeAppleNotesProbePermissionsCmd = () =>
  invoke<BridgePermissions>("bridge_apple_notes_probe_permissions_cmd");
