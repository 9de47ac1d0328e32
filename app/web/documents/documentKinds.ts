// Document kinds by file name. The host decides the same way; the two differ only for a name that
// is a dot and an extension alone (".md"), which counts as a document here.

export type FileKind = "markdown" | "excalidraw" | "canvas" | "image" | "liquid" | "pdf" | "epub" | "other";

const MARKDOWN_EXTENSIONS = new Set(["md", "markdown", "mdown", "mdwn", "mkd", "mkdn", "mdoc", "mdtext", "mdtxt"]);
const IMAGE_EXTENSION = /\.(apng|avif|bmp|gif|heic|heif|jpg|jpeg|png|svg|tif|tiff|webp)$/;

/** Whether the run after the last "." (reaching the end, without "/" or "\") is a markdown extension. */
export function hasMarkdownExtension(path: string): boolean {
  const match = /\.([^./\\]+)$/.exec(String(path ?? ""));
  return match !== null && MARKDOWN_EXTENSIONS.has(match[1]!.toLowerCase());
}

export function fileKindOf(path: string): FileKind {
  const name = String(path ?? "")
    .replace(/\\/g, "/")
    .toLowerCase();
  if (hasMarkdownExtension(path)) return "markdown";
  if (name.endsWith(".excalidraw")) return "excalidraw";
  if (name.endsWith(".canvas")) return "canvas";
  if (IMAGE_EXTENSION.test(name)) return "image";
  if (name.endsWith(".liquid")) return "liquid";
  if (name.endsWith(".pdf")) return "pdf";
  if (name.endsWith(".epub")) return "epub";
  return "other";
}

/** Markdown and canvas documents open in tabs; everything else goes to its default application. */
export function isEditableDocument(path: string): boolean {
  const kind = fileKindOf(path);
  return kind === "markdown" || kind === "canvas";
}
