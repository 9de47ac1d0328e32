// Fenced code blocks of the syntax tree as the block widgets read them: the first and last fence
// lines, the language word and the code between the fences. An unclosed fence is no block.

import { syntaxTree } from "@codemirror/language";
import type { EditorState } from "@codemirror/state";

export interface FencedBlock {
  /** Start of the first fence line. */
  from: number;
  /** End of the last fence line. */
  to: number;
  language: string;
  code: string;
}

/** Widgets stop here: longer documents show their diagrams and math as source. */
export const WIDGET_DOCUMENT_LIMIT = 300_000;

const isFenceLine = (text: string): boolean => {
  let i = 0;
  while (i < 3 && text[i] === " ") i += 1;
  const mark = text[i];
  if (mark !== "`" && mark !== "~") return false;
  return text[i + 1] === mark && text[i + 2] === mark;
};

const languageOf = (fence: string): string => {
  const rest = fence.trimStart().replace(/^[`~]+/, "").trim();
  return (rest.split(/\s/)[0] ?? "").toLowerCase();
};

export function fencedBlocks(state: EditorState, accept: (language: string) => boolean, limit = Infinity): FencedBlock[] {
  const blocks: FencedBlock[] = [];
  const doc = state.doc;
  const seen = new Set<number>();
  syntaxTree(state).iterate({
    enter(node) {
      if (blocks.length >= limit) return false;
      if (node.name !== "FencedCode") return undefined;
      if (seen.has(node.from)) return false;
      seen.add(node.from);
      let first = doc.lineAt(node.from);
      while (!isFenceLine(first.text) && first.to < node.to) first = doc.line(first.number + 1);
      let last = doc.lineAt(Math.max(node.from, node.to));
      while (!isFenceLine(last.text) && last.from > first.from) last = doc.line(last.number - 1);
      if (last.number <= first.number || !isFenceLine(first.text)) return false;
      const language = languageOf(first.text);
      if (!accept(language)) return false;
      const code = doc.sliceString(Math.min(first.to + 1, last.from), Math.max(first.to + 1, last.from - 1));
      if (code.trim() === "") return false;
      blocks.push({ from: first.from, to: last.to, language, code });
      return false;
    },
  });
  return blocks;
}

/** Whether a selection range touches from..to (ends included, empty ranges too). */
export function selectionTouches(state: EditorState, from: number, to: number): boolean {
  return state.selection.ranges.some((range) => range.from <= to && range.to >= from);
}
