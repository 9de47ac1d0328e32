// Find and replace over pipe tables: the panel works on the note's text, where a live table's
// cells are separated by "|". A replacement that lands in a cell is written as cell text ("|"
// escaped, line breaks as spaces), and a match that reaches over a cell's edge is left alone, so
// no replacement changes a table's shape.

import { type ChangeSpec, EditorState, type Extension, StateEffect, type Text, Transaction } from "@codemirror/state";
import { escapeCellText } from "../liveTables/liveTables";
import { findTableSpans } from "../markdownRendering/tableRead";

export interface TextReplacement {
  from: number;
  to: number;
  insert: string;
}

/** How many cells a row's "|" separate: the ones not escaped by a backslash. */
function separatorCount(row: string): number {
  let count = 0;
  for (let i = 0; i < row.length; i += 1) {
    if (row[i] === "\\") i += 1;
    else if (row[i] === "|") count += 1;
  }
  return count;
}

/**
 * The replacements as they keep every table of `doc` in shape: one inside a table row's cell
 * (the divider row aside) writes cell text, one that would change the row's cells (over a cell's
 * edge or a row's end) is dropped, any other stays as it is. Answers the same list when nothing
 * needed a change.
 */
export function keepTablesInReplacements(doc: Text, replacements: readonly TextReplacement[]): readonly TextReplacement[] {
  const spans = findTableSpans(doc.toString());
  if (spans.length === 0) return replacements;
  /** The table holding `pos` (its first line's start to its last line's end), or null. */
  const tableAt = (pos: number) => {
    let low = 0;
    let high = spans.length - 1;
    while (low <= high) {
      const mid = (low + high) >> 1;
      const span = spans[mid]!;
      if (pos < span.from) high = mid - 1;
      else if (pos > span.to) low = mid + 1;
      else return span;
    }
    return null;
  };
  let changed = false;
  const kept: TextReplacement[] = [];
  for (const replacement of replacements) {
    const { from, to, insert } = replacement;
    const table = tableAt(from) ?? tableAt(to);
    if (!table) {
      kept.push(replacement);
      continue;
    }
    const line = doc.lineAt(from);
    const divider = doc.lineAt(table.from).number + 1;
    const text = line.number === divider ? insert : escapeCellText(insert);
    // The row must keep its separators: a match over a cell's edge, or one that leaves a "|"
    // escaped or unescaped by a backslash next to it, would move every cell after it.
    const row = line.text.slice(0, from - line.from) + text + line.text.slice(Math.min(to, line.to) - line.from);
    if (to > line.to || !tableAt(from) || separatorCount(row) !== separatorCount(line.text)) {
      changed = true;
      continue;
    }
    if (text !== insert) changed = true;
    kept.push(text === insert ? replacement : { from, to, insert: text });
  }
  return changed ? kept : replacements;
}

/** Rewrites the find panel's replacements (one or all) so that they keep the note's tables in shape. */
export const tableSafeReplacements = (): Extension =>
  EditorState.transactionFilter.of((tr) => {
    if (!tr.docChanged || !tr.isUserEvent("input.replace")) return tr;
    const replacements: TextReplacement[] = [];
    tr.changes.iterChanges((fromA, toA, _fromB, _toB, inserted) => {
      replacements.push({ from: fromA, to: toA, insert: inserted.toString() });
    }, true);
    const kept = keepTablesInReplacements(tr.startState.doc, replacements);
    if (kept === replacements) return tr;
    const changes = tr.startState.changes(kept as ChangeSpec[]);
    // The next match the panel selects, and scrolls to, lies outside every replacement: it is
    // carried back to the text before them and forward through the ones kept.
    const back = tr.changes.invertedDesc;
    return {
      changes,
      selection: tr.selection?.map(back).map(changes),
      effects: StateEffect.mapEffects(StateEffect.mapEffects(tr.effects, back), changes),
      scrollIntoView: tr.scrollIntoView,
      userEvent: tr.annotation(Transaction.userEvent),
      annotations: tr.annotation(Transaction.addToHistory) === false ? Transaction.addToHistory.of(false) : [],
    };
  });
