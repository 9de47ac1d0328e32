// The markdown dialect the editor parses: CommonMark with the GFM table (long tables in pieces), task list, strikethrough
// and autolink syntax plus subscript and superscript (no emoji shortcodes), and the heading fold.

import { commonmarkLanguage } from "@codemirror/lang-markdown";
import { foldNodeProp, foldService, Language, syntaxTree } from "@codemirror/language";
import type { EditorState } from "@codemirror/state";
import type { SyntaxNode } from "@lezer/common";
import { Autolink, type MarkdownParser, Strikethrough, Subscript, Superscript, TaskList } from "@lezer/markdown";
import { ChunkedTable } from "./chunkedTables";
import { SpaceRuns } from "./spaceRuns";
import { tableFoldRange } from "./tableFold";

const parser = (commonmarkLanguage.parser as MarkdownParser).configure([
  SpaceRuns,
  ChunkedTable,
  TaskList,
  Strikethrough,
  Autolink,
  Subscript,
  Superscript,
  { props: [foldNodeProp.add({ Table: tableFoldRange })] },
]);

/** Comment tokens "<!--" "-->", fold ranges, heading levels and no computed document indentation come with the CommonMark base. */
export const markdownBaseLanguage = new Language(commonmarkLanguage.data, parser, [], "markdown");

/** The syntax nodes whose text is code: a task, a link or math written there is an example, kept as written. */
export const CODE_NODES: ReadonlySet<string> = new Set(["FencedCode", "CodeBlock", "InlineCode"]);

/** The level of a heading node (ATXHeading1..6, SetextHeading1..2), else null. */
export function headingLevel(node: { name: string }): number | null {
  const match = /^(?:ATX|Setext)Heading(\d)$/.exec(node.name);
  return match ? Number(match[1]) : null;
}

/** End of a heading's section: the last following sibling before a heading of the same or a higher level. */
export function headingSectionEnd(heading: SyntaxNode, level: number): number {
  let last = heading;
  for (;;) {
    const next = last.nextSibling;
    if (!next) break;
    const nextLevel = headingLevel(next);
    if (nextLevel !== null && nextLevel <= level) break;
    last = next;
  }
  return last.to;
}

export function headingFoldAt(state: EditorState, lineStart: number, lineEnd: number): { from: number; to: number } | null {
  for (let node: SyntaxNode | null = syntaxTree(state).resolveInner(lineEnd, -1); node; node = node.parent) {
    if (node.from < lineStart) break;
    const level = headingLevel(node);
    if (level === null) continue;
    const end = headingSectionEnd(node, level);
    if (end > lineEnd) return { from: lineEnd, to: end };
  }
  return null;
}

export const headingFoldService = foldService.of(headingFoldAt);
