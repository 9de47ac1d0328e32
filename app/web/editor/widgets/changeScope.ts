// Whether an edit can change which widgets a note has: only when a changed line (before or after
// the edit) holds one of the characters that make them, or a line break comes or goes. Other
// edits (ordinary typing in a paragraph) only move the widgets, so their sets are mapped.

import { syntaxTree } from "@codemirror/language";
import type { EditorState, Transaction } from "@codemirror/state";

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

/** How far the syntax tree reaches: widgets read from the tree know the text up to here. */
export const treeLength = (state: EditorState): number => syntaxTree(state).length;

/**
 * The parser got past `readTo`, the end of the tree the widgets were last read from (mapped through
 * the edits since): widgets beyond it may be new. The tree growing back over text that was read
 * before an edit (the parser catching up after typing) is not new: that text kept its widgets.
 */
export function treeGrewPast(tr: Transaction, readTo: number): boolean {
  return syntaxTree(tr.state).length > readTo;
}

const lineStart = (text: string): string => /^\s*\S*\s?/.exec(text)?.[0] ?? "";
const BLANK_OR_MARKS = /^[\s\-*_=]*$/;

/**
 * Whether an edit can change where block structures begin or end: a line break comes or goes, a
 * changed line holds one of `markers`, is or was blank or made of rule marks ("-", "*", "_", "="),
 * or its start changed (its indentation and first word: list, quote and heading marks live there).
 * Typing inside a paragraph's line without these leaves every block where it was.
 */
export function changeTouchesBlocks(tr: Transaction, markers: RegExp): boolean {
  if (changeTouches(tr, markers)) return true;
  let touched = false;
  tr.changes.iterChanges((fromA, _toA, fromB) => {
    if (touched) return;
    const before = tr.startState.doc.lineAt(fromA).text;
    const after = tr.state.doc.lineAt(fromB).text;
    touched = BLANK_OR_MARKS.test(before) || BLANK_OR_MARKS.test(after) || lineStart(before) !== lineStart(after);
  });
  return touched;
}

/** The edit took the note across `limit` characters, where widgets start or stop being drawn. */
export const crossedLimit = (tr: Transaction, limit: number): boolean => tr.startState.doc.length > limit !== tr.state.doc.length > limit;
