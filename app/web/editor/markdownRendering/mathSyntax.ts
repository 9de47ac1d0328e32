// Math in rendered markdown: the rules of marked-katex-extension, with its inline rule
// ("$x$", "$$x$$" followed by white space, punctuation or the end) found in linear time. The
// extension's own inline rule is a lazy regular expression tried at every "$" (and its `start`
// rescans the rest of the paragraph), which takes minutes on a long line full of "$".

import type { MarkedExtension, RendererExtension, Token, Tokens, TokenizerExtension, TokenizerStartFunction } from "marked";
import { firstAtOrAfter, indexesOf, inlinePositionFor, lastInlinePosition, positionsOf, type InlinePosition } from "./inlineScan";
import { closingPositions, katexHtml, pendingMath } from "./math";

// "$$" or "$" alone on a line, the formula, the same delimiter alone on a line.
const BLOCK_MATH = /^(\${1,2})\n((?:\\[^]|[^\\])+?)\n\1(?:\n|$)/;

// The renderer of marked-katex-extension, with KaTeX loaded on demand.
function renderKatex(newlineAfter: boolean) {
  return (token: Tokens.Generic): string => {
    const html = katexHtml(token.text, token.displayMode) ?? pendingMath(token.text);
    return html + (newlineAfter ? "\n" : "");
  };
}

/** Where an inline math token starting at `at` ends (exclusive), or null. */
function mathEndAt(position: InlinePosition, at: number): { length: 1 | 2; close: number } | null {
  const { text } = position;
  const full = text.full;
  if (full.charCodeAt(at) !== 0x24) return null;
  const length: 1 | 2 = full.charCodeAt(at + 1) === 0x24 ? 2 : 1;
  if (full.charCodeAt(at + length) === 0x24) return null;
  const contentStart = at + length;
  const closers = positionsOf(text, `math-close-${length}`, (all) => closingPositions(all, length));
  const close = firstAtOrAfter(closers, contentStart + 1);
  if (close === undefined) return null;
  const newline = firstAtOrAfter(positionsOf(text, "newline", (all) => indexesOf(all, "\n")), contentStart);
  if (newline !== undefined && newline < close) return null;
  return { length, close };
}

/** Sorted positions where inline math opens after a blank (or at the paragraph start). */
function spacedOpeners(position: InlinePosition): number[] {
  return positionsOf(position.text, "math-open-spaced", (full) =>
    indexesOf(full, "$").filter(
      (at) => (at === 0 || full.charCodeAt(at - 1) === 0x20) && mathEndAt(position, at) !== null,
    ),
  );
}

export function mathExtension(): MarkedExtension {
  const start: TokenizerStartFunction = (src) => {
    const position = lastInlinePosition(src);
    if (!position) {
      const index = src.indexOf("$");
      return index < 0 ? undefined : index;
    }
    const next = firstAtOrAfter(spacedOpeners(position), position.at);
    return next === undefined ? undefined : next - position.at;
  };
  const inlineTokenizer: TokenizerExtension["tokenizer"] = (src: string, tokens: Token[]) => {
    const position = inlinePositionFor(tokens, src);
    if (src.charCodeAt(0) !== 0x24) return undefined;
    const end = mathEndAt(position, position.at);
    if (!end) return undefined;
    const raw = position.text.full.slice(position.at, end.close + end.length);
    return {
      type: "inlineKatex",
      raw,
      text: raw.slice(end.length, raw.length - end.length).trim(),
      displayMode: end.length === 2,
    };
  };
  const inline: TokenizerExtension & RendererExtension = {
    name: "inlineKatex",
    level: "inline",
    start,
    tokenizer: inlineTokenizer,
    renderer: renderKatex(false),
  };
  const block: TokenizerExtension & RendererExtension = {
    name: "blockKatex",
    level: "block",
    tokenizer(src: string) {
      const match = BLOCK_MATH.exec(src);
      if (!match) return undefined;
      return { type: "blockKatex", raw: match[0], text: match[2].trim(), displayMode: match[1].length === 2 };
    },
    renderer: renderKatex(true),
  };
  return { extensions: [inline, block] };
}
