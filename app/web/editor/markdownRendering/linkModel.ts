// The editor's own understanding of links: wikilink bodies, matching a link against the known
// link targets (for styling, completion and lint), finding links under a position, and deciding
// which URLs may leave the program. Pure functions that answer null, false or an empty list for
// input they cannot use; none throws.
//
// The match here is deliberately looser than the host's resolution: the key trims one "./" and
// one "/", keeps "//", drops one markdown extension, lower-cases every letter and also accepts any
// trailing run of path segments ("2024-05-01" finds "Daily/2024-05-01.md").

import { MARKDOWN_FILE } from "../../lib/documentKinds";
import { bracketFreeWikilinksIn } from "../../lib/wikilinks";
import type { LinkTarget } from "../../shell/hostTypes";
import { resolveRelativeLink } from "../../shell/pathHelpers";

export type { LinkTarget };

/** A document as the link finders need it: CodeMirror's `Text` fits. */
export interface LineDocument {
  readonly length: number;
  lineAt(pos: number): { from: number; to: number; text: string };
}

export interface WikilinkBody {
  note: string;
  heading: string | null;
  blockId: string | null;
  alias: string | null;
  embed: boolean;
}

export interface WikilinkInLine {
  target: string;
  rawBody: string;
  from: number;
  to: number;
  visibleFrom: number;
  visibleTo: number;
}

export interface WikilinkInDocument {
  target: string;
  from: number;
  to: number;
}

export interface MarkdownLinkInLine {
  text: string;
  url: string;
  from: number;
  to: number;
  visibleFrom: number;
  visibleTo: number;
  destinationFrom: number;
  destinationTo: number;
}

export interface MarkdownLinkInDocument {
  text: string;
  url: string;
  from: number;
  to: number;
  labelFrom: number;
  labelTo: number;
}

export interface ExternalLink {
  url: string;
  from: number;
  to: number;
}

export interface CompletionEntry {
  label: string;
  target: string;
  detail?: string;
  create: boolean;
}

const URL_SCHEME = /^[a-z][a-z0-9+.-]*:/i;
const MAX_COMPLETIONS = 80;
const MAX_EMBED_WIDTH = 4096;

/** One collator for every name comparison (building one per call is slow with many targets). */
const nameCollator = new Intl.Collator();

// ---------------------------------------------------------------------------------------------
// Wikilink bodies

/**
 * Where a wikilink body's alias separator lies: the first "|", or "\|" as a wikilink with an alias
 * is written inside a table cell (the backslash is never part of the target). Null without one.
 */
export function wikilinkAliasSeparator(body: string): { targetEnd: number; aliasStart: number } | null {
  const pipe = body.indexOf("|");
  if (pipe < 0) return null;
  return { targetEnd: pipe > 0 && body.charCodeAt(pipe - 1) === 0x5c ? pipe - 1 : pipe, aliasStart: pipe + 1 };
}

/** The part of a raw wikilink body before its alias separator, trimmed. */
export function wikilinkTargetText(body: string): string {
  const separator = wikilinkAliasSeparator(body);
  return (separator ? body.slice(0, separator.targetEnd) : body).trim();
}

export function parseWikilinkBody(body: string): WikilinkBody {
  let text = body.trim();
  let embed = false;
  if (text.startsWith("!")) {
    embed = true;
    text = text.slice(1).trim();
  }
  const separator = wikilinkAliasSeparator(text);
  const link = wikilinkTargetText(text);
  const alias = separator ? text.slice(separator.aliasStart).trim() || null : null;
  const block = link.indexOf("#^");
  if (block >= 0) {
    return { note: link.slice(0, block).trim(), heading: null, blockId: link.slice(block + 2).trim() || null, alias, embed };
  }
  const hash = link.indexOf("#");
  if (hash >= 0) {
    return { note: link.slice(0, hash).trim(), heading: link.slice(hash + 1).trim() || null, blockId: null, alias, embed };
  }
  return { note: link, heading: null, blockId: null, alias, embed };
}

/** The note named by a raw wikilink target; null for a blank text or a link into the same note. */
export function wikilinkNotePart(raw: string): string | null {
  if (!raw.trim()) return null;
  const note = parseWikilinkBody(raw).note.trim();
  return note || null;
}

/** Width in pixels from an embed's alias ("![[a.png|300]]"): 1..4096, else null. */
export function embedWidth(body: string): number | null {
  const alias = parseWikilinkBody(body).alias?.trim() ?? "";
  if (!/^\d+$/.test(alias)) return null;
  const value = Number(alias);
  if (!(value >= 1)) return null;
  return Math.min(value, MAX_EMBED_WIDTH);
}

export function isDrawingPath(path: string): boolean {
  const clean = path.trim().replace(/\\/g, "/").split(/[?#]/, 1)[0];
  return clean.toLowerCase().endsWith(".excalidraw");
}

/**
 * The path a markdown destination names. A destination is a URL: "./Shot%201.png" (as pasted
 * images and the link panel write it) names "Shot 1.png"; text that is no valid percent-encoding
 * ("100%.png") names itself.
 */
export function decodedDestination(destination: string): string {
  try {
    return decodeURIComponent(destination);
  } catch {
    return destination;
  }
}

// ---------------------------------------------------------------------------------------------
// Keys and matching

export function cleanTargetPath(path: string): string {
  let text = path.trim().replace(/\\/g, "/");
  if (text.startsWith("./")) text = text.slice(2);
  if (text.startsWith("/")) text = text.slice(1);
  return text.replace(MARKDOWN_FILE, "");
}

export function linkTargetKey(text: string): string {
  return cleanTargetPath(text).toLowerCase();
}

/** The path shown to the user: a "collection:" prefix dropped, then cleaned. */
export function displayTargetPath(relPath: string): string {
  let path = relPath.trim().replace(/\\/g, "/");
  const colon = path.indexOf(":");
  if (colon > 0) {
    const before = path.slice(0, colon);
    const after = path.slice(colon + 1);
    if (before.trim() && !before.includes("/") && after.trim()) path = after.trim();
  }
  return cleanTargetPath(path);
}

interface TargetKeys {
  all: Set<string>;
  perTarget: { name: string; display: string; relPath: string }[];
}

const keyCache = new WeakMap<readonly LinkTarget[], TargetKeys>();

/** The keys of a target list, built once per list (the editor hands the same array around). */
function targetKeys(targets: readonly LinkTarget[]): TargetKeys {
  const cached = keyCache.get(targets);
  if (cached) return cached;
  const all = new Set<string>();
  const perTarget: TargetKeys["perTarget"] = [];
  for (const target of targets) {
    const name = linkTargetKey(target.name ?? "");
    const relPath = linkTargetKey(cleanTargetPath(target.relPath ?? ""));
    const displayPath = displayTargetPath(target.relPath ?? "");
    const display = linkTargetKey(displayPath);
    perTarget.push({ name, display, relPath });
    if (name) all.add(name);
    if (relPath) all.add(relPath);
    const segments = displayPath.split("/").filter((segment) => segment.length > 0);
    for (let start = 0; start < segments.length; start += 1) {
      const key = linkTargetKey(segments.slice(start).join("/"));
      if (key) all.add(key);
    }
  }
  const keys = { all, perTarget };
  keyCache.set(targets, keys);
  return keys;
}

function targetMatchesKey(keys: TargetKeys["perTarget"][number], key: string): boolean {
  if (!key) return false;
  return keys.name === key || keys.display === key || keys.display.endsWith(`/${key}`) || keys.relPath === key;
}

function isRelativeForm(note: string): boolean {
  return note.startsWith("./") || note.startsWith("../");
}

const slashes = (path: string) => path.replace(/\\/g, "/");

function withMd(path: string): string | null {
  return path.toLowerCase().endsWith(".md") ? null : `${path}.md`;
}

export function linkTargetExists(targets: readonly LinkTarget[], raw: string, notePath?: string | null): boolean {
  const note = wikilinkNotePart(raw);
  if (note === null) return true;
  const keys = targetKeys(targets);
  if (notePath && isRelativeForm(note)) {
    const resolved = resolveRelativeLink(notePath, note);
    if (resolved === null) return false;
    const alternative = withMd(resolved);
    for (const target of targets) {
      const relPath = slashes(target.relPath ?? "");
      if (relPath === resolved || (alternative !== null && relPath === alternative)) return true;
    }
    return keys.all.has(linkTargetKey(resolved));
  }
  return keys.all.has(linkTargetKey(note));
}

export function resolveLinkTargetPath(targets: readonly LinkTarget[], raw: string, notePath?: string | null): string | null {
  const note = wikilinkNotePart(raw);
  if (note === null) return null;
  if (notePath && isRelativeForm(note)) {
    const resolved = resolveRelativeLink(notePath, note);
    if (resolved === null) return null;
    const exact = targets.find((target) => slashes(target.relPath ?? "") === resolved);
    if (exact) return exact.relPath;
    const alternative = withMd(resolved);
    const withExtension = alternative === null ? undefined : targets.find((target) => slashes(target.relPath ?? "") === alternative);
    return withExtension ? withExtension.relPath : null;
  }
  const key = linkTargetKey(note);
  const { perTarget } = targetKeys(targets);
  const index = perTarget.findIndex((keys) => targetMatchesKey(keys, key));
  return index < 0 ? null : targets[index].relPath;
}

export function wikilinkCompletions(targets: readonly LinkTarget[], query: string): CompletionEntry[] {
  const key = linkTargetKey(query);
  const { perTarget } = targetKeys(targets);
  const scored: { target: LinkTarget; score: number }[] = [];
  let anyMatch = false;
  targets.forEach((target, index) => {
    if (key && !anyMatch && targetMatchesKey(perTarget[index], key)) anyMatch = true;
    const name = (target.name ?? "").toLowerCase();
    const path = cleanTargetPath(target.relPath ?? "").toLowerCase();
    let score: number;
    if (!key) score = 100;
    else if (name === key) score = 0;
    else if (name.startsWith(key)) score = 1;
    else if (name.includes(key)) score = 2;
    else if (path.startsWith(key)) score = 3;
    else if (path.includes(key)) score = 4;
    else return;
    scored.push({ target, score });
  });
  scored.sort(
    (a, b) =>
      a.score - b.score || a.target.name.length - b.target.name.length || nameCollator.compare(a.target.name, b.target.name),
  );
  const entries: CompletionEntry[] = scored.slice(0, MAX_COMPLETIONS).map(({ target }) => ({
    label: target.name,
    target: target.name,
    detail: displayTargetPath(target.relPath ?? ""),
    create: false,
  }));
  if (key && !anyMatch) {
    const trimmed = query.trim();
    entries.push({ label: `Create "${trimmed}"`, target: trimmed, create: true });
  }
  return entries;
}

// ---------------------------------------------------------------------------------------------
// Finding links in text

export function wikilinkInText(line: string, offset: number): WikilinkInLine | null {
  for (const { from, to, body: rawBody } of bracketFreeWikilinksIn(line)) {
    if (offset < from || offset > to) continue;
    const separator = wikilinkAliasSeparator(rawBody);
    const target = wikilinkTargetText(rawBody);
    if (!target) return null;
    return {
      target,
      rawBody,
      from,
      to,
      visibleFrom: separator ? from + 2 + separator.aliasStart : from + 2,
      visibleTo: to - 2,
    };
  }
  return null;
}

function lineOf(doc: LineDocument, pos: number) {
  if (!Number.isFinite(pos) || pos < 0 || pos > doc.length) return null;
  return doc.lineAt(pos);
}

export function wikilinkAt(doc: LineDocument, pos: number): WikilinkInDocument | null {
  const line = lineOf(doc, pos);
  if (!line) return null;
  const found = wikilinkInText(line.text, pos - line.from);
  return found ? { target: found.target, from: line.from + found.from, to: line.from + found.to } : null;
}

/**
 * Every "[", label (no "]" or line break, not empty), "](", destination (no ")" or line break, not
 * empty), ")", left to right, as the pattern /\[([^\]\n]+)\]\(([^)\n]+)\)/g matches them. Read in
 * one pass: a "[" inside a label that fails ends its label where the first one did, and a
 * destination that finds no ")" before the line ends leaves none to find for the ones after it
 * (the pattern read the rest of the line from each "[", and a line of "[a](" repeated cost a second
 * on each key in live preview).
 */
function* markdownLinkMatches(text: string): Generator<{ from: number; to: number; label: string; destination: string }> {
  // The end of the last destination that reached a line break or the text's end unclosed.
  let unclosedUntil = -1;
  let start = text.indexOf("[");
  while (start >= 0) {
    let labelEnd = start + 1;
    while (labelEnd < text.length && text.charCodeAt(labelEnd) !== 0x5d && text.charCodeAt(labelEnd) !== 0x0a) labelEnd += 1;
    if (labelEnd === start + 1) {
      start = text.indexOf("[", start + 1);
      continue;
    }
    const destinationFrom = labelEnd + 2;
    if (text.charCodeAt(labelEnd) === 0x5d && text.charCodeAt(labelEnd + 1) === 0x28 && destinationFrom >= unclosedUntil) {
      let destinationEnd = destinationFrom;
      while (destinationEnd < text.length && text.charCodeAt(destinationEnd) !== 0x29 && text.charCodeAt(destinationEnd) !== 0x0a) destinationEnd += 1;
      if (destinationEnd > destinationFrom && text.charCodeAt(destinationEnd) === 0x29) {
        yield { from: start, to: destinationEnd + 1, label: text.slice(start + 1, labelEnd), destination: text.slice(destinationFrom, destinationEnd) };
        start = text.indexOf("[", destinationEnd + 1);
        continue;
      }
      if (destinationEnd > destinationFrom) unclosedUntil = destinationEnd;
    }
    start = text.indexOf("[", labelEnd);
  }
}

/**
 * The URL of a link destination: an angle-bracketed one whole (it may hold spaces, as in
 * "<./Meeting notes.md>"), else its first word.
 */
export function destinationUrl(destination: string): string {
  const text = destination.trim();
  const bracketed = /^<([^<>\n]*)>/.exec(text);
  if (bracketed) return bracketed[1]!.trim();
  return (text.split(/\s+/, 1)[0] ?? "").trim();
}

export function markdownLinksInText(text: string): MarkdownLinkInLine[] {
  const links: MarkdownLinkInLine[] = [];
  for (const { from, to, label, destination } of markdownLinkMatches(text)) {
    if (from > 0 && text.charCodeAt(from - 1) === 0x21 /* ! */) continue;
    if (!label.trim() || !destination.trim()) continue;
    const url = destinationUrl(destination);
    if (!url) continue;
    links.push({
      text: label.trim(),
      url,
      from,
      to,
      visibleFrom: from + 1,
      visibleTo: from + 1 + label.length,
      destinationFrom: from + label.length + 3,
      destinationTo: to,
    });
  }
  return links;
}

export function markdownLinkAt(doc: LineDocument, pos: number): MarkdownLinkInDocument | null {
  const line = lineOf(doc, pos);
  if (!line) return null;
  const offset = pos - line.from;
  const link = markdownLinksInText(line.text).find((candidate) => candidate.from <= offset && offset <= candidate.to);
  if (!link) return null;
  return {
    text: link.text,
    url: link.url,
    from: line.from + link.from,
    to: line.from + link.to,
    labelFrom: line.from + link.visibleFrom,
    labelTo: line.from + link.visibleTo,
  };
}

const BARE_URL = /\b(?:https?:\/\/|mailto:)[^\s<>()]*/g;
/** Sentence punctuation that ends a bare address's text rather than the address. */
const TRAILING_PUNCTUATION = new Set([...".,!?;:)"].map((char) => char.charCodeAt(0)));

/** Bare web and mail addresses of a text, trailing sentence punctuation left out. */
export function bareUrlsInText(text: string): ExternalLink[] {
  const urls: ExternalLink[] = [];
  for (const match of text.matchAll(BARE_URL)) {
    // Counted back from the end: testing the end with a pattern read the whole address each time,
    // and an address followed by 40,000 dots cost most of a second on a cursor move onto its line.
    let end = match[0].length;
    while (end > 0 && TRAILING_PUNCTUATION.has(match[0].charCodeAt(end - 1))) end -= 1;
    const url = match[0].slice(0, end);
    const scheme = url.startsWith("mailto:") ? 7 : url.indexOf("://") + 3;
    if (url.length <= scheme) continue;
    urls.push({ url, from: match.index, to: match.index + url.length });
  }
  return urls;
}

export function externalLinksInText(text: string): ExternalLink[] {
  const links: ExternalLink[] = markdownLinksInText(text)
    .filter((link) => URL_SCHEME.test(link.url))
    .map((link) => ({ url: link.url, from: link.from, to: link.to }));
  const marked = [...links];
  for (const bare of bareUrlsInText(text)) {
    if (!marked.some((link) => bare.from < link.to && bare.to > link.from)) links.push(bare);
  }
  return links.sort((a, b) => a.from - b.from || a.to - b.to);
}

export function linkAt(doc: LineDocument, pos: number): ExternalLink | null {
  const line = lineOf(doc, pos);
  if (!line) return null;
  const markdown = markdownLinkAt(doc, pos);
  if (markdown && markdown.from <= pos && pos < markdown.to) return { url: markdown.url, from: markdown.from, to: markdown.to };
  const offset = pos - line.from;
  const bare = bareUrlsInText(line.text).find((url) => url.from <= offset && offset < url.to);
  return bare ? { url: bare.url, from: line.from + bare.from, to: line.from + bare.to } : null;
}

export function clickableLinkAt(doc: LineDocument, pos: number, options: { isModClick: boolean }): ExternalLink | null {
  const link = linkAt(doc, pos);
  if (!link) return null;
  return options.isModClick || isSafeExternalUrl(link.url) ? link : null;
}

// ---------------------------------------------------------------------------------------------
// Leaving the program

export function isSafeExternalUrl(url: string): boolean {
  const text = typeof url === "string" ? url.trim() : "";
  if (!text) return false;
  if (/^(?:javascript|data|vbscript):/i.test(text)) return false;
  return /^https?:\/\//i.test(text) || /^mailto:/i.test(text);
}

export function openUrlOrTarget(raw: string, onExternal: (url: string) => void, onInternal: (target: string) => void): void {
  const text = raw.trim();
  if (!text) return;
  if (isSafeExternalUrl(text)) onExternal(text);
  else onInternal(text);
}
