// Folding a table. A long table is parsed as several consecutive "Table" pieces (see
// chunkedTables.ts); folding its first line folds every piece, and the lines where later pieces
// begin are ordinary rows that fold nothing.

import type { EditorState } from "@codemirror/state";
import type { SyntaxNode } from "@lezer/common";

/** The next table piece that goes on right below `node` (quote markers between them are skipped). */
function continuation(node: SyntaxNode, state: EditorState, step: "nextSibling" | "prevSibling"): SyntaxNode | null {
  let sibling = node[step];
  while (sibling && sibling.name === "QuoteMark") sibling = sibling[step];
  if (!sibling || sibling.name !== "Table") return null;
  const [upper, lower] = step === "nextSibling" ? [node, sibling] : [sibling, node];
  return state.doc.lineAt(lower.from).number === state.doc.lineAt(upper.to).number + 1 ? sibling : null;
}

/** The fold of a table: from the end of its header line to the end of its last row. Null inside a long table. */
export function tableFoldRange(table: SyntaxNode, state: EditorState): { from: number; to: number } | null {
  if (continuation(table, state, "prevSibling")) return null;
  let last = table;
  for (let next = continuation(last, state, "nextSibling"); next; next = continuation(last, state, "nextSibling")) last = next;
  return { from: state.doc.lineAt(table.from).to, to: last.to };
}
