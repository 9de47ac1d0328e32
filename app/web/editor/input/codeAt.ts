// Code spans and code blocks hold examples: a task or a wikilink written there is text, not
// something to toggle or open.

import { ensureSyntaxTree, syntaxTree } from "@codemirror/language";
import type { EditorState } from "@codemirror/state";
import type { SyntaxNode } from "@lezer/common";
import { CODE_NODES } from "../language/markdownBaseLanguage";

/** How long a click or key may wait for the parser to reach the line it acts on. */
const PARSE_BUDGET_MS = 50;

/** Whether from..to overlaps a code span or a code block (touching one does not count). */
export function overlapsCode(state: EditorState, from: number, to: number): boolean {
  const tree = ensureSyntaxTree(state, Math.min(to, state.doc.length), PARSE_BUDGET_MS) ?? syntaxTree(state);
  let found = false;
  tree.iterate({
    from,
    to,
    enter(node) {
      if (found) return false;
      if (!CODE_NODES.has(node.name)) return undefined;
      if (node.from < to && from < node.to) found = true;
      return false;
    },
  });
  return found;
}

/**
 * Whether text put at `pos` lands in code: inside a code span or block, or at the end of one that
 * no closing mark ends (an indented block's last line, a fence left open at the note's end).
 */
export function atCode(state: EditorState, pos: number): boolean {
  const tree = ensureSyntaxTree(state, Math.min(pos, state.doc.length), PARSE_BUDGET_MS) ?? syntaxTree(state);
  let found = false;
  tree.iterate({
    from: pos,
    to: pos,
    enter(node) {
      if (found) return false;
      if (!CODE_NODES.has(node.name)) return undefined;
      if (node.from < pos && (pos < node.to || (pos === node.to && node.name !== "InlineCode" && !closedFence(node.node)))) found = true;
      return false;
    },
  });
  return found;
}

/** A fenced block whose last child is its closing fence (an open one ends with its text). */
function closedFence(node: SyntaxNode): boolean {
  if (node.name !== "FencedCode") return false;
  const last = node.lastChild;
  return !!last && last.name === "CodeMark" && last.to === node.to && last.from > node.from;
}
