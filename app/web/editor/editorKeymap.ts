// The editor's keymap. Earlier bindings win: table keys first (each falls through when the cursor
// is not in a table), then the markdown keys, the other library keymaps, then the program's own
// commands.

import { closeBracketsKeymap, completionKeymap } from "@codemirror/autocomplete";
import { defaultKeymap, historyKeymap, indentWithTab } from "@codemirror/commands";
import { markdownKeymap } from "@codemirror/lang-markdown";
import { foldKeymap } from "@codemirror/language";
import { openSearchPanel, searchKeymap } from "@codemirror/search";
import type { Extension } from "@codemirror/state";
import { type EditorView, type KeyBinding, keymap } from "@codemirror/view";
import { toggleHighlight } from "./floating/formatting";
import { isImagePath } from "./markdownRendering/imageTargets";
import { linkTargetExists, type LinkTarget, wikilinkAt } from "./markdownRendering/linkModel";
import * as engine from "./markdownRendering/tableEngine";
import { guardSearchBinding } from "./input/regexpSearchGuard";
import { overlapsCode } from "./input/codeAt";
import { toggleTaskAtLine } from "./input/taskToggle";
import { runTableCommand, runTableOperation, type TableCommandName } from "./tableCommands";
import { semanticRefreshEffect } from "./theme/semanticRefresh";

export interface KeymapContext {
  getTargets: () => readonly LinkTarget[];
  getDocumentRelPath: () => string | null;
  onOpenWikilink: (target: string) => void;
  onCreateWikilink: (name: string) => void;
}

const table = (name: TableCommandName) => (view: EditorView) => runTableCommand(view, name);

/** "- [ ] a" and "- [x] a" swap on the cursor line. */
export function toggleTaskAtCursor(view: EditorView): boolean {
  return toggleTaskAtLine(view, view.state.doc.lineAt(view.state.selection.main.head).number);
}

/** Opens the wikilink at the cursor: an existing note or image is opened, a missing one created. */
export function openWikilinkAtCursor(view: EditorView, context: KeymapContext): boolean {
  const link = wikilinkAt(view.state.doc, view.state.selection.main.head);
  // In a code span or block it is an example: the key keeps its usual meaning there.
  if (!link || overlapsCode(view.state, link.from, link.to)) return false;
  if (isImagePath(link.target) || linkTargetExists(context.getTargets(), link.target, context.getDocumentRelPath())) {
    context.onOpenWikilink(link.target);
  } else {
    context.onCreateWikilink(link.target);
  }
  return true;
}

export function editorKeymap(context: KeymapContext): Extension {
  const tableKeys: KeyBinding[] = [
    { key: "Tab", run: (view) => runTableOperation(view, (text, head) => engine.moveToAdjacentTableCell(text, head, "next")) },
    { key: "Shift-Tab", run: (view) => runTableOperation(view, (text, head) => engine.moveToAdjacentTableCell(text, head, "previous")) },
    { key: "Enter", run: (view) => runTableOperation(view, engine.enterTableRow) },
    { key: "Shift-Enter", run: (view) => runTableOperation(view, engine.moveToTableRowAbove) },
    { key: "Backspace", run: (view) => view.state.selection.main.empty && runTableOperation(view, engine.removeEmptyTableRow) },
    { key: "Mod-Shift-t", run: table("insertTable") },
    { key: "Mod-Alt-t", run: table("formatTable") },
    { key: "Mod-Shift-Alt-r", run: table("addTableRowBelow") },
    { key: "Mod-Shift-Alt-c", run: table("addTableColumnRight") },
    { key: "Mod-Shift-Alt-ArrowUp", run: table("moveTableRowUp") },
    { key: "Mod-Shift-Alt-ArrowDown", run: table("moveTableRowDown") },
    { key: "Mod-Shift-Alt-ArrowLeft", run: table("moveTableColumnLeft") },
    { key: "Mod-Shift-Alt-ArrowRight", run: table("moveTableColumnRight") },
    // Before the library keymaps, whose Mod-Enter (insert blank line) would otherwise always win;
    // away from a wikilink it answers false and the library's binding runs.
    { key: "Mod-Enter", run: (view) => openWikilinkAtCursor(view, context) },
  ];
  const programKeys: KeyBinding[] = [
    { key: "Mod-Shift-x", run: toggleTaskAtCursor },
    { key: "Mod-Shift-h", run: (view) => toggleHighlight(view, semanticRefreshEffect) },
    { key: "Mod-f", run: openSearchPanel },
    { key: "Mod-Shift-Alt-Backspace", run: table("removeTableRow") },
    { key: "Mod-Alt-Backspace", run: table("removeTableColumn") },
    { key: "Mod-Shift-Alt-a", run: table("sortTableByColumnAsc") },
    { key: "Mod-Shift-Alt-d", run: table("sortTableByColumnDesc") },
    { key: "Mod-Shift-Alt-1", run: table("clearTableColumnAlignment") },
    { key: "Mod-Shift-Alt-2", run: table("alignTableColumnLeft") },
    { key: "Mod-Shift-Alt-3", run: table("alignTableColumnCenter") },
    { key: "Mod-Shift-Alt-4", run: table("alignTableColumnRight") },
    { key: "Mod-Shift-Alt-]", run: table("addTableRowBelow") },
    { key: "Mod-Shift-Alt-[", run: table("addTableRowAbove") },
    { key: "Mod-Shift-Alt-=", run: table("addTableColumnRight") },
    { key: "Mod-Shift-Alt--", run: table("addTableColumnLeft") },
  ];
  return keymap.of([
    ...tableKeys,
    // Enter continues a list, a task or a quote and ends it on an empty item; Backspace removes a
    // marker. Both fall through elsewhere, so they go before the default keymap, whose plain Enter
    // and Backspace would otherwise always win.
    ...markdownKeymap,
    ...defaultKeymap,
    ...historyKeymap,
    ...searchKeymap.map(guardSearchBinding),
    ...closeBracketsKeymap,
    ...completionKeymap,
    ...foldKeymap,
    indentWithTab,
    ...programKeys,
  ]);
}
