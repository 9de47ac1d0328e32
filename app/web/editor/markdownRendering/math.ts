// Math: KaTeX rendering and the finder of "$...$", "$$...$$" and block math spans that the
// editor's math widgets use. The finder is linear in the text: a note of thousands of "$" signs
// must not stall the editor.

import type { Tree } from "@lezer/common";
import { escapeHtml } from "./escapeHtml";
import { firstAtOrAfter } from "./inlineScan";
import { outputCache } from "./outputCache";
import { loadedKatex } from "./renderLibraries";

export interface MathSpan {
  from: number;
  to: number;
  latex: string;
  displayMode: boolean;
}

export interface TextRange {
  from: number;
  to: number;
}

export const KATEX_OPTIONS = { throwOnError: false, strict: "ignore", trust: false } as const;

/** The source in place of its rendering while KaTeX is still loading. */
export const pendingMath = (latex: string): string => `<span class="orvex-math-pending">${escapeHtml(latex)}</span>`;

// About 2 MB at most: several hundred formulas.
const katexOutput = outputCache(1_000_000);

/**
 * KaTeX's HTML for a formula (cached), or null while KaTeX is still loading; throws what KaTeX
 * throws. `maxSize` (in em) caps the sizes the formula gives itself (a rule, a space, a raised box).
 */
export function katexHtml(text: string, displayMode: boolean, maxSize = Infinity): string | null {
  const katex = loadedKatex();
  if (!katex) return null;
  // Capped formulas are kept apart: their keys start with a lower-case letter and carry the cap.
  const key = maxSize === Infinity ? (displayMode ? "D" : "I") + text : `${displayMode ? "d" : "i"}${maxSize}:${text}`;
  const options = maxSize === Infinity ? { ...KATEX_OPTIONS, displayMode } : { ...KATEX_OPTIONS, displayMode, maxSize };
  return katexOutput.get(key, () => katex.renderToString(text, options));
}

export function renderMath(latex: string, displayMode: boolean, maxSize = Infinity): string {
  const text = latex.trim();
  if (!text) return '<span class="orvex-math-empty" aria-hidden="true"></span>';
  try {
    return katexHtml(text, displayMode, maxSize) ?? pendingMath(text);
  } catch {
    return `<span class="orvex-math-error">${escapeHtml(latex)}</span>`;
  }
}

/** The merged, sorted ranges of every code node of the editor's markdown syntax tree. */
export function collectCodeRanges(tree: Tree): TextRange[] {
  const ranges: TextRange[] = [];
  tree.iterate({
    enter(node) {
      if (node.name === "FencedCode" || node.name === "CodeBlock" || node.name === "InlineCode") {
        ranges.push({ from: node.from, to: node.to });
        return false;
      }
      return undefined;
    },
  });
  ranges.sort((a, b) => a.from - b.from || a.to - b.to);
  const merged: TextRange[] = [];
  for (const range of ranges) {
    const last = merged[merged.length - 1];
    if (last && range.from <= last.to) last.to = Math.max(last.to, range.to);
    else merged.push({ ...range });
  }
  return merged;
}

/** Whether [from, to) overlaps one of the sorted, disjoint ranges (binary search). */
export function overlapsAny(ranges: readonly TextRange[], from: number, to: number): boolean {
  let low = 0;
  let high = ranges.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (ranges[mid].to <= from) low = mid + 1;
    else high = mid;
  }
  return low < ranges.length && ranges[low].from < to;
}

/** Whether the character at `pos` is escaped by an odd run of backslashes before it. */
export function isEscaped(text: string, pos: number): boolean {
  let count = 0;
  for (let i = pos - 1; i >= 0 && text.charCodeAt(i) === 0x5c; i -= 1) count += 1;
  return count % 2 === 1;
}

const TERMINATORS = new Set(["?", "!", ".", ",", ":", "？", "！", "。", "，", "："]);
const isTerminator = (char: string | undefined) => char === undefined || /\s/.test(char) || TERMINATORS.has(char);
const WORDISH = /[\p{L}\p{M}\p{N}]/u;

/** True when the two code points before `pos` are letters, marks or digits (as in "US$5"). */
function precededByWord(text: string, pos: number): boolean {
  let seen = 0;
  let i = pos;
  while (seen < 2 && i > 0) {
    const low = text.charCodeAt(i - 1);
    const width = low >= 0xdc00 && low <= 0xdfff && i >= 2 ? 2 : 1;
    if (!WORDISH.test(text.slice(i - width, i))) return false;
    i -= width;
    seen += 1;
  }
  return seen === 2;
}

function findBlockSpans(text: string, codeRanges: readonly TextRange[]): MathSpan[] {
  const spans: MathSpan[] = [];
  // Once a delimiter found no closing line beyond some point, later openers cannot find one either.
  const noCloserFrom: Record<string, number> = {};
  let lineStart = 0;
  while (lineStart <= text.length) {
    let lineEnd = text.indexOf("\n", lineStart);
    if (lineEnd < 0) lineEnd = text.length;
    const line = text.slice(lineStart, lineEnd);
    const delimiter = line.trim();
    if ((delimiter === "$$" || delimiter === "$") && lineEnd < text.length && !(noCloserFrom[delimiter] <= lineEnd)) {
      const open = lineStart + line.indexOf(delimiter);
      const contentStart = lineEnd + 1;
      let close = -1;
      for (let i = contentStart; i < text.length; i += 1) {
        const char = text.charCodeAt(i);
        if (char === 0x5c) {
          i += 1;
          continue;
        }
        if (char !== 0x0a || i === contentStart) continue;
        const after = i + 1 + delimiter.length;
        if (text.startsWith(delimiter, i + 1) && (after === text.length || text.charCodeAt(after) === 0x0a)) {
          close = i;
          break;
        }
      }
      if (close < 0) {
        noCloserFrom[delimiter] = lineEnd;
      } else {
        const end = close + 1 + delimiter.length;
        if (!overlapsAny(codeRanges, open, end)) {
          spans.push({ from: open, to: end, latex: text.slice(contentStart, close), displayMode: delimiter === "$$" });
          lineStart = end + 1;
          continue;
        }
      }
    }
    lineStart = lineEnd + 1;
  }
  return spans;
}

/** Positions where an inline "$" or "$$" could close: unescaped, not after another "$", followed by an end mark. */
export function closingPositions(text: string, length: 1 | 2): number[] {
  const positions: number[] = [];
  for (let j = text.indexOf("$"); j >= 0; j = text.indexOf("$", j + 1)) {
    if (length === 2 && text.charCodeAt(j + 1) !== 0x24) continue;
    if (isEscaped(text, j)) continue;
    if (!isTerminator(text[j + length])) continue;
    if (j > 0 && text.charCodeAt(j - 1) === 0x24 && !isEscaped(text, j - 1)) continue;
    positions.push(j);
  }
  return positions;
}

export function findMathSpans(text: string, codeRanges: readonly TextRange[] = []): MathSpan[] {
  const blocks = findBlockSpans(text, codeRanges);
  const spans = [...blocks];
  if (text.indexOf("$") < 0) return spans;
  const closers = { 1: closingPositions(text, 1), 2: closingPositions(text, 2) };
  let blockIndex = 0;
  let i = text.indexOf("$");
  while (i >= 0) {
    while (blockIndex < blocks.length && blocks[blockIndex].to <= i) blockIndex += 1;
    const block = blocks[blockIndex];
    if (block && block.from <= i) {
      i = text.indexOf("$", block.to);
      continue;
    }
    const length: 1 | 2 = text.charCodeAt(i + 1) === 0x24 ? 2 : 1;
    let next = i + length;
    if (
      text.charCodeAt(i + length) !== 0x24 &&
      !isEscaped(text, i) &&
      !precededByWord(text, i) &&
      !overlapsAny(codeRanges, i, i + 1)
    ) {
      const contentStart = i + length;
      const close = firstAtOrAfter(closers[length], contentStart + 1);
      const newline = text.indexOf("\n", contentStart);
      if (close !== undefined && (newline < 0 || close < newline)) {
        const end = close + length;
        const overlapsBlock = block !== undefined && block.from < end;
        if (!overlapsAny(codeRanges, i, end) && !overlapsBlock) {
          spans.push({ from: i, to: end, latex: text.slice(contentStart, close), displayMode: length === 2 });
          next = end;
        }
      }
    } else if (text.charCodeAt(i + length) === 0x24) {
      // A run of three or more "$" opens nothing; skip the whole run.
      while (text.charCodeAt(next) === 0x24) next += 1;
    }
    i = text.indexOf("$", next);
  }
  return spans.sort((a, b) => a.from - b.from || a.to - b.to);
}
