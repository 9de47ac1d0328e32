// Live-preview decorations after an edit or a cursor move, rebuilt only where they can differ.
// The rest of the previous set is mapped through the change. Where a rebuild can differ:
//  - the changed text, the old and new selections, and the old and new reveal ranges;
//  - grown to whole lines, to every top-level block (old or new tree) that overlaps them, and to
//    the runs of quote lines around them (callout and quote classes read their neighbours), until
//    nothing more is added.
// Where the syntax tree ends before the note does, the blocks between its old and new end may change
// too (the last block was cut short, and the next parse goes further); past both ends neither tree
// has nodes, so only changed lines differ there. Anything that may change the whole
// view (the frontmatter, a new tree without an edit, other visible ranges) answers null, and the
// caller builds everything again.

import { syntaxTree } from "@codemirror/language";
import type { ChangeDesc, EditorState, Text } from "@codemirror/state";
import type { Decoration, DecorationSet } from "@codemirror/view";
import type { Tree } from "@lezer/common";
import { scanFrontmatterFencesInDoc } from "../../lib/frontmatter/frontmatterFences";
import type { Range } from "./decorationRanges";
import { STARTS_WITH_QUOTE } from "./lineSyntax";
import { revealRanges } from "./reveal";

/** Sorted, whole lines, overlapping or adjacent ranges merged. */
function normalize(doc: Text, ranges: readonly Range[]): Range[] {
  const lines = ranges
    .map((range) => ({ from: doc.lineAt(Math.max(0, Math.min(range.from, doc.length))).from, to: doc.lineAt(Math.max(0, Math.min(range.to, doc.length))).to }))
    .sort((a, b) => a.from - b.from);
  const merged: Range[] = [];
  for (const range of lines) {
    const last = merged[merged.length - 1];
    if (last && range.from <= last.to + 1) last.to = Math.max(last.to, range.to);
    else merged.push({ ...range });
  }
  return merged;
}

/** The top-level blocks of `tree` that overlap or touch from..to. */
function topBlocks(tree: Tree, from: number, to: number): Range[] {
  const blocks: Range[] = [];
  tree.iterate({
    from,
    to,
    enter(node) {
      if (node.type.isTop) return undefined;
      blocks.push({ from: node.from, to: node.to });
      return false;
    },
  });
  return blocks;
}

/** The run of quote lines around from..to (just the range when its edges are no quote lines). */
function quoteRun(doc: Text, from: number, to: number): Range {
  let first = doc.lineAt(from).number;
  let last = doc.lineAt(to).number;
  if (STARTS_WITH_QUOTE.test(doc.line(first).text)) while (first > 1 && STARTS_WITH_QUOTE.test(doc.line(first - 1).text)) first -= 1;
  if (STARTS_WITH_QUOTE.test(doc.line(last).text)) while (last < doc.lines && STARTS_WITH_QUOTE.test(doc.line(last + 1).text)) last += 1;
  return { from: doc.line(first).from, to: doc.line(last).to };
}

const selectionRanges = (state: EditorState): Range[] => state.selection.ranges.map(({ from, to }) => ({ from, to }));

/** Rounds of growing before the regions are given up on (each round adds whole blocks). */
const MAX_ROUNDS = 16;

/**
 * Changed ranges and selection ranges beyond which the regions are not looked for: each one maps
 * positions through every change, so a replace-all over thousands of matches took seconds, while a
 * whole build costs only the visible lines.
 */
const MAX_EDITED_PLACES = 200;

/**
 * The whole-line ranges of `after` whose decorations may differ from `before`'s mapped through
 * `changes`; null when they cannot be told apart from a change to everything.
 */
export function editedRegions(before: EditorState, after: EditorState, changes: ChangeDesc): Range[] | null {
  const treeBefore = syntaxTree(before);
  const treeAfter = syntaxTree(after);
  const back = changes.invertedDesc;
  if (changes.empty && treeBefore !== treeAfter) return null;
  let places = before.selection.ranges.length + after.selection.ranges.length;
  changes.iterChangedRanges(() => {
    places += 1;
  });
  if (places > MAX_EDITED_PLACES) return null;

  // The frontmatter decides where the body starts for every decoration.
  const scanBefore = scanFrontmatterFencesInDoc(before.doc);
  const scanAfter = scanFrontmatterFencesInDoc(after.doc);
  if (scanBefore.hasOpeningFence !== scanAfter.hasOpeningFence || scanBefore.hasClosingFence !== scanAfter.hasClosingFence) return null;
  if (scanAfter.hasOpeningFence) {
    let beforeBody = false;
    changes.iterChangedRanges((fromA) => {
      if (fromA < scanBefore.bodyStart) beforeBody = true;
    });
    if (beforeBody || changes.mapPos(scanBefore.bodyStart, -1) !== scanAfter.bodyStart) return null;
  }

  const forward = (range: Range): Range => ({ from: changes.mapPos(range.from, -1), to: changes.mapPos(range.to, 1) });
  const seeds: Range[] = [...selectionRanges(after), ...revealRanges(after), ...selectionRanges(before).map(forward), ...revealRanges(before).map(forward)];
  changes.iterChangedRanges((_fromA, _toA, fromB, toB) => seeds.push({ from: fromB, to: toB }));
  const oldEnd = changes.mapPos(treeBefore.length, 1);
  if (Math.min(oldEnd, treeAfter.length) < after.doc.length) seeds.push({ from: Math.min(oldEnd, treeAfter.length), to: Math.max(oldEnd, treeAfter.length) });

  let regions = normalize(after.doc, seeds);
  for (let round = 0; round < MAX_ROUNDS; round += 1) {
    const grown: Range[] = [...regions];
    for (const region of regions) {
      grown.push(...topBlocks(treeAfter, region.from, region.to), quoteRun(after.doc, region.from, region.to));
      const from = back.mapPos(region.from, -1);
      const to = back.mapPos(region.to, 1);
      grown.push(...topBlocks(treeBefore, from, to).map(forward), forward(quoteRun(before.doc, from, to)));
    }
    const next = normalize(after.doc, grown);
    if (next.length === regions.length && next.every((range, i) => range.from === regions[i].from && range.to === regions[i].to)) return regions;
    regions = next;
  }
  return null;
}

const inRegions = (regions: readonly Range[], pos: number) => regions.some((region) => region.from <= pos && pos <= region.to);

export interface DecorationUpdate {
  before: EditorState;
  after: EditorState;
  changes: ChangeDesc;
  /** The previous decorations and the ranges they were built for (positions before the change). */
  previous: DecorationSet;
  previousRanges: readonly Range[];
  /** The ranges to decorate now. */
  ranges: readonly Range[];
  /** Builds the decorations of some of the ranges, as a whole build would for them. */
  build: (ranges: Range[]) => DecorationSet;
}

/** The decorations after the change, equal to a whole build over `ranges`; null when only a whole build will do. */
export function updateDecorations(input: DecorationUpdate): DecorationSet | null {
  const { changes, ranges } = input;
  const mapped = input.previousRanges.map((range) => ({ from: changes.mapPos(range.from, -1), to: changes.mapPos(range.to, 1) }));
  if (mapped.length !== ranges.length || mapped.some((range, i) => range.from !== ranges[i].from || range.to !== ranges[i].to)) return null;
  const regions = editedRegions(input.before, input.after, changes);
  if (!regions) return null;
  const inView: Range[] = [];
  for (const region of regions) {
    for (const range of ranges) {
      const from = Math.max(region.from, range.from);
      const to = Math.min(region.to, range.to);
      if (from <= to) inView.push({ from, to });
    }
  }
  const fresh: ReturnType<Decoration["range"]>[] = [];
  if (inView.length > 0) {
    input.build(inView).between(0, input.after.doc.length, (from, to, value) => {
      if (inRegions(regions, from)) fresh.push(value.range(from, to));
    });
  }
  if (regions.length === 0) return input.previous.map(changes);
  return input.previous.map(changes).update({
    filterFrom: regions[0].from,
    filterTo: regions[regions.length - 1].to,
    filter: (from) => !inRegions(regions, from),
    add: fresh,
  });
}
