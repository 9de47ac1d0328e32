// Live preview, part two: line and mark classes the editor theme styles (highlights, inline and
// fenced code, frontmatter, callouts, quotes, list indents, checked tasks, link states).
// Visible ranges only.

import { syntaxTree } from "@codemirror/language";
import type { EditorState, Extension, StateEffectType, Text } from "@codemirror/state";
import { Decoration, type DecorationSet } from "@codemirror/view";
import { scanFrontmatterFencesInDoc } from "../../lib/frontmatter/frontmatterFences";
import { wikilinksIn } from "../../lib/wikilinks";
import { parseCalloutQuoteLine } from "../markdownRendering/callouts";
import { externalLinksInText, linkTargetExists, type LinkTarget, wikilinkTargetText } from "../markdownRendering/linkModel";
import type { Range } from "./decorationRanges";
import { listIndentStyle } from "./fontMeasurer";
import { highlightColorOf } from "./highlightSyntax";
import { LIST_PREFIX, QUOTE_PREFIX, STARTS_WITH_QUOTE, taskLineOf } from "./lineSyntax";
import { linesOfRanges } from "./markupHiding";
import { measuredDecorations } from "./measuredDecorations";
import { passesReveal, revealContext, type RevealContext } from "./reveal";

const FENCE_LINE = /^ {0,3}(`{3,}|~{3,})\s*([^\s`~]*)/;

interface StylingInput {
  state: EditorState;
  ranges: readonly Range[];
  reveal: RevealContext;
  targets: readonly LinkTarget[];
  documentRelPath: string | null;
  measure: (text: string) => number;
}

class LineClasses {
  private readonly lines = new Map<number, { classes: string[]; attributes: Record<string, string> }>();

  add(lineFrom: number, className: string, attributes?: Record<string, string>): void {
    let entry = this.lines.get(lineFrom);
    if (!entry) {
      entry = { classes: [], attributes: {} };
      this.lines.set(lineFrom, entry);
    }
    entry.classes.push(className);
    if (attributes) Object.assign(entry.attributes, attributes);
  }

  decorations() {
    return [...this.lines].map(([from, { classes, attributes }]) =>
      Decoration.line({ class: classes.join(" "), attributes }).range(from),
    );
  }
}

interface QuoteSegment {
  kind: "callout" | "blockquote";
  calloutType: string;
  firstLine: number;
  lastLine: number;
}

const isQuoteLine = (text: string) => QUOTE_PREFIX.test(text);

/** The callout or blockquote that line `number` belongs to (a callout runs to the end of the quote lines). */
function quoteSegmentAt(doc: Text, number: number): QuoteSegment | null {
  const text = doc.line(number).text;
  if (!STARTS_WITH_QUOTE.test(text)) return null;
  let header = -1;
  let start = number;
  for (let n = number; n >= 1 && STARTS_WITH_QUOTE.test(doc.line(n).text); n -= 1) {
    if (parseCalloutQuoteLine(doc.line(n).text)) {
      header = n;
      break;
    }
    start = n;
  }
  if (header > 0) {
    let end = number;
    while (end < doc.lines && STARTS_WITH_QUOTE.test(doc.line(end + 1).text)) end += 1;
    const calloutType = parseCalloutQuoteLine(doc.line(header).text)!.normalizedType;
    return { kind: "callout", calloutType, firstLine: header, lastLine: end };
  }
  if (!isQuoteLine(text)) return null;
  while (start <= number && !isQuoteLine(doc.line(start).text)) start += 1;
  let end = number;
  while (end < doc.lines && isQuoteLine(doc.line(end + 1).text) && !parseCalloutQuoteLine(doc.line(end + 1).text)) end += 1;
  return { kind: "blockquote", calloutType: "", firstLine: start, lastLine: end };
}

export function buildStylingDecorations(input: StylingInput): DecorationSet {
  const { state, ranges, reveal } = input;
  const doc = state.doc;
  const scan = scanFrontmatterFencesInDoc(doc);
  const bodyStart = scan.hasOpeningFence ? scan.bodyStart : 0;
  const lineClasses = new LineClasses();
  const marks: ReturnType<Decoration["range"]>[] = [];
  const fencedLines = new Set<number>();
  // Code spans and indented code blocks: a wikilink there is an example, not a link.
  const codeRanges: { from: number; to: number }[] = [];
  const seen = new Set<string>();

  const tree = syntaxTree(state);
  for (const range of ranges) {
    tree.iterate({
      from: range.from,
      to: range.to,
      enter(node) {
        if (node.from < bodyStart) return undefined;
        const key = `${node.name}:${node.from}`;
        if (node.name === "Highlight") {
          if (seen.has(key)) return undefined;
          seen.add(key);
          const innerFrom = node.from + 2;
          const innerTo = Math.max(innerFrom, node.to - 2);
          const { color, emojiLength } = highlightColorOf(doc.sliceString(innerFrom, innerTo));
          if (innerTo > innerFrom + emojiLength) {
            marks.push(Decoration.mark({ class: `cm-highlight cm-highlight-${color}` }).range(innerFrom + emojiLength, innerTo));
          }
        } else if (node.name === "InlineCode" || node.name === "CodeBlock") {
          codeRanges.push({ from: node.from, to: node.to });
          if (node.name === "CodeBlock") return false;
          if (!passesReveal(reveal, node.from, node.to)) marks.push(Decoration.mark({ class: "cm-inline-code" }).range(node.from, node.to));
        } else if (node.name === "FencedCode") {
          if (seen.has(key)) return false;
          seen.add(key);
          const firstNumber = doc.lineAt(node.from).number;
          const lastNumber = doc.lineAt(node.to).number;
          let first = firstNumber;
          while (first < lastNumber && !FENCE_LINE.test(doc.line(first).text)) first += 1;
          if (!FENCE_LINE.test(doc.line(first).text)) first = firstNumber;
          let last = lastNumber;
          while (last > first && !FENCE_LINE.test(doc.line(last).text)) last -= 1;
          if (last === first && lastNumber !== firstNumber) last = lastNumber;
          for (let n = first; n <= last; n += 1) {
            const lineFrom = doc.line(n).from;
            fencedLines.add(lineFrom);
            lineClasses.add(lineFrom, "cm-fenced-code-line");
            if (n === first) lineClasses.add(lineFrom, "cm-fenced-code-start");
            if (n === last) lineClasses.add(lineFrom, "cm-fenced-code-end");
          }
          if (last - first + 1 >= 3 && !passesReveal(reveal, node.from, node.to)) {
            const info = FENCE_LINE.exec(doc.line(first).text)?.[2] ?? "";
            lineClasses.add(doc.line(first).from, "cm-fenced-code-language-line", info ? { "data-code-lang": info } : undefined);
          }
          return false;
        }
        return undefined;
      },
    });
  }

  const linkMarks = (line: { from: number; text: string }) => {
    if (line.text.includes("[[")) {
      for (const link of wikilinksIn(line.text)) {
        const target = wikilinkTargetText(link.body);
        const from = line.from + link.from;
        const to = line.from + link.to;
        if (!target || codeRanges.some((code) => code.from < to && from < code.to)) continue;
        const exists = linkTargetExists(input.targets, target, input.documentRelPath);
        marks.push(Decoration.mark({ class: exists ? "cm-wikilink-existing" : "cm-wikilink-missing" }).range(from, to));
      }
    }
    if (line.text.includes(":")) {
      for (const link of externalLinksInText(line.text)) {
        marks.push(Decoration.mark({ class: "cm-external-link" }).range(line.from + link.from, line.from + link.to));
      }
    }
  };

  const listAndTask = (line: { from: number; to: number; text: string }, offset: number) => {
    const rest = line.text.slice(offset);
    const list = LIST_PREFIX.exec(rest);
    if (list) {
      lineClasses.add(line.from, "cm-list-line", { style: listIndentStyle(input.measure(line.text.slice(0, offset) + list[0])) });
    }
    const task = taskLineOf(rest);
    if (task?.checked && !passesReveal(reveal, line.from, line.to)) lineClasses.add(line.from, "cm-task-checked-line");
  };

  let segment: QuoteSegment | null = null;
  for (const line of linesOfRanges(doc, ranges)) {
    if (fencedLines.has(line.from)) continue;
    if (scan.hasOpeningFence && (line.from < bodyStart || !scan.hasClosingFence)) {
      lineClasses.add(line.from, "cm-frontmatter-line");
      if (line.text.trim() === "---") marks.push(Decoration.mark({ class: "cm-frontmatter-fence" }).range(line.from, line.to));
      continue;
    }
    if (!segment || line.number > segment.lastLine || line.number < segment.firstLine) segment = quoteSegmentAt(doc, line.number);
    if (segment) {
      const first = line.number === segment.firstLine;
      const last = line.number === segment.lastLine;
      const quote = /^\s*> ?/.exec(line.text)?.[0].length ?? 0;
      if (segment.kind === "callout") {
        lineClasses.add(line.from, `cm-callout-line cm-callout-${segment.calloutType} ${first ? "cm-callout-start" : "cm-callout-body"}`);
        if (last) lineClasses.add(line.from, "cm-callout-end");
        if (!first) listAndTask(line, quote);
        linkMarks(line);
      } else {
        lineClasses.add(line.from, `cm-blockquote-line ${first ? "cm-blockquote-start" : "cm-blockquote-body"}`);
        if (last) lineClasses.add(line.from, "cm-blockquote-end");
        listAndTask(line, quote);
      }
      continue;
    }
    listAndTask(line, 0);
    linkMarks(line);
  }

  return Decoration.set([...lineClasses.decorations(), ...marks], true);
}

export function markupStylingDecorations(
  refresh: StateEffectType<null>,
  getTargets: () => readonly LinkTarget[],
  getDocumentRelPath: () => string | null,
): Extension {
  return measuredDecorations(refresh, (view, ranges, measurer) =>
    buildStylingDecorations({
      state: view.state,
      ranges,
      reveal: revealContext(view.state, view.hasFocus),
      targets: getTargets(),
      documentRelPath: getDocumentRelPath(),
      measure: measurer.measure,
    }),
  );
}
