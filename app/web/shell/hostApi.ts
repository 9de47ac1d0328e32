// The host operations handed to the editor, the canvas, the settings window and the theme
// engine, none of which names a host command itself.

import {
  appOpenPath,
  appRevealInFinder,
  createMarkdownFile,
  createMarkdownFileWithin,
  linksResolve,
  linksTargets,
  listFolderEntries,
  readFileDataUrl,
  readMarkdownFile,
  writeAttachmentFile,
} from "./commands";
import type { ThemeProfileEntry } from "../lib/theme/themeModel";
import type { ThemeBackgroundVideo, ThemeStylesheets, ThemeSupportFiles } from "./hostTypes";
import { invoke } from "./platform";

export type BinaryData = ArrayBuffer | ArrayBufferView | ArrayLike<number>;

/** The bytes of `data` as a plain list of numbers 0..255, the form the host reads. */
export function bytesOf(data: BinaryData): number[] {
  if (data instanceof ArrayBuffer) return Array.from(new Uint8Array(data));
  if (ArrayBuffer.isView(data)) return Array.from(new Uint8Array(data.buffer, data.byteOffset, data.byteLength));
  return Array.from(data, (value) => Number(value) & 0xff);
}

export const hostApi = {
  links: {
    targets: (folderPath: string) => linksTargets(folderPath),
    resolve: (folderPath: string, target: string, fromRelPath?: string | null) => linksResolve(folderPath, target, fromRelPath),
  },
  files: {
    createMarkdown: (path: string, text: string) => createMarkdownFile(path, text),
    createFile: (path: string, text: string) => createMarkdownFile(path, text),
    createLinkedNote: (path: string, text: string, linkFolder: string) => createMarkdownFileWithin(path, text, linkFolder),
    readText: async (path: string) => {
      const { text } = await readMarkdownFile(path);
      return { text };
    },
    readDataUrl: (path: string) => readFileDataUrl(path),
    writeAttachment: (directory: string, fileName: string, data: BinaryData) =>
      writeAttachmentFile({ directory, fileName, bytes: bytesOf(data) }),
    listFolder: (folderPath: string, dirRelPath?: string | null) => listFolderEntries(folderPath, dirRelPath),
  },
  app: {
    revealInFinder: (filePath: string) => appRevealInFinder(filePath),
    openPath: (filePath: string) => appOpenPath(filePath),
    /** Never rejects: {ok: false} when the host refuses or fails. */
    openExternal: async (url: string): Promise<{ ok: boolean }> => {
      try {
        await invoke("app_open_external", { url });
        return { ok: true };
      } catch {
        return { ok: false };
      }
    },
  },
  properties: {
    openContextMenu: async (_x: number, _y: number, _type: string): Promise<void> => {},
  },
  table: {
    openContextMenu: async (_x: number, _y: number): Promise<void> => {},
  },
  theme: {
    readStylesheets: (options?: { expandThemeAssets?: boolean }) =>
      invoke<ThemeStylesheets>("theme_read_stylesheets", { input: { expandThemeAssets: options?.expandThemeAssets ?? false } }),
    writeStylesheets: async (colorsCss: string, typographyCss: string): Promise<void> => {
      await invoke("theme_write_stylesheets", { colorsCss, typographyCss });
    },
    writeGeneratedStylesheets: async (colorsCss: string, typographyCss: string): Promise<void> => {
      await invoke("theme_write_generated_stylesheets", { colorsCss, typographyCss });
    },
    listProfiles: () => invoke<{ profiles: ThemeProfileEntry[] }>("theme_list_profiles"),
    createUserProfile: (displayName: string) => invoke<ThemeProfileEntry>("theme_create_user_profile", { displayName }),
    supportFiles: () => invoke<ThemeSupportFiles>("theme_support_files"),
    readBackgroundVideo: () => invoke<ThemeBackgroundVideo>("theme_read_background_video"),
  },
};

export type HostApi = typeof hostApi;
