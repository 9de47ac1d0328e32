// Whether an edit can change which widgets a note has: only when a changed line (before or after
// the edit) holds one of the characters that make them, or a line break comes or goes. Other
// edits (ordinary typing in a paragraph) only move the widgets, so their sets are mapped.

import { syntaxTree } from "@codemirror/language";
import type { Transaction } from "@codemirror/state";

export function changeTouches(tr: Transaction, markers: RegExp): boolean {
  let touched = false;
  tr.changes.iterChanges((fromA, toA, fromB, toB, inserted) => {
    if (touched) return;
    if (inserted.lines > 1 || tr.startState.doc.lineAt(fromA).number !== tr.startState.doc.lineAt(toA).number) {
      touched = true;
      return;
    }
    const before = tr.startState.doc;
    const after = tr.state.doc;
    const oldLine = before.lineAt(fromA);
    const newLine = after.lineAt(fromB);
    touched = markers.test(oldLine.text) || markers.test(newLine.text) || after.lineAt(toB).number !== newLine.number;
  });
  return touched;
}

/** The parser got further than the edit alone explains: widgets past the old tree may be new. */
export function treeGrew(tr: Transaction): boolean {
  const before = syntaxTree(tr.startState).length;
  return syntaxTree(tr.state).length > tr.changes.mapPos(before, 1);
}
