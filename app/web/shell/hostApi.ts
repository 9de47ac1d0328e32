// The host operations handed to the editor, the canvas, the settings window and the theme
// engine, none of which names a host command itself.

import {
  appOpenExternal,
  appOpenPath,
  appRevealInFinder,
  createMarkdownFile,
  createMarkdownFileWithin,
  linksResolve,
  linksTargets,
  listFolderEntries,
  readFileDataUrl,
  readMarkdownFile,
  readMarkdownFileStart,
  themeCreateUserProfile,
  themeListProfiles,
  themeReadBackgroundVideo,
  themeReadStylesheets,
  themeSupportFiles,
  themeWriteGeneratedStylesheets,
  themeWriteStylesheets,
  writeAttachmentFile,
} from "./commands";

export type BinaryData = ArrayBuffer | ArrayBufferView | ArrayLike<number>;

/**
 * The content of `blob` as standard Base64 text, read by the engine itself, asynchronously (a
 * pasted photo of 30 MB as a list of numbers took seconds to build and send on the page's thread).
 * Rejects with a plain message when the file cannot be read.
 */
export function base64Of(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const url = typeof reader.result === "string" ? reader.result : "";
      const comma = url.indexOf(",");
      // WebKit answers an empty file with "data:" alone.
      if (url === "data:") resolve("");
      else if (url.startsWith("data:") && url.lastIndexOf(";base64", comma) >= 0) resolve(url.slice(comma + 1));
      else reject("could not read the file: the engine gave no Base64 data URL");
    };
    reader.onerror = () => reject(`could not read the file: ${reader.error?.message || "unknown error"}`);
    reader.readAsDataURL(blob);
  });
}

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
    readTextStart: async (path: string, maxBytes: number, knownModified: number | null) => {
      const { text, modified, complete } = await readMarkdownFileStart(path, maxBytes, knownModified);
      return { text, modified, complete };
    },
    readDataUrl: (path: string) => readFileDataUrl(path),
    /** A file or blob goes as Base64 text; other binary data as the list of its bytes. */
    writeAttachment: async (directory: string, fileName: string, data: BinaryData | Blob) =>
      data instanceof Blob
        ? writeAttachmentFile({ directory, fileName, bytesBase64: await base64Of(data) })
        : writeAttachmentFile({ directory, fileName, bytes: bytesOf(data) }),
    listFolder: (folderPath: string, dirRelPath?: string | null) => listFolderEntries(folderPath, dirRelPath),
  },
  app: {
    revealInFinder: (filePath: string) => appRevealInFinder(filePath),
    openPath: (filePath: string) => appOpenPath(filePath),
    /** Never rejects: {ok: false} when the host refuses or fails. */
    openExternal: async (url: string): Promise<{ ok: boolean }> => {
      try {
        await appOpenExternal(url);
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
    readStylesheets: (options?: { expandThemeAssets?: boolean }) => themeReadStylesheets(options?.expandThemeAssets ?? false),
    writeStylesheets: async (colorsCss: string, typographyCss: string): Promise<void> => {
      await themeWriteStylesheets(colorsCss, typographyCss);
    },
    writeGeneratedStylesheets: async (colorsCss: string, typographyCss: string): Promise<void> => {
      await themeWriteGeneratedStylesheets(colorsCss, typographyCss);
    },
    listProfiles: () => themeListProfiles(),
    createUserProfile: (displayName: string) => themeCreateUserProfile(displayName),
    supportFiles: () => themeSupportFiles(),
    readBackgroundVideo: () => themeReadBackgroundVideo(),
  },
};

export type HostApi = typeof hostApi;
