// A selection range that lies inside replaced text comes out of the text library's mapping turned
// inside out: its start is mapped to the end of the new text and its end to the start, so "from"
// lies after "to". That happens to a find match still selected when another program rewrites the
// text on both sides of it (the reload replaces the part that differs). The live preview's
// decorations take such a range for a region without end, and the next cursor move froze the
// window while it filled the memory. Such a range becomes a cursor at the start of the new text.

import { EditorSelection, EditorState, type Extension, Prec, type SelectionRange } from "@codemirror/state";

const turned = (range: SelectionRange) => range.from > range.to;

/** The selection with every range turned inside out made a cursor at its lower end; the same selection when none is. */
export function repairedSelection(selection: EditorSelection): EditorSelection {
  if (!selection.ranges.some(turned)) return selection;
  const ranges = selection.ranges.map((range) => (turned(range) ? EditorSelection.cursor(range.to) : range));
  return EditorSelection.create(ranges, selection.mainIndex);
}

/** Runs after every other filter, so that no change leaves a range turned inside out. */
export const selectionRepair = (): Extension =>
  Prec.highest(
    EditorState.transactionFilter.of((tr) => {
      if (!tr.docChanged) return tr;
      const selection = tr.newSelection;
      const repaired = repairedSelection(selection);
      return repaired === selection ? tr : [tr, { selection: repaired, sequential: true }];
    }),
  );
