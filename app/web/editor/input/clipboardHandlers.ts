// The clipboard in the editor: a pasted table (HTML or tab-separated) becomes a markdown table, and
// in live preview a copy or cut carries the selection rendered as HTML beside its source.

import { type EditorState, type Extension, Prec } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { readTableAtPosition } from "../markdownRendering/tableRead";
import { replaceRangeWithTable, replaceTableRowsAt } from "../markdownRendering/tableEdit";
import { renderMarkdownToHtml, rewriteWikilinkHrefs } from "../markdownRendering/renderMarkdown";
import { collectImageFiles } from "../imagePaste";
import { parseFrontmatter } from "../../lib/frontmatter/frontmatter";
import { scanFrontmatterFencesInDoc } from "../../lib/frontmatter/frontmatterFences";
import { semanticRefreshEffect } from "../theme/semanticRefresh";
import { clipboardTable } from "./clipboardTable";
import { atCode, overlapsCode } from "./codeAt";

export interface ClipboardGetters {
  livePreview: () => boolean;
  resolveImageSrc: () => ((src: string) => string) | undefined;
}

const LIVE_TABLE_CELL = ".cm-live-table-cell-content";
const fromLiveTableCell = (event: Event) => !!(event.target as Element | null)?.closest?.(LIVE_TABLE_CELL);

export function tablePasteHandler(): Extension {
  return Prec.high(
    EditorView.domEventHandlers({
      paste(event, view) {
        if (view.state.readOnly || fromLiveTableCell(event)) return false;
        if (collectImageFiles(event.clipboardData).length > 0) return false;
        const { from, to, head } = view.state.selection.main;
        // Code is pasted as written: its tabs indent (Go, a makefile), they separate no cells.
        if (from === to ? atCode(view.state, from) : overlapsCode(view.state, from, to)) return false;
        const inTable = view.state.doc.lineAt(head).text.includes("|") && readTableAtPosition(view.state.doc.toString(), head) !== null;
        // A new table comes only from a clipboard that holds just a table (see clipboardTable).
        const table = clipboardTable(event.clipboardData, { newTable: !inTable });
        if (!table) return false;
        const text = view.state.doc.toString();
        const edit = inTable ? replaceTableRowsAt(text, head, table) : replaceRangeWithTable(text, from, to, table);
        if (!edit) return false;
        event.preventDefault();
        view.dispatch({
          changes: edit.change,
          selection: { anchor: edit.selection },
          effects: semanticRefreshEffect.of(null),
          scrollIntoView: true,
          userEvent: "input.paste",
        });
        view.focus();
        return true;
      },
    }),
  );
}

/** Where the note's body starts: after its frontmatter block, 0 without one. */
function noteBodyStart(state: EditorState): number {
  const scan = scanFrontmatterFencesInDoc(state.doc);
  if (!scan.hasClosingFence) return 0;
  return parseFrontmatter(state.sliceDoc(0, scan.bodyStart)).exists ? scan.bodyStart : 0;
}

function copySelection(event: ClipboardEvent, view: EditorView, getters: ClipboardGetters, cut: boolean): boolean {
  if (!getters.livePreview() || !event.clipboardData) return false;
  if (fromLiveTableCell(event)) {
    const selection = view.dom.ownerDocument.getSelection();
    if (!selection || selection.isCollapsed) return false;
    event.clipboardData.setData("text/plain", selection.toString());
    event.preventDefault();
    if (cut) selection.deleteFromDocument();
    return true;
  }
  const { state } = view;
  if (state.selection.main.empty) return false;
  // Every selected range goes, one per line as the library copies them, and a cut removes them all
  // (several cursors, or "all" in the find panel, select more than one).
  const ranges = state.selection.ranges.filter((range) => !range.empty);
  const source = ranges.map((range) => state.sliceDoc(range.from, range.to)).join(state.lineBreak);
  // The HTML leaves out what the selection holds of the note's frontmatter (a copy from its middle
  // too); further down, "---" lines are rules and the text between them is text.
  const body = noteBodyStart(state);
  const shown = ranges.filter((range) => range.to > body).map((range) => state.sliceDoc(Math.max(range.from, body), range.to));
  // A selection within the frontmatter shows nothing: the text alone goes, or a rich-text paste
  // of the empty HTML would paste nothing.
  if (shown.length > 0) {
    const html = renderMarkdownToHtml({ markdown: shown.join(state.lineBreak), stripFrontmatter: false, resolveImageSrc: getters.resolveImageSrc() });
    event.clipboardData.setData("text/html", rewriteWikilinkHrefs(html));
  }
  event.clipboardData.setData("text/plain", source);
  event.preventDefault();
  if (cut && !state.readOnly) {
    view.dispatch({
      changes: ranges.map(({ from, to }) => ({ from, to })),
      effects: semanticRefreshEffect.of(null),
      scrollIntoView: true,
      userEvent: "delete.cut",
    });
  }
  return true;
}

export function copyAsHtmlHandlers(getters: ClipboardGetters): Extension {
  return EditorView.domEventHandlers({
    copy: (event, view) => copySelection(event, view, getters, false),
    cut: (event, view) => copySelection(event, view, getters, true),
  });
}
