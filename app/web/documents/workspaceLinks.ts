// The editor workspace's dealings with the world outside the note: which frontmatter the editor
// sees, image sources, attachment names and links, notes created from wikilinks, the notes links
// can point to, and URLs opened in other applications. Pure functions, except `openExternalUrl`.

import { isImagePath } from "../editor/markdownRendering/imageTargets";
import { decodedDestination, isSafeExternalUrl, parseWikilinkBody } from "../editor/markdownRendering/linkModel";
import type { AppSettings } from "../lib/appSettings";
import { IMAGE_FILE } from "../lib/documentKinds";
import { fileStemOf, joinPath, normalizeRelativePath, parentDirOf, relativeSegments, resolveLinkTarget, resolveLinkToAbsolute, splitCollectionPath } from "../shell/pathHelpers";
import type { LinkTarget } from "../shell/hostTypes";
import { ASSET_URL_PREFIX, convertFileSrc, openUrl } from "../shell/platform";
import { parseFrontmatter, type FrontmatterParse } from "../lib/frontmatter/frontmatter";

export type ViewSettings = Pick<AppSettings, "readingMode" | "editorViewMode" | "propertiesInDocument">;

export interface FrontmatterView {
  frontmatter: FrontmatterParse;
  livePreview: boolean;
  propertiesShown: boolean;
  frontmatterHidden: boolean;
  /** What the editor shows: the body alone when the frontmatter is hidden, else the whole text. */
  editorText: string;
}

export function frontmatterView(documentText: string, settings: ViewSettings, frontmatter = parseFrontmatter(documentText)): FrontmatterView {
  const livePreview = settings.readingMode || settings.editorViewMode === "live-preview";
  const propertiesShown =
    settings.propertiesInDocument === "visible" && livePreview && (frontmatter.exists || frontmatter.hasOpeningFence);
  const frontmatterHidden =
    propertiesShown && frontmatter.exists && frontmatter.parseError === null && frontmatter.hasOpeningFence && frontmatter.hasClosingFence;
  return { frontmatter, livePreview, propertiesShown, frontmatterHidden, editorText: frontmatterHidden ? frontmatter.body : documentText };
}

/**
 * The document text after the editor reported `editorText`: with the frontmatter hidden, the block
 * of the latest text stays byte for byte (byte-order mark, fences, YAML, line breaks) in front of
 * the editor's body. `known` is the frontmatter reading of `latestText` when the caller has it.
 */
export function rejoinDocumentText(
  latestText: string,
  editorText: string,
  settings: ViewSettings,
  known?: FrontmatterParse,
): string {
  const livePreview = settings.readingMode || settings.editorViewMode === "live-preview";
  if (!livePreview || settings.propertiesInDocument !== "visible") return editorText;
  const frontmatter = known ?? parseFrontmatter(latestText);
  if (!frontmatter.exists || frontmatter.parseError !== null || !frontmatter.hasOpeningFence || !frontmatter.hasClosingFence) {
    return editorText;
  }
  const block = latestText.slice(0, frontmatter.bodyStart);
  const endsWithFence = frontmatter.bodyStart >= latestText.length && !block.endsWith("\n");
  return endsWithFence ? block + frontmatter.lineEnding + editorText : block + editorText;
}

// ---------------------------------------------------------------------------------------------
// Image sources

const SCHEME = /^[a-z][a-z0-9+.-]*:/i;
const DISPLAYABLE = /^(?:https?|data|blob):/i;

const DOT_SEGMENT = /(?:^|\/)\.\.?(?:\/|$)/;

export function toDisplayUrl(path: string): string {
  const value = path.trim();
  if (!value || DISPLAYABLE.test(value) || value.startsWith(ASSET_URL_PREFIX)) return value;
  // The asset scheme refuses paths with ".." in them: a link that climbs out of the note's folder
  // ("../images/a.png") names the folder it lands in. The scheme still checks where that is.
  if (value.startsWith("/") && DOT_SEGMENT.test(value)) {
    const normal = normalizeRelativePath(value);
    if (normal !== null) return convertFileSrc(`/${normal}`);
  }
  return convertFileSrc(value);
}

export function resolveImageSource(src: string, linkFolder: string | null, notePath: string | null): string {
  if (!src || SCHEME.test(src) || !linkFolder) return src;
  const path = decodedDestination(src);
  const absolute = notePath ? resolveLinkToAbsolute(linkFolder, notePath, path) : joinPath(linkFolder, path);
  return toDisplayUrl(absolute);
}

// ---------------------------------------------------------------------------------------------
// Attachments

const EXTENSION_BY_TYPE: Record<string, string> = {
  "image/apng": "apng",
  "image/avif": "avif",
  "image/bmp": "bmp",
  "image/gif": "gif",
  "image/heic": "heic",
  "image/heif": "heif",
  "image/jpeg": "jpg",
  "image/jpg": "jpg",
  "image/png": "png",
  "image/svg+xml": "svg",
  "image/tiff": "tiff",
  "image/webp": "webp",
};

export function attachmentFileName(file: { name?: string; type?: string }): string {
  const name = file.name || "image";
  const own = IMAGE_FILE.exec(name);
  let extension = own ? own[1].toLowerCase() : (EXTENSION_BY_TYPE[(file.type ?? "").trim().toLowerCase()] ?? "png");
  if (extension === "jpeg") extension = "jpg";
  let stem = own ? name.slice(0, own.index) : name;
  // Besides what file systems refuse, "#" and brackets: an embed's target ends at "#" (a heading)
  // or "]", and brackets in a markdown image's text end it, so the inserted link would miss the file.
  stem = stem
    .replace(/[\u0000-\u001f<>:"/\\|?*#[\]]+/g, "-")
    .replace(/\s+/g, " ")
    .replace(/-+/g, "-")
    .trim()
    .replace(/^[.\-\s]+|[.\-\s]+$/g, "");
  stem = cutStem(stem, extension).trim();
  return `${stem || "image"}.${extension}`;
}

const MAX_STEM_CHARACTERS = 96;
// A file name holds at most 255 bytes; the host may add "-999" to a name that is taken.
const MAX_NAME_BYTES = 255 - "-999".length;

const utf8Length = (codePoint: number) => (codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4);

/**
 * The stem's first 96 characters, fewer when the name would not fit in a file name's bytes. Cut
 * between characters: half an emoji is not text the host can take.
 */
function cutStem(stem: string, extension: string): string {
  let budget = MAX_NAME_BYTES - 1 - extension.length;
  let count = 0;
  let end = 0;
  for (const char of stem) {
    budget -= utf8Length(char.codePointAt(0)!);
    if (count === MAX_STEM_CHARACTERS || budget < 0) break;
    count += 1;
    end += char.length;
  }
  return stem.slice(0, end);
}

function pathSegments(path: string): string[] {
  return path
    .replace(/\\/g, "/")
    .split("/")
    .map((segment) => segment.trim())
    .filter((segment) => segment.length > 0 && segment !== ".");
}

/** `toRel` as a link written in the note at `fromRel`: "./assets/x.png", "../y.md". */
export function relativeLinkPath(fromRel: string, toRel: string): string {
  const from = splitCollectionPath(fromRel).relPath.trim();
  const to = splitCollectionPath(toRel).relPath.trim();
  if (!from || !to) return to || toRel;
  const result = relativeSegments(pathSegments(from).slice(0, -1), pathSegments(to)).join("/");
  if (!result) return "./";
  return result.startsWith("../") ? result : `./${result}`;
}

/** Markdown image links when the note already uses them and holds no embed; otherwise embeds. */
export function attachmentLinkStyle(noteText: string): "markdown" | "embed" {
  return /!\[[^\]\n]*\]\([^)\n]*\)/.test(noteText) && !/!\[\[/.test(noteText) ? "markdown" : "embed";
}

/**
 * The target as a markdown destination. Parentheses are encoded too: a lone one ends the
 * destination early, and the editor's image preview reads a destination up to its first ")".
 */
function markdownDestination(target: string): string {
  return encodeURI(target).replace(/\(/g, "%28").replace(/\)/g, "%29");
}

export function attachmentLink(style: "markdown" | "embed", target: string, fileName: string): string {
  if (style === "embed") return `![[${target}]]`;
  const stem = fileStemOf(fileName).trim() || "image";
  return `![${stem}](${markdownDestination(target)})`;
}

export function attachmentFolderOf(notePath: string): string {
  const parent = parentDirOf(notePath);
  return parent ? `${parent}/assets` : "assets";
}

// ---------------------------------------------------------------------------------------------
// Notes created from wikilinks

export interface NewNote {
  path: string;
  text: string;
}

/**
 * Where a note for the missing wikilink `name` goes, or null. The note stays inside the link
 * folder: a name that is absolute, climbs above the folder or holds a NUL creates nothing.
 */
export function newNoteForWikilink(linkFolder: string | null, name: string): NewNote | null {
  const trimmed = name.trim();
  if (!linkFolder || !trimmed || trimmed.includes("\0")) return null;
  if (/^[/\\]/.test(trimmed) || /^[a-z]:/i.test(trimmed)) return null;
  const relative = normalizeRelativePath(trimmed);
  if (!relative) return null;
  const fileName = /\.md$/i.test(relative) ? relative : `${relative}.md`;
  return { path: joinPath(linkFolder, fileName), text: `# ${trimmed.replace(/\.md$/i, "")}\n` };
}

/**
 * A wikilink target the desktop opens as a file, with its path relative to the link folder: an
 * image, or a drawing, found where its embed finds it (the host resolves notes and canvases only,
 * so a drawing's link would open nothing). Null for a target to resolve as a note.
 */
export function linkedFile(notePath: string, target: string): { kind: "image" | "drawing"; relPath: string } | null {
  const trimmed = target.trim();
  if (isImagePath(trimmed)) return { kind: "image", relPath: resolveLinkTarget(notePath, trimmed) };
  const note = parseWikilinkBody(trimmed).note.trim();
  return /\.excalidraw$/i.test(note) ? { kind: "drawing", relPath: resolveLinkTarget(notePath, note) } : null;
}

export function isImageTarget(target: string): boolean {
  return isImagePath(target);
}

// ---------------------------------------------------------------------------------------------
// Leaving the program

/** Opens a web or mail URL with the desktop's opener, else through the host; true when either worked. */
export async function openExternalUrl(url: string, openExternal: (url: string) => Promise<{ ok: boolean }>): Promise<boolean> {
  const value = url.trim();
  if (!value) return false;
  try {
    await openUrl(value);
    return true;
  } catch {
    try {
      return (await openExternal(value)).ok;
    } catch {
      return false;
    }
  }
}

export function shouldOpenMarkdownLink(url: string): boolean {
  return isSafeExternalUrl(url);
}

/**
 * Whether two lists of link targets name the same notes in the same order: the list is read again
 * each time a note is opened, and a new list makes the editor redraw every decoration.
 */
export function sameLinkTargets(a: readonly LinkTarget[], b: readonly LinkTarget[]): boolean {
  return a.length === b.length && a.every((target, i) => target.name === b[i]!.name && target.relPath === b[i]!.relPath && target.documentId === b[i]!.documentId);
}
