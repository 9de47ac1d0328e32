// Formatting of a selection: wrapping toggles (bold, italic, strikethrough, code, highlight, math),
// the formats active at the selection, the block kind of its lines and "Turn into", and writing a
// markdown link whose destination and label survive any name.

import { isolateHistory } from "@codemirror/commands";
import { syntaxTree } from "@codemirror/language";
import type { EditorState, StateEffectType } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import { scanFrontmatterFencesInDoc } from "../../lib/frontmatter/frontmatterFences";
import { markdownLinkAt } from "../markdownRendering/linkModel";

type Refresh = StateEffectType<null>;

/**
 * A command's change is one undo step of its own: typing right after it (within the history's
 * half second) would otherwise join it, and one Ctrl+Z took back both the typing and the command.
 */
export const ownUndoStep = isolateHistory.of("after");

/**
 * Applies `changes` and selects `from`..`to` of the new text, in the direction the selection had:
 * a selection made backwards (Shift+Left) keeps its moving end at the start, so Shift+arrows go on
 * from where they were.
 */
function dispatchChange(view: EditorView, refresh: Refresh, changes: { from: number; to: number; insert: string }[], from: number, to: number) {
  const backwards = view.state.selection.main.anchor > view.state.selection.main.head;
  const [anchor, head] = backwards ? [to, from] : [from, to];
  view.dispatch({ changes, selection: { anchor, head }, effects: refresh.of(null), scrollIntoView: true, userEvent: "input.format", annotations: ownUndoStep });
  return true;
}

/** How many `char` stand in a row right before `pos` (forward = false) or from `pos` on. */
function runLength(state: EditorState, pos: number, char: string, forward: boolean): number {
  let count = 0;
  while (forward ? state.sliceDoc(pos + count, pos + count + 1) === char : pos - count > 0 && state.sliceDoc(pos - count - 1, pos - count) === char) count += 1;
  return count;
}

/**
 * Whether single `char` marks (italic "*", math "$") enclose `from`..`to`: the runs of that
 * character on both sides have odd lengths, so after pairing them off as doubles ("**", "$$") one
 * single mark is left next to the text. "*x*" and "***x***" (bold italic) are marked, "**x**" is
 * not; the wrapping toggle adds one mark to each side, so a second toggle always finds it.
 */
function singleMarked(state: EditorState, from: number, to: number, char: string): boolean {
  return runLength(state, from, char, false) % 2 === 1 && runLength(state, to, char, true) % 2 === 1;
}

/** Removes `open`/`close` around the selection when both are there, else adds them. */
function toggleWrap(view: EditorView, refresh: Refresh, open: string, close: string, isMark?: (state: EditorState, from: number, to: number) => boolean): boolean {
  const { state } = view;
  const { from, to } = state.selection.main;
  if (from === to || view.state.readOnly) return false;
  const before = state.sliceDoc(Math.max(0, from - open.length), from);
  const after = state.sliceDoc(to, to + close.length);
  const marked = before === open && after === close && (!isMark || isMark(state, from, to));
  if (marked) {
    return dispatchChange(view, refresh, [{ from: from - open.length, to: from, insert: "" }, { from: to, to: to + close.length, insert: "" }], from - open.length, to - open.length);
  }
  return dispatchChange(view, refresh, [{ from, to: from, insert: open }, { from: to, to, insert: close }], from + open.length, to + open.length);
}

export const toggleBold = (view: EditorView, refresh: Refresh) => toggleWrap(view, refresh, "**", "**");
export const toggleStrikethrough = (view: EditorView, refresh: Refresh) => toggleWrap(view, refresh, "~~", "~~");
export const toggleHighlight = (view: EditorView, refresh: Refresh) => toggleWrap(view, refresh, "==", "==");
/** A single "*" on both sides (one left over once the "**" of bold are paired off) is italic. */
export const toggleItalic = (view: EditorView, refresh: Refresh) => toggleWrap(view, refresh, "*", "*", (state, from, to) => singleMarked(state, from, to, "*"));

export function toggleInlineCode(view: EditorView, refresh: Refresh): boolean {
  const { from, to } = view.state.selection.main;
  const text = view.state.sliceDoc(from, to);
  if (text.includes("`") || text.includes("\n")) return false;
  return toggleWrap(view, refresh, "`", "`");
}

export function toggleMath(view: EditorView, refresh: Refresh): boolean {
  const { state } = view;
  const { from, to } = state.selection.main;
  if (from === to || state.readOnly) return false;
  const text = state.sliceDoc(from, to);
  if (!text.includes("\n")) return toggleWrap(view, refresh, "$", "$", (current, start, end) => singleMarked(current, start, end, "$"));
  const open = "$$\n";
  const close = "\n$$";
  if (state.sliceDoc(Math.max(0, from - open.length), from) === open && state.sliceDoc(to, to + close.length) === close) {
    return dispatchChange(view, refresh, [{ from: from - open.length, to: from, insert: "" }, { from: to, to: to + close.length, insert: "" }], from - open.length, to - open.length);
  }
  return dispatchChange(view, refresh, [{ from, to: from, insert: open }, { from: to, to, insert: close }], from + open.length, to + open.length);
}

export interface ActiveFormats {
  bold: boolean;
  italic: boolean;
  strikethrough: boolean;
  code: boolean;
  link: boolean;
  highlight: boolean;
  math: boolean;
}

const NO_FORMATS: ActiveFormats = { bold: false, italic: false, strikethrough: false, code: false, link: false, highlight: false, math: false };
const MARK_WIDTHS: Record<string, [keyof ActiveFormats, number]> = {
  StrongEmphasis: ["bold", 2],
  Emphasis: ["italic", 1],
  Strikethrough: ["strikethrough", 2],
  InlineCode: ["code", 1],
  Highlight: ["highlight", 2],
};

export function activeFormats(state: EditorState): ActiveFormats {
  const { from, to } = state.selection.main;
  if (from === to) return NO_FORMATS;
  const active = { ...NO_FORMATS };
  const tree = syntaxTree(state);
  const overlaps = (a: number, b: number) => a < b && a < to && b > from;
  for (const pos of [from, Math.max(from, to - 1)]) {
    for (let node = tree.resolveInner(pos, 1) as ReturnType<typeof tree.resolveInner> | null; node; node = node.parent) {
      const mark = MARK_WIDTHS[node.name];
      if (mark && overlaps(node.from + mark[1], node.to - mark[1])) active[mark[0]] = true;
      if (node.name === "Link") {
        const text = state.sliceDoc(node.from, node.to);
        const open = text.indexOf("[");
        const close = text.indexOf("]");
        if (open >= 0 && close > open && overlaps(node.from + open + 1, node.from + close)) active.link = true;
      }
    }
  }
  const text = state.sliceDoc(from, to);
  if (!text.includes("\n")) {
    const before = state.sliceDoc(Math.max(0, from - 2), from);
    const after = state.sliceDoc(to, to + 2);
    active.math = before.endsWith("$") && after.startsWith("$") && before !== "$$" && after !== "$$";
  } else {
    active.math = state.sliceDoc(Math.max(0, from - 3), from) === "$$\n" && state.sliceDoc(to, to + 3) === "\n$$";
  }
  return active;
}

export type BlockKind = "paragraph" | 1 | 2 | 3 | "bullet" | "numbered" | "task" | "quote";

const CALLOUT = /^ {0,3}>\s*\[!/;
const QUOTE_MARKER = /^>[ \t]?/;

/**
 * A line as its indentation, quote markers, block prefix and body. The indentation is every
 * leading blank, so an item of a nested list (indented by four spaces or a tab) keeps its place in
 * the list and its marker is read as one.
 */
function splitLine(text: string): { indent: string; quoted: boolean; body: string; kind: BlockKind } | null {
  if (CALLOUT.test(text)) return null;
  const indent = /^[ \t]*/.exec(text)![0];
  let rest = text.slice(indent.length);
  let quoted = false;
  for (let marker = QUOTE_MARKER.exec(rest); marker; marker = QUOTE_MARKER.exec(rest)) {
    quoted = true;
    rest = rest.slice(marker[0].length).replace(/^[ \t]+/, "");
  }
  const heading = /^(#{1,6})[ \t]+/.exec(rest);
  if (heading) {
    const level = heading[1]!.length;
    return { indent, quoted, body: rest.slice(heading[0].length), kind: level <= 3 ? (level as 1 | 2 | 3) : "paragraph" };
  }
  // "[", blanks, one of "x", "X" or " ", blanks, "]": written so that no blank is tried twice
  // (a line of "- [" and a long run of blanks took seconds).
  const task = /^-[ \t]+\[(?:[ \t]*[xX][ \t]*|\t* [ \t]*)\][ \t]/.exec(rest);
  if (task) return { indent, quoted, body: rest.slice(task[0].length), kind: "task" };
  const numbered = /^\d+[.)][ \t]/.exec(rest);
  if (numbered) return { indent, quoted, body: rest.slice(numbered[0].length), kind: "numbered" };
  const bullet = /^[-*+][ \t]/.exec(rest);
  if (bullet) return { indent, quoted, body: rest.slice(bullet[0].length), kind: "bullet" };
  return { indent, quoted, body: rest, kind: quoted ? "quote" : "paragraph" };
}

/**
 * The first and last line numbers of `from`..`to`. A selection that ends at the start of a line
 * holds none of that line's text (a triple click takes its line with the line break after it), so
 * the line is not one of its lines.
 */
function selectedLines(state: EditorState, from: number, to: number): { first: number; last: number } {
  const first = state.doc.lineAt(from).number;
  const end = state.doc.lineAt(to);
  return { first, last: to > from && end.number > first && end.from === to ? end.number - 1 : end.number };
}

export function detectBlockKind(state: EditorState): { detected: BlockKind; ambiguous: boolean } {
  const { from, to } = state.selection.main;
  if (from === to) return { detected: "paragraph", ambiguous: true };
  const { first, last } = selectedLines(state, from, to);
  const kinds = [];
  for (let n = first; n <= last; n += 1) kinds.push(splitLine(state.doc.line(n).text));
  const head = kinds[0];
  if (!head) return { detected: "paragraph", ambiguous: true };
  return { detected: head.kind, ambiguous: kinds.some((kind) => !kind || kind.kind !== head.kind) };
}

const PREFIX: Record<string, string> = { paragraph: "", 1: "# ", 2: "## ", 3: "### ", bullet: "- ", numbered: "1. ", task: "- [ ] ", quote: "> " };

export function turnIntoBlock(view: EditorView, refresh: Refresh, kind: BlockKind): boolean {
  const { state } = view;
  const { from, to } = state.selection.main;
  if (from === to || state.readOnly) return false;
  const changes = [];
  const { first, last } = selectedLines(state, from, to);
  for (let n = first; n <= last; n += 1) {
    const line = state.doc.line(n);
    const parts = splitLine(line.text);
    if (!parts) continue;
    // Only the prefix changes, so the selection keeps its place in the text.
    const prefix = parts.indent + PREFIX[String(kind)];
    const oldPrefixLength = line.text.length - parts.body.length;
    if (line.text.slice(0, oldPrefixLength) !== prefix) changes.push({ from: line.from, to: line.from + oldPrefixLength, insert: prefix });
  }
  if (changes.length === 0) return false;
  const changeSet = state.changes(changes);
  view.dispatch({
    changes: changeSet,
    selection: state.selection.map(changeSet),
    effects: refresh.of(null),
    scrollIntoView: true,
    userEvent: "input.format",
    annotations: ownUndoStep,
  });
  return true;
}

const CODE_NODES = new Set(["CodeBlock", "FencedCode", "InlineCode", "CodeText", "Comment", "CommentBlock", "HTMLBlock", "ProcessingInstructionBlock"]);

/** Whether `pos` lies in code, a comment or an HTML block, where "/" starts no block menu. */
export function insideCode(state: EditorState, pos: number): boolean {
  for (let node: ReturnType<ReturnType<typeof syntaxTree>["resolveInner"]> | null = syntaxTree(state).resolveInner(pos, -1); node; node = node.parent) {
    if (CODE_NODES.has(node.name)) return true;
  }
  return false;
}

/**
 * Whether `from` lies in the frontmatter, which runs from the note's start to the body (the whole
 * note while the block is not closed), as the editor styles it.
 */
export function insideFrontmatter(state: EditorState, from: number): boolean {
  const scan = scanFrontmatterFencesInDoc(state.doc);
  return scan.hasOpeningFence && from < scan.bodyStart;
}

/** One non-empty selection outside code, comments, HTML blocks and the frontmatter. */
export function selectionToolbarAllowed(state: EditorState): boolean {
  if (state.selection.ranges.length !== 1) return false;
  const { from, to } = state.selection.main;
  if (from === to) return false;
  if (insideFrontmatter(state, from)) return false;
  const tree = syntaxTree(state);
  let blocked = false;
  tree.iterate({
    from,
    to,
    enter(node) {
      if (CODE_NODES.has(node.name) && node.from < to && node.to > from) blocked = true;
      return !blocked;
    },
  });
  if (blocked) return false;
  for (const pos of [from, Math.max(from, to - 1)]) {
    for (let node: ReturnType<typeof tree.resolveInner> | null = tree.resolveInner(pos, 1); node; node = node.parent) {
      if (CODE_NODES.has(node.name)) return false;
    }
  }
  return true;
}

const ASCII_PUNCTUATION = /[!-/:-@[-`{-~]/;

/** `text` on one line: each line break, with the blanks around it, a hard break's backslash and any blank lines, is one space. */
function joinLines(text: string): string {
  if (!text.includes("\n")) return text;
  const lines = text.split("\n");
  const parts: string[] = [];
  lines.forEach((line, index) => {
    let part = index > 0 ? line.trimStart() : line;
    if (index < lines.length - 1) {
      // Read from the end, so that a long run of blanks costs one pass.
      let end = part.length;
      if (part[end - 1] === "\r") end -= 1;
      if (part[end - 1] === "\\") end -= 1;
      while (end > 0 && (part[end - 1] === " " || part[end - 1] === "\t")) end -= 1;
      part = part.slice(0, end);
    }
    if (part || index === 0 || index === lines.length - 1) parts.push(part);
  });
  return parts.join(" ");
}

/**
 * The selected markdown as a link label that shows what the text showed. Brackets are escaped
 * (they would end the label or start a link inside it); an escape already written ("\[", "\*")
 * stays as it is, and any other backslash is doubled, so none escapes the label's closing "]".
 * A label is inline text: a line break in it (with the blanks around it, a blank line or a hard
 * break) becomes one space, as a soft break shows; a label holding a blank line is no link at all.
 */
export function escapeLinkLabel(label: string): string {
  const text = joinLines(label);
  let out = "";
  for (let i = 0; i < text.length; i += 1) {
    const char = text[i]!;
    if (char === "\\") {
      const next = text[i + 1];
      if (next !== undefined && ASCII_PUNCTUATION.test(next)) {
        out += char + next;
        i += 1;
      } else out += "\\\\";
    } else out += char === "[" || char === "]" ? `\\${char}` : char;
  }
  return out;
}

const DESTINATION_ESCAPES: Record<string, string> = { "(": "%28", ")": "%29" };

/**
 * A link destination that stays one destination and names what was typed: blanks, brackets,
 * parentheses and backslashes percent-encoded, and a "%" that starts no percent-escape written as
 * "%25" ("100% done.md" is no valid URL, and its link would lead nowhere). Escapes already
 * written ("a%20b") are kept.
 */
export function encodeLinkDestination(url: string): string {
  return url.trim().replace(/[\s()<>[\]\\]|%(?![0-9A-Fa-f]{2})/g, (char) => DESTINATION_ESCAPES[char] ?? encodeURIComponent(char));
}

/** An inline link of the text: its label and title as written, and its destination. */
export interface MarkdownLinkSource {
  from: number;
  to: number;
  /** The label's markdown, escapes and all. */
  labelMarkdown: string;
  url: string;
  /** The title with its quotes, or null. */
  title: string | null;
}

/**
 * The inline link `[label](destination "title")` that holds the whole of `from`..`to`, read from
 * the syntax tree (so escaped brackets in the label and a title are understood); a text the tree
 * does not read as a link falls back to the line scan that link clicks use.
 */
export function markdownLinkAround(state: EditorState, from: number, to: number): MarkdownLinkSource | null {
  for (let node: ReturnType<ReturnType<typeof syntaxTree>["resolveInner"]> | null = syntaxTree(state).resolveInner(from, 1); node; node = node.parent) {
    if (node.name !== "Link") continue;
    const marks = node.getChildren("LinkMark");
    const url = node.getChild("URL");
    if (node.to < to || marks.length < 4 || !url) break;
    const title = node.getChild("LinkTitle");
    let destination = state.sliceDoc(url.from, url.to);
    if (destination.length >= 2 && destination.startsWith("<") && destination.endsWith(">")) destination = destination.slice(1, -1);
    return {
      from: node.from,
      to: node.to,
      labelMarkdown: state.sliceDoc(marks[0]!.to, marks[1]!.from),
      url: destination.trim(),
      title: title ? state.sliceDoc(title.from, title.to) : null,
    };
  }
  const scanned = markdownLinkAt(state.doc, Math.floor((from + to) / 2));
  if (!scanned || scanned.from > from || to > scanned.to) return null;
  return { from: scanned.from, to: scanned.to, labelMarkdown: scanned.text, url: scanned.url, title: null };
}

/**
 * Writes `[label](url)` over `from`..`to`: the label escaped, or `labelMarkdown` as it stands (the
 * label of a link being edited), and a `title` kept after the destination.
 */
export function insertMarkdownLink(
  view: EditorView,
  refresh: Refresh,
  link: { from: number; to: number; label: string; url: string; labelMarkdown?: string; title?: string | null },
): boolean {
  const url = link.url.trim();
  if (!url || view.state.readOnly) return false;
  let { from, to } = link;
  let label = link.labelMarkdown;
  if (label === undefined) {
    // Blanks and line breaks at the ends of the selected text stay outside the link, where they
    // keep the paragraphs apart (a selection of whole lines ends with a line break).
    const text = link.label;
    const inner = text.trim();
    if (inner && view.state.sliceDoc(from, to) === text) {
      from += text.length - text.trimStart().length;
      to -= text.length - text.trimEnd().length;
    }
    label = escapeLinkLabel(inner ? inner : text);
  }
  const insert = `[${label}](${encodeLinkDestination(url)}${link.title ? ` ${link.title}` : ""})`;
  view.dispatch({
    changes: { from, to, insert },
    selection: { anchor: from + insert.length },
    effects: refresh.of(null),
    scrollIntoView: true,
    userEvent: "input.link",
    annotations: ownUndoStep,
  });
  return true;
}
