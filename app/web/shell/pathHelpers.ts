// Paths as plain strings: absolute POSIX paths from the host, paths relative to a notes folder
// with "/" separators, and link targets written in notes. Pure functions that answer a string
// (or null where stated) and never throw. Both "/" and "\" count as separators.

import { MARKDOWN_FILE } from "../lib/documentKinds";
import { embedsIn } from "../lib/wikilinks";

const toSlashes = (path: string) => path.replace(/\\/g, "/");

const SCHEME = /^[a-z][a-z0-9+.-]*:/i;

function hasScheme(text: string): boolean {
  return SCHEME.test(text);
}

/** The last non-empty segment; "" for an empty path or one without segments. */
export function baseName(path?: string | null): string {
  if (!path) return "";
  const segments = toSlashes(path).split("/").filter((segment) => segment.length > 0);
  return segments.length > 0 ? segments[segments.length - 1] : "";
}

/** The text after the last separator ("" when the path ends with one). */
export function fileNameOf(path: string): string {
  const index = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return index < 0 ? path : path.slice(index + 1);
}

/** The text before the last separator; null when there is none or it is the first character. */
export function parentDirOf(path?: string | null): string | null {
  if (!path) return null;
  const index = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return index <= 0 ? null : path.slice(0, index);
}

/** The text before the last "/" (after turning "\" into "/"); "" when there is none. */
export function parentFolderOf(path: string): string {
  const normalized = toSlashes(path);
  const index = normalized.lastIndexOf("/");
  return index <= 0 ? "" : normalized.slice(0, index);
}

/** base + separator + relative, using "\" throughout when base holds one. */
export function joinPath(base: string, relative: string): string {
  const separator = base.includes("\\") ? "\\" : "/";
  const rest = relative.replace(/[\\/]/g, separator);
  return base.endsWith(separator) ? base + rest : base + separator + rest;
}

/** Resolves "." and ".."; null when ".." climbs above the start. A leading "/" is not kept. */
export function normalizeRelativePath(path: string): string | null {
  const collected: string[] = [];
  for (const segment of toSlashes(path).split("/")) {
    if (segment === "" || segment === ".") continue;
    if (segment === "..") {
      if (collected.length === 0) return null;
      collected.pop();
    } else {
      collected.push(segment);
    }
  }
  return collected.join("/");
}

function againstFolder(notePath: string, href: string): string | null {
  const folder = parentFolderOf(toSlashes(notePath));
  return normalizeRelativePath(folder ? `${folder}/${href}` : href);
}

/** An href starting with "./" or "../", resolved against the note's folder; null otherwise. */
export function resolveRelativeLink(notePath: string, href: string): string | null {
  const trimmed = href.trim();
  if (!trimmed || trimmed.includes("://") || hasScheme(trimmed)) return null;
  if (!trimmed.startsWith("./") && !trimmed.startsWith("../")) return null;
  return againstFolder(notePath, trimmed);
}

/** Any relative href resolved against the note's folder; links with a scheme come back as given. */
export function resolveLinkTarget(notePath: string, href: string): string {
  const trimmed = href.trim();
  if (!trimmed || hasScheme(trimmed)) return trimmed;
  return resolveRelativeLink(notePath, trimmed) ?? againstFolder(notePath, trimmed) ?? trimmed;
}

export function resolveLinkToAbsolute(root: string, notePath: string, href: string): string {
  const target = resolveLinkTarget(notePath, href);
  return hasScheme(target) ? target : joinPath(root, target);
}

/** The path with every leading "/" removed. */
export function workspaceRelativeRef(_root: string, path: string): string {
  return path.replace(/^\/+/, "");
}

export function workspaceAbsolutePath(root: string, relative: string): string {
  return joinPath(root, relative);
}

function segmentsOf(path: string): string[] {
  return toSlashes(path).replace(/\/+$/, "").split("/").filter((segment) => segment.length > 0);
}

/** The segments that lead from the folder `from` to `to`: ".." for each folder left, then the rest of `to`. */
export function relativeSegments(from: readonly string[], to: readonly string[]): string[] {
  let shared = 0;
  while (shared < from.length && shared < to.length && from[shared] === to[shared]) shared += 1;
  return [...from.slice(shared).map(() => ".."), ...to.slice(shared)];
}

/** `target` relative to `fromFolder`, e.g. /r/a/b → /r/c/d.md gives ../../c/d.md. */
export function relativePathBetween(fromFolder: string, target: string): string {
  const parts = relativeSegments(segmentsOf(fromFolder), segmentsOf(target));
  return parts.length > 0 ? parts.join("/") : fileNameOf(target);
}

/** The target relative to root when inside it, else relative to the note's folder. */
export function relativeToWorkspace(root: string, notePath: string, target: string): string {
  const rootPath = toSlashes(root).replace(/\/+$/, "");
  const targetPath = toSlashes(target).replace(/\/+$/, "");
  if (!targetPath) return "";
  if (targetPath === rootPath) return "";
  if (targetPath.startsWith(`${rootPath}/`)) return targetPath.slice(rootPath.length).replace(/^\/+/, "");
  const folder = parentFolderOf(notePath);
  return relativePathBetween(folder ? `${rootPath}/${folder}` : rootPath, targetPath);
}

/** The part of `path` below `folder`; the file name when it is not inside; null when either is empty. */
export function pathRelativeToFolder(path?: string | null, folder?: string | null): string | null {
  if (!path || !folder) return null;
  if (path.startsWith(folder)) {
    const separator = path.charAt(folder.length);
    const rest = path.slice(folder.length + 1);
    if ((separator === "/" || separator === "\\") && rest.length > 0) return rest;
  }
  return fileNameOf(path);
}

export function isMarkdownPath(href: string): boolean {
  const path = toSlashes(href.trim()).split(/[?#]/, 1)[0];
  return MARKDOWN_FILE.test(path);
}

/** A file name without its last extension ("a.b.png" gives "a.b"). */
export function fileStemOf(name: string): string {
  return name.replace(/\.[^.]*$/, "");
}

export interface CollectionPath {
  collectionId: string | null;
  relPath: string;
}

export function splitCollectionPath(value?: string | null): CollectionPath {
  if (!value) return { collectionId: null, relPath: "" };
  const index = value.indexOf(":");
  if (index <= 0) return { collectionId: null, relPath: value };
  return { collectionId: value.slice(0, index), relPath: value.slice(index + 1) };
}

/** Distinct targets of "![[target]]" note embeds, trimmed, in order of first appearance. */
export function embeddedNoteTargets(markdown: string): string[] {
  const seen = new Set<string>();
  for (const embed of embedsIn(markdown)) {
    const target = embed.body.trim();
    if (target) seen.add(target);
  }
  return [...seen];
}

const LEADING_FRONTMATTER = /^---[\s\S]*?(?:\r?\n)---(?:\r?\n)?/;
const BLANK_RUN = /(?:\r?\n){3,}/g;

/** The note's text without its frontmatter, blank runs squeezed, cut to `maxLength` with "…". */
export function noteExcerpt(markdown: string, maxLength = 320): string {
  const body = markdown.replace(LEADING_FRONTMATTER, "");
  const text = body.replace(BLANK_RUN, "\n\n").trim();
  return text.length > maxLength ? `${text.slice(0, maxLength)}…` : text;
}

/**
 * `noteExcerpt` of a note of which only `start` is known (the note goes on after it), or null when
 * the rest of the note could still change the excerpt: a frontmatter block not closed within the
 * start, or fewer than `maxLength` characters of text before the start's trailing blanks.
 */
export function noteExcerptFromStart(start: string, maxLength = 320): string | null {
  let body = start;
  if (start.startsWith("---")) {
    // The block must close inside the start. (A line break after the closing "---" that the
    // start cut off leaves at most a blank to the block's end, too short to settle anything.)
    const block = LEADING_FRONTMATTER.exec(start);
    if (!block) return null;
    body = start.slice(block[0].length);
  } else if ("---".startsWith(start)) {
    return null; // the start of a frontmatter block's first line, or nothing
  }
  // Everything up to the last non-blank character is final: a blank run cut by the end of the
  // start may still grow, and the note's own end may be far away.
  const text = body.replace(BLANK_RUN, "\n\n").trim();
  return text.length > maxLength ? `${text.slice(0, maxLength)}…` : null;
}
