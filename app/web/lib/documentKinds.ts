// Which files are documents, decided by their name. The host classifies names
// the same way (the shared table tests/fixtures/document-kinds.json proves it);
// the one difference is a name that is a dot and an extension alone (".md"),
// which counts as a document here and not on the host.

export type FileKind = "markdown" | "excalidraw" | "canvas" | "image" | "liquid" | "pdf" | "epub" | "other";

/** The extensions of markdown notes, lower case; every use matches them in any case. */
export const MARKDOWN_EXTENSIONS: readonly string[] = ["md", "markdown", "mdown", "mdwn", "mkd", "mkdn", "mdoc", "mdtext", "mdtxt"];
/** The extensions of images the editor and the renderer show, lower case; matched in any case. */
export const IMAGE_EXTENSIONS: readonly string[] = ["apng", "avif", "bmp", "gif", "heic", "heif", "jpg", "jpeg", "png", "svg", "tif", "tiff", "webp"];
/**
 * The images an embed preview loads: narrower than IMAGE_EXTENSIONS (no apng, avif, heic, heif,
 * tif, tiff) and with ico; other image embeds go through the note branch of the previews.
 */
export const PREVIEW_IMAGE_EXTENSIONS: readonly string[] = ["png", "jpg", "jpeg", "gif", "webp", "svg", "bmp", "ico"];

/** A name ending in "." and a markdown extension, any case. */
export const MARKDOWN_FILE = new RegExp(`\\.(?:${MARKDOWN_EXTENSIONS.join("|")})$`, "i");
/** A name ending in "." and an image extension, any case; group 1 is the extension as written. */
export const IMAGE_FILE = new RegExp(`\\.(${IMAGE_EXTENSIONS.join("|")})$`, "i");

const MARKDOWN_EXTENSION_SET = new Set(MARKDOWN_EXTENSIONS);
// The run after the last "." that holds no ".", "/" or "\" and reaches the end of the path.
const TRAILING_EXTENSION = /\.([^./\\]+)$/;

/** True when the path's extension is one of the nine markdown extensions, in any case. */
export function hasMarkdownExtension(path: string): boolean {
  const match = TRAILING_EXTENSION.exec(path);
  return match !== null && MARKDOWN_EXTENSION_SET.has(match[1].toLowerCase());
}

/** The kind of document a path names; "other" for anything unknown. */
export function fileKindOf(path: string): FileKind {
  const normalized = path.replace(/\\/g, "/").toLowerCase();
  if (hasMarkdownExtension(normalized)) return "markdown";
  if (normalized.endsWith(".excalidraw")) return "excalidraw";
  if (normalized.endsWith(".canvas")) return "canvas";
  if (IMAGE_FILE.test(normalized)) return "image";
  if (normalized.endsWith(".liquid")) return "liquid";
  if (normalized.endsWith(".pdf")) return "pdf";
  if (normalized.endsWith(".epub")) return "epub";
  return "other";
}

/** Markdown notes and canvases open in a tab; everything else goes to the default application. */
export function isEditableDocument(path: string): boolean {
  const kind = fileKindOf(path);
  return kind === "markdown" || kind === "canvas";
}
