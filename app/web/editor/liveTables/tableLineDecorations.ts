// Table lines as text: every visible line of a pipe table gets "cm-table-line", the line holding
// the cursor "cm-table-active-row" and the cell holding it "cm-table-active-cell". Present in every
// mode; in live preview only tables that stay text (over the widget limits) show them.

import { syntaxTree } from "@codemirror/language";
import { RangeSetBuilder, type StateEffectType } from "@codemirror/state";
import { Decoration, type DecorationSet, type EditorView, ViewPlugin, type ViewUpdate } from "@codemirror/view";
import type { SyntaxNode } from "@lezer/common";

const tableLine = Decoration.line({ class: "cm-table-line" });
const activeRow = Decoration.line({ class: "cm-table-line cm-table-active-row" });
const activeCell = Decoration.mark({ class: "cm-table-active-cell" });

const ROW_NODES = new Set(["TableHeader", "TableRow", "TableDelimiter"]);

/** The row and cell around `head`: the innermost nodes walking outwards from it (right side first). */
function activeAt(view: EditorView, head: number): { row: SyntaxNode | null; cell: SyntaxNode | null } {
  let row: SyntaxNode | null = null;
  let cell: SyntaxNode | null = null;
  for (const side of [1, -1] as const) {
    for (let node: SyntaxNode | null = syntaxTree(view.state).resolveInner(head, side); node; node = node.parent) {
      if (!cell && node.name === "TableCell") cell = node;
      if (!row && ROW_NODES.has(node.name)) row = node;
      if (node.name === "Table") break;
    }
    if (cell) break;
  }
  return { row, cell };
}

function build(view: EditorView): DecorationSet {
  const { doc } = view.state;
  const head = view.state.selection.main.head;
  const { row, cell } = activeAt(view, head);
  const activeLine = row ? doc.lineAt(row.from).number : -1;
  const builder = new RangeSetBuilder<Decoration>();
  const tree = syntaxTree(view.state);
  let lastLine = 0;
  for (const { from, to } of view.visibleRanges) {
    tree.iterate({
      from,
      to,
      enter: (node) => {
        if (node.name !== "Table") return;
        const first = Math.max(doc.lineAt(node.from).number, doc.lineAt(from).number, lastLine + 1);
        const last = Math.min(doc.lineAt(node.to).number, doc.lineAt(to).number);
        for (let n = first; n <= last; n += 1) {
          const line = doc.line(n);
          builder.add(line.from, line.from, n === activeLine ? activeRow : tableLine);
          if (n === activeLine && cell && cell.to > cell.from) builder.add(cell.from, cell.to, activeCell);
          lastLine = n;
        }
        return false;
      },
    });
  }
  return builder.finish();
}

export function tableLineDecorations(refresh: StateEffectType<null>) {
  return ViewPlugin.fromClass(
    class {
      decorations: DecorationSet;
      constructor(view: EditorView) {
        this.decorations = build(view);
      }
      update(update: ViewUpdate) {
        const refreshed = update.transactions.some((tr) => tr.effects.some((effect) => effect.is(refresh)));
        if (update.docChanged || update.viewportChanged || update.selectionSet || refreshed || syntaxTree(update.startState) !== syntaxTree(update.state)) {
          this.decorations = build(update.view);
        }
      }
    },
    { decorations: (plugin) => plugin.decorations },
  );
}
