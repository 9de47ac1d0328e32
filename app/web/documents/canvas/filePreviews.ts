// What a file card shows of the file it points to. The card's path is read inside the canvas's
// folder ("..", "." and leading slashes cannot leave it); notes are rendered, canvases summarised,
// and images, audio and video are shown through the asset scheme (streamed by the host, never
// copied into the page as data URLs).

import { fileKindOf, type FileKind } from "../../lib/documentKinds";
import { resolveLinkToAbsolute, splitCollectionPath } from "../../shell/pathHelpers";
import { parseCanvasDocument, sliceBySubpath, type CanvasEdge, type CanvasNode } from "../canvasModel";

export type CanvasFilePreview =
  | { status: "idle" }
  | { status: "markdown"; label: string; relPath: string; html: string }
  | { status: "image" | "audio" | "video"; label: string; relPath: string; src: string; mimeType: string }
  | { status: "canvas"; label: string; relPath: string; nodes: CanvasNode[]; edges: CanvasEdge[]; summary: string }
  | { status: "excalidraw"; label: string; relPath: string }
  | { status: "file"; label: string; kind: FileKind; relPath: string }
  | { status: "error"; label: string; message: string };

export interface PreviewHost {
  readText: (absolutePath: string) => Promise<{ text: string }>;
  assetUrl: (absolutePath: string) => string;
  renderMarkdown: (markdown: string) => string;
}

const AUDIO = new Set(["aac", "aif", "aiff", "flac", "m4a", "mp3", "ogg", "opus", "wav", "weba"]);
const VIDEO = new Set(["avi", "m4v", "mov", "mp4", "mpeg", "mpg", "ogv", "webm"]);
const MIME: Record<string, string> = {
  aac: "audio/aac", aif: "audio/aiff", aiff: "audio/aiff", flac: "audio/flac", m4a: "audio/mp4", mp3: "audio/mpeg",
  ogg: "audio/ogg", opus: "audio/opus", wav: "audio/wav", weba: "audio/webm", avi: "video/x-msvideo", m4v: "video/mp4",
  mov: "video/quicktime", mp4: "video/mp4", mpeg: "video/mpeg", mpg: "video/mpeg", ogv: "video/ogg", webm: "video/webm",
  apng: "image/apng", avif: "image/avif", bmp: "image/bmp", gif: "image/gif", heic: "image/heic", heif: "image/heif",
  jpg: "image/jpeg", jpeg: "image/jpeg", png: "image/png", svg: "image/svg+xml", tif: "image/tiff", tiff: "image/tiff",
  webp: "image/webp",
};

const extensionOf = (path: string) => /\.([^./\\]+)$/.exec(path)?.[1]?.toLowerCase() ?? "";

/** Folds "." and ".." (dropping ".." above the top) and empty segments. */
function foldSegments(path: string): string {
  const out: string[] = [];
  for (const segment of path.split("/")) {
    if (segment === "" || segment === ".") continue;
    if (segment === "..") out.pop();
    else out.push(segment);
  }
  return out.join("/");
}

export interface PreviewTarget {
  relPath: string;
  kind: FileKind;
  absolutePath: string;
  label: string;
}

/** Where a file card's path points, inside the canvas folder. */
export function previewTarget(file: string, folder: string, canvasPath: string): PreviewTarget {
  const slashed = file.replace(/\\/g, "/").replace(/^\/+/, "");
  const relPath = foldSegments(splitCollectionPath(slashed).relPath);
  const absolutePath = resolveLinkToAbsolute(folder, canvasPath, relPath);
  return { relPath, kind: fileKindOf(relPath), absolutePath, label: relPath.split("/").pop() ?? relPath };
}

export function canvasSummary(nodes: number, edges: number): string {
  return `${nodes} cards, ${edges} connections`;
}

export async function loadFilePreview(card: CanvasNode, folder: string, canvasPath: string, host: PreviewHost): Promise<CanvasFilePreview> {
  if (card.type !== "file") return { status: "idle" };
  const target = previewTarget(card.file ?? "", folder, canvasPath);
  const { relPath, label, absolutePath, kind } = target;
  try {
    if (!relPath) throw new Error("No file chosen.");
    const extension = extensionOf(relPath);
    if (kind === "markdown") {
      const { text } = await host.readText(absolutePath);
      return { status: "markdown", label, relPath, html: host.renderMarkdown(sliceBySubpath(text, card.subpath)) };
    }
    if (kind === "image" || AUDIO.has(extension) || VIDEO.has(extension)) {
      const status = AUDIO.has(extension) ? "audio" : VIDEO.has(extension) ? "video" : "image";
      return { status, label, relPath, src: host.assetUrl(absolutePath), mimeType: MIME[extension] ?? "application/octet-stream" };
    }
    if (kind === "canvas") {
      const { text } = await host.readText(absolutePath);
      const { document } = parseCanvasDocument(text);
      return { status: "canvas", label, relPath, nodes: document.nodes, edges: document.edges, summary: canvasSummary(document.nodes.length, document.edges.length) };
    }
    if (kind === "excalidraw") return { status: "excalidraw", label, relPath };
    return { status: "file", label, kind, relPath };
  } catch (error) {
    const message = error instanceof Error && error.message ? error.message : typeof error === "string" && error ? error : `Could not preview ${label}.`;
    return { status: "error", label, message };
  }
}

/** The key that changes when the previews must be loaded again. */
export function previewKey(cards: CanvasNode[], folder: string, canvasPath: string): string {
  return JSON.stringify([folder, canvasPath, cards.filter((card) => card.type === "file").map((card) => [card.id, card.file, card.subpath ?? null])]);
}
