// The reveal rule of the live preview: markup shows where a cursor is, and inside the revealable
// node (emphasis, heading, link, code, quote...) that holds a cursor.

import { syntaxTree } from "@codemirror/language";
import type { EditorState } from "@codemirror/state";
import type { SyntaxNode } from "@lezer/common";
import type { Range } from "./decorationRanges";

const REVEALABLE = new Set([
  "ATXHeading1",
  "ATXHeading2",
  "ATXHeading3",
  "ATXHeading4",
  "ATXHeading5",
  "ATXHeading6",
  "Emphasis",
  "StrongEmphasis",
  "Strikethrough",
  "Highlight",
  "InlineCode",
  "FencedCode",
  "CodeBlock",
  "Link",
  "Blockquote",
]);

function addRange(ranges: Range[], range: Range): void {
  for (const kept of ranges) {
    if (range.from <= kept.to && range.to >= kept.from) {
      kept.from = Math.min(kept.from, range.from);
      kept.to = Math.max(kept.to, range.to);
      return;
    }
  }
  ranges.push({ ...range });
}

export function revealRanges(state: EditorState): Range[] {
  const ranges: Range[] = [];
  const tree = syntaxTree(state);
  for (const selection of state.selection.ranges) {
    if (!selection.empty) continue;
    const pos = selection.head;
    addRange(ranges, { from: pos, to: pos });
    for (const side of [-1, 1] as const) {
      for (let node: SyntaxNode | null = tree.resolveInner(pos, side); node; node = node.parent) {
        if (REVEALABLE.has(node.name) && node.from <= pos && pos <= node.to) addRange(ranges, { from: node.from, to: node.to });
      }
    }
  }
  return ranges.sort((a, b) => a.from - b.from);
}

export interface RevealContext {
  hasFocus: boolean;
  cursors: readonly number[];
  reveal: readonly Range[];
}

export function revealContext(state: EditorState, hasFocus: boolean): RevealContext {
  return {
    hasFocus,
    cursors: state.selection.ranges.filter((range) => range.empty).map((range) => range.head),
    reveal: hasFocus ? revealRanges(state) : [],
  };
}

/** Whether the markup of from..to shows: only with focus, when a cursor is in it or it lies in a reveal range. */
export function passesReveal(context: RevealContext, from: number, to: number): boolean {
  if (!context.hasFocus) return false;
  if (context.cursors.some((pos) => from <= pos && pos <= to)) return true;
  return context.reveal.some((range) => range.from <= from && to <= range.to);
}

export interface BlockRange {
  from: number;
  to: number;
  name: string;
}

const RULE_LINE = /^\s*(?:[-*_]\s*){3,}$/;

function collectBlocks(state: EditorState, ranges: readonly Range[], bodyStart: number, names: readonly string[]): BlockRange[] {
  const seen = new Set<string>();
  const blocks: BlockRange[] = [];
  const tree = syntaxTree(state);
  for (const range of ranges) {
    tree.iterate({
      from: range.from,
      to: range.to,
      enter(node) {
        if (!names.includes(node.name)) return undefined;
        const key = `${node.from}:${node.to}`;
        if (seen.has(key) || node.from < bodyStart) return false;
        if (node.name === "HorizontalRule") {
          const line = state.doc.lineAt(node.from);
          if (!RULE_LINE.test(line.text)) return false;
          if (line.number > 1 && state.doc.line(line.number - 1).text.trim() !== "") return false;
        }
        seen.add(key);
        blocks.push({ from: node.from, to: node.to, name: node.name });
        return false;
      },
    });
  }
  return blocks;
}

function blockRevealed(state: EditorState, block: BlockRange, context: RevealContext): boolean {
  if (!context.hasFocus) return false;
  if (block.name === "HorizontalRule") {
    const line = state.doc.lineAt(block.from);
    if (context.cursors.some((pos) => line.from <= pos && pos <= line.to)) return true;
  } else if (context.cursors.some((pos) => block.from < pos && pos < block.to)) {
    return true;
  }
  return context.reveal.some((range) => range.from <= block.from && block.to <= range.to);
}

/** The HTML blocks and rules of the ranges that are shown as widgets (not revealed as source). */
export function blockWidgetRanges(
  state: EditorState,
  ranges: readonly Range[],
  hasFocus: boolean,
  bodyStart: number,
  names: readonly string[] = ["HTMLBlock", "HorizontalRule"],
): BlockRange[] {
  const context = revealContext(state, hasFocus);
  return collectBlocks(state, ranges, bodyStart, names)
    .filter((block) => !blockRevealed(state, block, context))
    .sort((a, b) => a.from - b.from || a.to - b.to);
}

/** A signature of the kept blocks over the whole document: widgets rebuild on a selection change only when it changes. */
export function blockRevealSignature(state: EditorState, hasFocus: boolean, bodyStart: number): string {
  const kept = blockWidgetRanges(state, [{ from: 0, to: state.doc.length }], hasFocus, bodyStart);
  const all = kept.map((block) => `${block.from}:${block.to}`).join("|");
  const html = kept.filter((block) => block.name === "HTMLBlock").map((block) => `${block.from}:${block.to}`).join("|");
  return `${all}\u001e${html}`;
}
