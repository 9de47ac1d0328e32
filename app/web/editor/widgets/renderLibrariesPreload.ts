// Live preview loads KaTeX and the diagram renderer as soon as the note (or text typed or pasted
// into it) could use them, so widgets and copied HTML find them loaded.

import { ViewPlugin, type ViewUpdate } from "@codemirror/view";
import { loadRenderLibrariesFor, renderLibrariesReady } from "../markdownRendering/renderLibraries";
import { reportTo } from "../../shell/errorSink";

function preload(text: string): void {
  if (!renderLibrariesReady(text)) loadRenderLibrariesFor(text).catch(reportTo("load the math or diagram renderer"));
}

export const renderLibrariesPreload = ViewPlugin.define((view) => {
  preload(view.state.doc.toString());
  return {
    update(update: ViewUpdate) {
      if (!update.docChanged) return;
      update.changes.iterChanges((_fromA, _toA, fromB, toB) => {
        // The inserted text with a line around it: a "$" or fence may pair with one already there.
        const start = update.state.doc.lineAt(fromB).from;
        const end = update.state.doc.lineAt(toB).to;
        preload(update.state.sliceDoc(start, end));
      });
    },
  };
});
