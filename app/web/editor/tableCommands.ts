// Table operations as editor commands: the engine gets the whole text and the cursor head, and
// its answer is dispatched as one transaction with the refresh effect. Every command answers
// false (letting later key bindings run) when the editor is read-only or the engine says no.

import type { EditorView } from "@codemirror/view";
import * as engine from "./markdownRendering/tableEngine";
import type { TableEdit } from "./markdownRendering/tableEngine";
import { flushLiveTables, focusTableCellAt } from "./liveTables/liveTables";
import { semanticRefreshEffect } from "./theme/semanticRefresh";

export type TableOperation = (text: string, head: number) => TableEdit | null;

export function runTableOperation(view: EditorView | null, operation: TableOperation, needsTable = true): boolean {
  if (!view || view.state.readOnly) return false;
  // Cell text still being typed goes into the note before a command reads it.
  flushLiveTables(view);
  const { state } = view;
  const head = state.selection.main.head;
  // Every table line holds a "|": anywhere else the engine would answer null, so skip the work.
  if (needsTable && !state.doc.lineAt(head).text.includes("|")) return false;
  const edit = operation(state.doc.toString(), head);
  if (!edit) return false;
  view.dispatch({
    changes: edit.change,
    selection: { anchor: edit.selection },
    effects: semanticRefreshEffect.of(null),
    scrollIntoView: true,
    userEvent: edit.change ? "input.table" : "select.table",
  });
  // In live preview the table is drawn anew: the keyboard goes on in the cell the command chose.
  focusTableCellAt(view, edit.selection);
  return true;
}

export const TABLE_OPERATIONS = {
  insertTable: (text, head) => engine.insertDefaultTable(text, head),
  formatTable: (text, head) => engine.formatTableAt(text, head),
  addTableRowAbove: (text, head) => engine.insertTableRow(text, head, "above"),
  addTableRowBelow: (text, head) => engine.insertTableRow(text, head, "below"),
  duplicateTableRow: (text, head) => engine.duplicateTableRowAt(text, head),
  removeTableRow: (text, head) => engine.removeTableRowAt(text, head),
  addTableColumnLeft: (text, head) => engine.insertTableColumn(text, head, "left"),
  addTableColumnRight: (text, head) => engine.insertTableColumn(text, head, "right"),
  duplicateTableColumn: (text, head) => engine.duplicateTableColumnAt(text, head),
  removeTableColumn: (text, head) => engine.removeTableColumnAt(text, head),
  moveTableRowUp: (text, head) => engine.moveTableRow(text, head, "up"),
  moveTableRowDown: (text, head) => engine.moveTableRow(text, head, "down"),
  moveTableColumnLeft: (text, head) => engine.moveTableColumn(text, head, "left"),
  moveTableColumnRight: (text, head) => engine.moveTableColumn(text, head, "right"),
  sortTableByColumnAsc: (text, head) => engine.sortTableByColumn(text, head, "asc"),
  sortTableByColumnDesc: (text, head) => engine.sortTableByColumn(text, head, "desc"),
  alignTableColumnLeft: (text, head) => engine.setTableColumnAlignment(text, head, "left"),
  alignTableColumnCenter: (text, head) => engine.setTableColumnAlignment(text, head, "center"),
  alignTableColumnRight: (text, head) => engine.setTableColumnAlignment(text, head, "right"),
  clearTableColumnAlignment: (text, head) => engine.setTableColumnAlignment(text, head, "none"),
} satisfies Record<string, TableOperation>;

export type TableCommandName = keyof typeof TABLE_OPERATIONS;

/** Runs a named table command; inserting a table needs no table under the cursor. */
export function runTableCommand(view: EditorView | null, name: TableCommandName): boolean {
  return runTableOperation(view, TABLE_OPERATIONS[name], name !== "insertTable");
}
