// Previews of the embeds of a note ("![[...]]"): images, drawings and excerpts of other notes.

import type { EmbedPreview } from "../editor/markdownRendering/embedPreview";
import { parseWikilinkBody } from "../editor/markdownRendering/linkModel";
import { PREVIEW_IMAGE_EXTENSIONS } from "../lib/documentKinds";
import {
  embeddedNoteTargets,
  fileNameOf,
  fileStemOf,
  joinPath,
  noteExcerpt,
  noteExcerptFromStart,
  parentDirOf,
  pathRelativeToFolder,
  resolveLinkTarget,
} from "../shell/pathHelpers";
import type { LinkResolveResult } from "../shell/hostTypes";
import { toDisplayUrl } from "./workspaceLinks";

export interface EmbedHost {
  resolve(folder: string, target: string, fromRelPath: string): Promise<LinkResolveResult>;
  readText(path: string): Promise<{ text: string }>;
  /** At most the first `maxBytes` bytes of a note; text null when its modified time is still `knownModified`. */
  readTextStart(path: string, maxBytes: number, knownModified: number | null): Promise<NoteStart>;
}

export interface NoteStart {
  text: string | null;
  modified: number | null;
  complete: boolean;
}

/**
 * The excerpts of embedded notes by path, with the modified time each was read at. A rebuild runs
 * after each pause in typing; an unchanged note costs a look at its modified time, not a read.
 */
export type NoteExcerpts = Map<string, { modified: number; content: string }>;

const EXCERPT_LENGTH = 320;
/** An excerpt needs the note's first few hundred characters and its frontmatter before them. */
const NOTE_START_BYTES = 64 * 1024;
/** How many notes' excerpts are kept (the least recently used goes first). */
const KEPT_EXCERPTS = 256;
const sharedExcerpts: NoteExcerpts = new Map();

async function noteExcerptOf(path: string, host: EmbedHost, excerpts: NoteExcerpts): Promise<string> {
  const kept = excerpts.get(path);
  const start = await host.readTextStart(path, NOTE_START_BYTES, kept?.modified ?? null);
  let content: string;
  if (start.text === null && kept) {
    content = kept.content;
  } else {
    const known = start.text === null ? null : start.complete ? noteExcerpt(start.text, EXCERPT_LENGTH) : noteExcerptFromStart(start.text, EXCERPT_LENGTH);
    // A start that does not settle the excerpt (a long frontmatter block, a note of blank lines) reads the whole note.
    content = known ?? noteExcerpt((await host.readText(path)).text, EXCERPT_LENGTH);
  }
  excerpts.delete(path);
  if (start.modified !== null) excerpts.set(path, { modified: start.modified, content });
  if (excerpts.size > KEPT_EXCERPTS) excerpts.delete(excerpts.keys().next().value as string);
  return content;
}

/** Drawings' texts by path, with the modified time each was read at. */
export type DrawingTexts = Map<string, { modified: number; text: string }>;

/** How much drawing text is kept, in characters (the least recently used goes first). */
const KEPT_DRAWING_CHARS = 32 * 1024 * 1024;
const sharedDrawings: DrawingTexts = new Map();

/**
 * A drawing's whole text (its preview draws the scene), read again only when its modified time
 * changed: a rebuild runs after each pause in typing, and a large drawing read whole each time
 * stalled the page.
 */
async function drawingTextOf(path: string, host: EmbedHost, drawings: DrawingTexts): Promise<string> {
  const kept = drawings.get(path);
  const start = await host.readTextStart(path, 1, kept?.modified ?? null);
  const text = start.text === null && kept ? kept.text : (await host.readText(path)).text;
  drawings.delete(path);
  if (start.modified === null) return text;
  drawings.set(path, { modified: start.modified, text });
  let chars = 0;
  for (const entry of drawings.values()) chars += entry.text.length;
  for (const [keptPath, entry] of drawings) {
    if (chars <= KEPT_DRAWING_CHARS) break;
    drawings.delete(keptPath);
    chars -= entry.text.length;
  }
  return text;
}

const PREVIEW_IMAGE = new RegExp(`\\.(?:${PREVIEW_IMAGE_EXTENSIONS.join("|")})$`, "i");

async function previewOf(
  body: string,
  folder: string,
  notePath: string,
  host: EmbedHost,
  excerpts: NoteExcerpts,
  drawings: DrawingTexts,
): Promise<EmbedPreview> {
  const note = parseWikilinkBody(body).note.trim();
  if (PREVIEW_IMAGE.test(note)) {
    const relPath = resolveLinkTarget(notePath, note);
    return { type: "image", title: fileNameOf(relPath), src: toDisplayUrl(joinPath(folder, relPath)), relPath };
  }
  if (/\.excalidraw$/i.test(note)) {
    const relPath = resolveLinkTarget(notePath, note);
    try {
      const text = await drawingTextOf(joinPath(folder, relPath), host, drawings);
      return { type: "excalidraw", title: fileStemOf(fileNameOf(relPath)), relPath, contentText: text };
    } catch {
      return { type: "missing", title: note, content: "Missing Excalidraw file" };
    }
  }
  const missing: EmbedPreview = { type: "missing", title: note || body, content: "Missing note" };
  // A failing resolution fails the whole build (the previous previews stay).
  const resolved = await host.resolve(folder, note || notePath, notePath);
  if (!resolved.relPath) return missing;
  try {
    const content = await noteExcerptOf(joinPath(folder, resolved.relPath), host, excerpts);
    return { type: "note", title: fileStemOf(fileNameOf(resolved.relPath)), content };
  } catch {
    return missing;
  }
}

export async function buildEmbedPreviews(
  filePath: string,
  text: string,
  host: EmbedHost,
  excerpts: NoteExcerpts = sharedExcerpts,
  drawings: DrawingTexts = sharedDrawings,
): Promise<Map<string, EmbedPreview>> {
  const folder = parentDirOf(filePath);
  const notePath = pathRelativeToFolder(filePath, folder);
  const bodies = embeddedNoteTargets(text);
  if (!folder || !notePath || bodies.length === 0) return new Map();
  const previews = await Promise.all(bodies.map((body) => previewOf(body, folder, notePath, host, excerpts, drawings)));
  return new Map(bodies.map((body, index) => [body, previews[index]]));
}

const sameRecord = (a: EmbedPreview, b: EmbedPreview): boolean => {
  const keys = Object.keys(a) as (keyof EmbedPreview)[];
  return keys.length === Object.keys(b).length && keys.every((key) => a[key] === b[key]);
};

/**
 * Whether two sets of previews show the same: the editor redraws every decoration when it gets a
 * new set, so a rebuild that found what it had (each save while typing builds one) keeps the old.
 */
export function sameEmbedPreviews(a: ReadonlyMap<string, EmbedPreview>, b: ReadonlyMap<string, EmbedPreview>): boolean {
  if (a.size !== b.size) return false;
  for (const [body, preview] of a) {
    const other = b.get(body);
    if (!other || !sameRecord(preview, other)) return false;
  }
  return true;
}
