// Code spans and code blocks hold examples: a task or a wikilink written there is text, not
// something to toggle or open.

import { ensureSyntaxTree, syntaxTree } from "@codemirror/language";
import type { EditorState } from "@codemirror/state";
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
