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

/**
 * Whether from..to stays inside one cell of the row `line` (starting at `lineFrom`): it holds no
 * cell separator and does not take an escaped "|" apart from its backslash (which would leave a
 * separator, or make one of a "|" put in its place).
 */
function withinOneCell(line: string, lineFrom: number, from: number, to: number): boolean {
  for (let i = 0; i < line.length; i += 1) {
    const at = lineFrom + i;
    if (at >= to) break;
    const char = line[i];
    if (char === "\\") {
      if (line[i + 1] === "|" && (at + 1 === from || at + 1 === to)) return false;
      i += 1;
    } else if (char === "|" && at >= from) return false;
  }
  return true;
}

/**
 * The replacements as they keep every table of `doc` in shape: one inside a table row's cell
 * (the divider row aside) writes cell text, one that crosses a cell's edge or a row's end is
 * dropped, any other stays as it is. Answers the same list when nothing needed a change.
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
    if (to > line.to || !tableAt(from) || !withinOneCell(line.text, line.from, from, to)) {
      changed = true;
      continue;
    }
    const text = line.number === divider ? insert : escapeCellText(insert);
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
