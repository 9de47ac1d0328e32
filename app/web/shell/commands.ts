// One thin wrapper per host command, and the host event subscriptions. No other front-end code
// names a host command. Optional parameters go to the host as null.

import { normalizeAppSettings, type ThemeProfileEntry } from "../lib/theme/themeModel";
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
  FileStart,
  FolderEntry,
  LinkResolveResult,
  LinkTarget,
  OkResult,
  PathResult,
  PathsResult,
  QuickOpenSearchResult,
  SettingsResult,
  SystemFont,
  ThemeBackgroundVideo,
  ThemeStylesheets,
  ThemeSupportFiles,
  UpdateInfo,
  UpdateInstallResult,
  WriteAttachmentArgs,
  WriteAttachmentResult,
  WriteMarkdownArgs,
  WriteMarkdownResult,
} from "./hostTypes";

const orNull = <T>(value: T | undefined): T | null => (value === undefined ? null : value);

/**
 * Every host command and the argument keys it reads. The host declares the same commands
 * (tests/fixtures/host-commands.json holds the list both sides are checked against).
 */
export const HOST_COMMANDS = {
  take_pending_open_file: [],
  app_relaunch: [],
  settings_get: [],
  settings_set: ["partial"],
  read_markdown_file: ["path"],
  read_markdown_file_start: ["path", "maxBytes", "knownModified"],
  write_markdown_file: ["args"],
  create_markdown_file: ["path", "text", "within"],
  write_attachment_file: ["args"],
  read_file_data_url: ["path"],
  list_folder_entries: ["folderPath", "dirRelPath"],
  markdown_drop_resolve: ["paths"],
  markdown_drop_can_accept: ["paths"],
  open_markdown_dialog: ["defaultFolder"],
  new_markdown_file_dialog: ["defaultFolder"],
  new_canvas_file_dialog: ["defaultFolder"],
  canvas_pick_file_dialog: ["mode", "defaultFolder"],
  pick_folder_dialog: [],
  links_targets: ["folderPath"],
  links_resolve: ["folderPath", "target", "fromRelPath"],
  create_editor_window: ["path"],
  app_open_settings: ["category", "sourceWindowLabel"],
  app_open_about: [],
  app_set_window_title: ["title"],
  app_open_path: ["filePath"],
  app_open_external: ["url"],
  app_reveal_in_finder: ["filePath"],
  updates_check: [],
  updates_download_and_install: [],
  quick_open_set_scope: ["paths"],
  quick_open_search: ["query", "folderFilter", "limit"],
  quick_open_record_open: ["path"],
  daily_notes_detect_setup: ["folderPath"],
  daily_notes_open_today: ["folderPath", "pattern", "localDate"],
  bridge_apple_notes_get_status_cmd: [],
  bridge_apple_notes_list_folders_cmd: [],
  bridge_apple_notes_set_mappings_cmd: ["folderIds"],
  bridge_apple_notes_set_source_enabled_cmd: ["enabled"],
  bridge_apple_notes_enable_cmd: [],
  bridge_apple_notes_disable_cmd: [],
  bridge_apple_notes_resync_cmd: [],
  bridge_apple_notes_open_in_finder_cmd: [],
  bridge_apple_notes_probe_permissions_cmd: [],
  bridge_check_full_disk_access_cmd: [],
  bridge_open_full_disk_access_settings_cmd: [],
  theme_list_profiles: [],
  theme_support_files: [],
  theme_create_user_profile: ["displayName"],
  theme_read_background_video: [],
  theme_read_stylesheets: ["input"],
  theme_write_stylesheets: ["colorsCss", "typographyCss"],
  theme_write_generated_stylesheets: ["colorsCss", "typographyCss"],
  settings_list_system_fonts: [],
} as const satisfies Record<string, readonly string[]>;

export type HostCommand = keyof typeof HOST_COMMANDS;
/** An argument object whose keys are argument keys of host commands (the test pins them per command). */
type HostArgs = { [K in (typeof HOST_COMMANDS)[HostCommand][number]]?: unknown };

/** Calls a host command; its name and argument keys must be declared above. */
const hostCall = <T = unknown>(cmd: HostCommand, args?: HostArgs): Promise<T> => invoke<T>(cmd, args);

export const openMarkdownDialog = (defaultFolder?: string | null) =>
  hostCall<PathsResult>("open_markdown_dialog", { defaultFolder: orNull(defaultFolder) });

export const canvasPickFileDialog = (mode: string, defaultFolder?: string | null) =>
  hostCall<PathResult>("canvas_pick_file_dialog", { mode, defaultFolder: orNull(defaultFolder) });

export const pickFolderDialog = () => hostCall<PathResult>("pick_folder_dialog");

export const markdownDropResolve = (paths: string[]) => hostCall<DropResolveResult>("markdown_drop_resolve", { paths });

export const newMarkdownFileDialog = (defaultFolder?: string | null) =>
  hostCall<PathResult>("new_markdown_file_dialog", { defaultFolder: orNull(defaultFolder) });

export const newCanvasFileDialog = (defaultFolder?: string | null) =>
  hostCall<PathResult>("new_canvas_file_dialog", { defaultFolder: orNull(defaultFolder) });

export const readFileDataUrl = (path: string) => hostCall<DataUrlResult>("read_file_data_url", { path });

export const listFolderEntries = (folderPath: string, dirRelPath?: string | null) =>
  hostCall<{ entries: FolderEntry[] }>("list_folder_entries", { folderPath, dirRelPath: orNull(dirRelPath) });

export const readMarkdownFile = (path: string) => hostCall<FileSnapshot>("read_markdown_file", { path });

/** At most the first `maxBytes` bytes of a note; no text when its modified time is still `knownModified`. */
export const readMarkdownFileStart = (path: string, maxBytes: number, knownModified: number | null) =>
  hostCall<FileStart>("read_markdown_file_start", { path, maxBytes, knownModified });

export const writeMarkdownFile = (args: WriteMarkdownArgs) => hostCall<WriteMarkdownResult>("write_markdown_file", { args });

export const writeAttachmentFile = (args: WriteAttachmentArgs) =>
  hostCall<WriteAttachmentResult>("write_attachment_file", { args });

export const takePendingOpenFile = () => hostCall<PathResult>("take_pending_open_file");

export const updatesCheck = () => hostCall<{ update: UpdateInfo }>("updates_check");

export const updatesDownloadAndInstall = () => hostCall<UpdateInstallResult>("updates_download_and_install");

/** The program restarts; in practice the promise never settles. */
export const appRelaunch = () => hostCall<null>("app_relaunch");

export const quickOpenSetScope = (paths: string[]) => hostCall<null>("quick_open_set_scope", { paths });

export const quickOpenSearch = (query: string, folderFilter?: string | null, limit?: number | null) =>
  hostCall<QuickOpenSearchResult>("quick_open_search", { query, folderFilter: orNull(folderFilter), limit: orNull(limit) });

export const quickOpenRecordOpen = (path: string) => hostCall<null>("quick_open_record_open", { path });

export const linksTargets = (folderPath: string) => hostCall<{ targets: LinkTarget[] }>("links_targets", { folderPath });

export const linksResolve = (folderPath: string, target: string, fromRelPath?: string | null) =>
  hostCall<LinkResolveResult>("links_resolve", { folderPath, target, fromRelPath: orNull(fromRelPath) });

export const createMarkdownFile = (path: string, text: string) =>
  hostCall<{ path: string }>("create_markdown_file", { path, text });

/** A note named by a link: the host refuses it unless it really lies inside `within`. */
export const createMarkdownFileWithin = (path: string, text: string, within: string) =>
  hostCall<{ path: string }>("create_markdown_file", { path, text, within });

export const dailyNotesDetectSetup = (folderPath: string) =>
  hostCall<DailyNotesDetection>("daily_notes_detect_setup", { folderPath });

export const dailyNotesOpenToday = ({ folderPath, pattern, localDate }: DailyNotesOpenTodayArgs) =>
  hostCall<DailyNotesOpenTodayResult>("daily_notes_open_today", { folderPath, pattern, localDate: orNull(localDate) });

export const appRevealInFinder = (filePath: string) => hostCall<OkResult>("app_reveal_in_finder", { filePath });

export const appOpenPath = (filePath: string) => hostCall<OkResult>("app_open_path", { filePath });

export const createEditorWindow = (path?: string | null) =>
  hostCall<{ label: string }>("create_editor_window", { path: orNull(path) });

/** The host takes the calling window as the source window. */
export const appOpenSettings = (category?: string | null) =>
  hostCall<OkResult>("app_open_settings", { category: orNull(category) });

/** On macOS the host's command also moves the window buttons after a title change. */
export const appSetWindowTitle = (title: string) => hostCall<null>("app_set_window_title", { title });

export const appOpenExternal = (url: string) => hostCall<null>("app_open_external", { url });

export const themeReadStylesheets = (expandThemeAssets: boolean) =>
  hostCall<ThemeStylesheets>("theme_read_stylesheets", { input: { expandThemeAssets } });

export const themeWriteStylesheets = (colorsCss: string, typographyCss: string) =>
  hostCall<null>("theme_write_stylesheets", { colorsCss, typographyCss });

export const themeWriteGeneratedStylesheets = (colorsCss: string, typographyCss: string) =>
  hostCall<null>("theme_write_generated_stylesheets", { colorsCss, typographyCss });

export const themeListProfiles = () => hostCall<{ profiles: ThemeProfileEntry[] }>("theme_list_profiles");

export const themeCreateUserProfile = (displayName: string) =>
  hostCall<ThemeProfileEntry>("theme_create_user_profile", { displayName });

export const themeSupportFiles = () => hostCall<ThemeSupportFiles>("theme_support_files");

export const themeReadBackgroundVideo = () => hostCall<ThemeBackgroundVideo>("theme_read_background_video");

export const settingsListSystemFonts = () => hostCall<{ fonts: SystemFont[] }>("settings_list_system_fonts");

/** Any settings object from the host, laid over the defaults and normalised. */
export function settingsFromHost(settings: unknown): AppSettings {
  return normalizeAppSettings(mergeAppSettings(DEFAULT_APP_SETTINGS, settings as Partial<AppSettings>));
}

export async function settingsGet(): Promise<SettingsResult> {
  const answer = await hostCall<{ settings?: unknown } | null>("settings_get");
  return { settings: settingsFromHost(answer?.settings) };
}

export async function settingsSet(partial: Partial<AppSettings>): Promise<SettingsResult> {
  const answer = await hostCall<{ settings?: unknown } | null>("settings_set", { partial });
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
export const bridgeAppleNotesListFoldersCmd = () => hostCall<BridgeFolderNode[]>("bridge_apple_notes_list_folders_cmd");
export const bridgeAppleNotesGetStatusCmd = () => hostCall<BridgeStatus>("bridge_apple_notes_get_status_cmd");
export const bridgeAppleNotesSetMappingsCmd = (folderIds: string[]) =>
  hostCall<void>("bridge_apple_notes_set_mappings_cmd", { folderIds });
export const bridgeAppleNotesEnableCmd = () => hostCall<void>("bridge_apple_notes_enable_cmd");
export const bridgeAppleNotesDisableCmd = () => hostCall<void>("bridge_apple_notes_disable_cmd");
export const bridgeAppleNotesResyncCmd = () => hostCall<void>("bridge_apple_notes_resync_cmd");
export const bridgeAppleNotesOpenInFinderCmd = () => hostCall<void>("bridge_apple_notes_open_in_finder_cmd");
export const bridgeAppleNotesSetSourceEnabledCmd = (enabled: boolean) =>
  hostCall<void>("bridge_apple_notes_set_source_enabled_cmd", { enabled });
export const bridgeOpenFullDiskAccessSettingsCmd = () => hostCall<void>("bridge_open_full_disk_access_settings_cmd");
export const bridgeAppleNotesProbePermissionsCmd = () =>
  hostCall<BridgePermissions>("bridge_apple_notes_probe_permissions_cmd");
