// Jumping to a heading or a block id of the note (the frontmatter is skipped, and so are code
// blocks: "# install" in a shell example is a comment, not a heading).

import { ensureSyntaxTree, syntaxTree } from "@codemirror/language";
import type { EditorState, Line } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { scanFrontmatterFencesInDoc } from "../lib/frontmatter/frontmatterFences";

const ATX_HEADING = /^ {0,3}#{1,6}(?:[ \t]+(.*?))?(?:[ \t]+#+)?[ \t]*$/;

/**
 * How long a jump may wait for the parser to find the note's code blocks. Completion, which runs on
 * every keystroke, takes the tree as far as it is parsed: waiting there slowed typing in long notes.
 */
const JUMP_PARSE_BUDGET_MS = 100;
/** Blocks that can hold a code block; nothing else is entered when looking for them. */
const CONTAINERS = new Set(["Document", "BulletList", "OrderedList", "ListItem", "Blockquote"]);

/** The fenced and indented code blocks, in order, as far as the parser gets in `budgetMs`. */
function codeBlocks(state: EditorState, budgetMs: number): { from: number; to: number }[] {
  const tree = (budgetMs > 0 ? ensureSyntaxTree(state, state.doc.length, budgetMs) : null) ?? syntaxTree(state);
  const blocks: { from: number; to: number }[] = [];
  tree.iterate({
    enter(node) {
      if (node.name === "FencedCode" || node.name === "CodeBlock") blocks.push({ from: node.from, to: node.to });
      return CONTAINERS.has(node.name);
    },
  });
  return blocks;
}

/** The lines of the body outside code blocks, in order. */
function* bodyLines(state: EditorState, budgetMs = 0): Generator<Line> {
  const { doc } = state;
  const scan = scanFrontmatterFencesInDoc(doc);
  const blocks = codeBlocks(state, budgetMs);
  let block = 0;
  for (let n = doc.lineAt(Math.min(scan.hasOpeningFence ? scan.bodyStart : 0, doc.length)).number; n <= doc.lines; n += 1) {
    const line = doc.line(n);
    while (block < blocks.length && blocks[block]!.to < line.from) block += 1;
    // A block starts after its indent or its list or quote marker: on that line.
    if (block < blocks.length && blocks[block]!.from <= line.to) continue;
    yield line;
  }
}

function jumpTo(view: EditorView, pos: number): void {
  view.dispatch({ selection: { anchor: pos }, effects: EditorView.scrollIntoView(pos, { y: "center" }) });
}

export function scrollToHeading(view: EditorView | null, heading: string): boolean {
  if (!view) return false;
  const wanted = heading.trim().toLowerCase();
  if (!wanted) return false;
  for (const line of bodyLines(view.state, JUMP_PARSE_BUDGET_MS)) {
    if (!line.text.includes("#")) continue;
    const match = ATX_HEADING.exec(line.text);
    if (match && (match[1] ?? "").trim().toLowerCase() === wanted) {
      jumpTo(view, line.from);
      return true;
    }
  }
  return false;
}

export function scrollToBlockId(view: EditorView | null, id: string): boolean {
  if (!view) return false;
  const wanted = id.trim();
  if (!wanted || !/^[A-Za-z0-9-]+$/.test(wanted)) return false;
  const pattern = new RegExp(`\\^${wanted}[ \\t]*$`);
  for (const line of bodyLines(view.state, JUMP_PARSE_BUDGET_MS)) {
    const match = pattern.exec(line.text);
    if (match) {
      jumpTo(view, line.from + match.index);
      return true;
    }
  }
  return false;
}

/** The text of every ATX heading of the body, in document order. */
export function documentHeadings(state: EditorState): string[] {
  const headings: string[] = [];
  for (const { text } of bodyLines(state)) {
    if (!text.includes("#")) continue;
    const heading = (ATX_HEADING.exec(text)?.[1] ?? "").trim();
    if (heading) headings.push(heading);
  }
  return headings;
}

const BLOCK_ID = /\^([A-Za-z0-9-]+)[ \t]*$/;

/** The block ids of the body ("^id" at a line's end), in document order. */
export function documentBlockIds(state: EditorState): string[] {
  const ids: string[] = [];
  for (const { text } of bodyLines(state)) {
    if (!text.includes("^")) continue;
    const id = BLOCK_ID.exec(text)?.[1];
    if (id) ids.push(id);
  }
  return ids;
}
