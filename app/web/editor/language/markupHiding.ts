// Live preview, part one: markdown markup away from the cursor is replaced by nothing, task
// prefixes become checkboxes, and the frontmatter block can be hidden. Visible ranges only.

import { syntaxTree } from "@codemirror/language";
import type { EditorState, Extension, StateEffectType, Text } from "@codemirror/state";
import { Decoration, type DecorationSet } from "@codemirror/view";
import { scanFrontmatterFencesInDoc } from "../../lib/frontmatter/frontmatterFences";
import { wikilinksIn } from "../../lib/wikilinks";
import { parseCalloutQuoteLine } from "../markdownRendering/callouts";
import { markdownLinksInText, wikilinkAliasSeparator } from "../markdownRendering/linkModel";
import type { Range } from "./decorationRanges";
import { measuredDecorations } from "./measuredDecorations";
import { highlightColorOf } from "./highlightSyntax";
import { CALLOUT_MARKER, taskLineOf } from "./lineSyntax";
import { passesReveal, revealContext, type RevealContext } from "./reveal";
import { TaskCheckboxWidget } from "./taskCheckboxWidget";
import { CODE_NODES } from "./markdownBaseLanguage";
import { imagesIn } from "../widgets/inlineMedia";

const HIDDEN_MARKS = new Set([
  "HeaderMark",
  "EmphasisMark",
  "StrikethroughMark",
  "HighlightMark",
  "CodeMark",
  "CodeInfo",
  "LinkMark",
  "QuoteMark",
]);


/** Lines touched by the ranges, each once, in order. */
export function linesOfRanges(doc: Text, ranges: readonly Range[]): { from: number; to: number; text: string; number: number }[] {
  const lines: { from: number; to: number; text: string; number: number }[] = [];
  let last = 0;
  for (const range of ranges) {
    let line = doc.lineAt(range.from);
    for (;;) {
      if (line.number > last) {
        lines.push({ from: line.from, to: line.to, text: line.text, number: line.number });
        last = line.number;
      }
      if (line.to >= range.to || line.number >= doc.lines) break;
      line = doc.line(line.number + 1);
    }
  }
  return lines;
}

/** Whether a LinkMark belongs to wikilink brackets ("[[", "]]", "![" before "["). */
function isWikilinkBracket(doc: Text, from: number, to: number): boolean {
  const text = doc.sliceString(from, to);
  if (text.includes("[[") || text.includes("]]")) return true;
  const before = from > 0 ? doc.sliceString(from - 1, from) : "";
  const after = doc.sliceString(to, to + 1);
  if (text === "![" && after === "[") return true;
  if (text === "[" && (before === "[" || after === "[")) return true;
  if (text === "]" && (before === "]" || after === "]")) return true;
  return false;
}

interface HidingInput {
  state: EditorState;
  ranges: readonly Range[];
  reveal: RevealContext;
  hideFrontmatter: boolean;
  measure: (text: string) => number;
  rootFontSize: number;
}

export function buildHidingDecorations(input: HidingInput): DecorationSet {
  const { state, ranges, reveal } = input;
  const doc = state.doc;
  const scan = scanFrontmatterFencesInDoc(doc);
  const bodyStart = scan.hasOpeningFence ? scan.bodyStart : 0;
  const selections = state.selection.ranges.filter((range) => !range.empty);
  const lines = linesOfRanges(doc, ranges);

  const images: Range[] = [];
  for (const line of lines) {
    if (!line.text.includes("![")) continue;
    // As the image preview reads them: parentheses that pair up stay inside the destination.
    for (const image of imagesIn(line.text)) images.push({ from: line.from + image.from, to: line.from + image.to });
  }

  const candidates: Range[] = [];
  const hide = (from: number, to: number) => {
    if (to <= from || from < bodyStart) return;
    if (images.some((image) => image.from <= from && to <= image.to)) return;
    if (passesReveal(reveal, from, to)) return;
    if (selections.some((selection) => from < selection.to && to > selection.from)) return;
    candidates.push({ from, to });
  };

  const tree = syntaxTree(state);
  const seen = new Set<number>();
  // Code spans and blocks: a task, a wikilink or a link written there is an example, shown as written.
  const code: Range[] = [];
  for (const range of ranges) {
    tree.iterate({
      from: range.from,
      to: range.to,
      enter(node) {
        if (CODE_NODES.has(node.name)) code.push({ from: node.from, to: node.to });
        if (node.name === "Highlight") {
          if (seen.has(node.from)) return undefined;
          seen.add(node.from);
          const inner = doc.sliceString(node.from + 2, Math.max(node.from + 2, node.to - 2));
          const { emojiLength } = highlightColorOf(inner);
          if (emojiLength > 0) hide(node.from + 2, node.from + 2 + emojiLength);
          return undefined;
        }
        if (!HIDDEN_MARKS.has(node.name)) return undefined;
        if (node.name === "LinkMark" && isWikilinkBracket(doc, node.from, node.to)) return undefined;
        let to = node.to;
        if ((node.name === "HeaderMark" || node.name === "QuoteMark") && doc.sliceString(to, to + 1) === " ") to += 1;
        hide(node.from, to);
        return undefined;
      },
    });
  }

  const inCode = (from: number, to: number) => code.some((range) => range.from < to && from < range.to);
  const widgets: ReturnType<Decoration["range"]>[] = [];
  for (const line of lines) {
    if (line.from < bodyStart) continue;
    const task = taskLineOf(line.text);
    if (task && !inCode(line.from, line.from + task.prefix.length)) {
      const prefixTo = line.from + task.prefix.length;
      const selected = selections.some((selection) => line.from < selection.to && prefixTo > selection.from);
      if (prefixTo <= line.to && !selected && !passesReveal(reveal, line.from, line.to)) {
        const prefixWidth = input.measure(task.prefix);
        const markerWidth = input.measure(task.marker);
        const boxTextWidth = input.measure(task.prefix.slice(task.marker.length));
        const rem = input.rootFontSize;
        const containerWidth = Math.max(prefixWidth + 0.35 * rem, 0);
        const checkboxOffset = Math.max(markerWidth - Math.max(boxTextWidth - rem, 0) / 2, 0);
        widgets.push(
          Decoration.replace({ widget: new TaskCheckboxWidget(task.checked, containerWidth, checkboxOffset) }).range(line.from, prefixTo),
        );
      }
    }
    if (parseCalloutQuoteLine(line.text)) {
      const quote = /^\s*>\s?/.exec(line.text);
      if (quote) {
        const marker = CALLOUT_MARKER.exec(line.text.slice(quote[0].length));
        if (marker) hide(line.from + quote[0].length, line.from + quote[0].length + marker[0].length);
      }
    }
    if (line.text.includes("[[")) {
      for (const link of wikilinksIn(line.text)) {
        const from = line.from + link.from;
        const to = line.from + link.to;
        if (link.from > 0 && line.text.charCodeAt(link.from - 1) === 0x21) continue;
        if (passesReveal(reveal, from, to) || inCode(from, to)) continue;
        hide(from, from + 2);
        const separator = wikilinkAliasSeparator(link.body);
        if (separator) hide(from + 2, from + 2 + separator.aliasStart);
        hide(to - 2, to);
      }
    }
    if (line.text.includes("](")) {
      for (const link of markdownLinksInText(line.text)) {
        if (passesReveal(reveal, line.from + link.from, line.from + link.to) || inCode(line.from + link.from, line.from + link.to)) continue;
        hide(line.from + link.destinationFrom, line.from + link.destinationTo);
      }
    }
  }

  candidates.sort((a, b) => a.from - b.from || a.to - b.to);
  const merged: Range[] = [];
  for (const candidate of candidates) {
    const last = merged[merged.length - 1];
    if (last && candidate.from < last.to) last.to = Math.max(last.to, candidate.to);
    else merged.push({ ...candidate });
  }
  const decorations: ReturnType<Decoration["range"]>[] = [...widgets];
  const hidden = Decoration.replace({});
  for (const range of merged) {
    // A replacement never crosses a line break.
    let from = range.from;
    while (from < range.to) {
      const line = doc.lineAt(from);
      const to = Math.min(range.to, line.to);
      if (to > from) decorations.push(hidden.range(from, to));
      from = line.to + 1;
    }
  }

  if (input.hideFrontmatter && scan.hasOpeningFence && scan.hasClosingFence && bodyStart > 0) {
    const hiddenLine = Decoration.line({ class: "cm-frontmatter-hidden" });
    for (let pos = 0; pos < bodyStart && pos <= doc.length; ) {
      const line = doc.lineAt(pos);
      decorations.push(hiddenLine.range(line.from));
      if (line.to >= doc.length) break;
      pos = line.to + 1;
    }
  }
  return Decoration.set(decorations, true);
}

export function markupHidingDecorations(refresh: StateEffectType<null>, hideFrontmatter: () => boolean): Extension {
  return measuredDecorations(refresh, (view, ranges, measurer) =>
    buildHidingDecorations({
      state: view.state,
      ranges,
      reveal: revealContext(view.state, view.hasFocus),
      hideFrontmatter: hideFrontmatter(),
      measure: measurer.measure,
      rootFontSize: measurer.rootFontSize,
    }),
  );
}
