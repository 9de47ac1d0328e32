// Math in rendered markdown: the rules of marked-katex-extension, with its inline rule
// ("$x$", "$$x$$" followed by white space, punctuation or the end) found in linear time. The
// extension's own inline rule is a lazy regular expression tried at every "$" (and its `start`
// rescans the rest of the paragraph), which takes minutes on a long line full of "$".

import type { MarkedExtension, RendererExtension, Token, Tokens, TokenizerExtension, TokenizerStartFunction, TokenizerThis } from "marked";
import { firstAtOrAfter, indexesOf, inlineTextFor, lastInlineText, offsetIn, positionsOf, type InlineText } from "./inlineScan";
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

const newlinesOf = (full: string): number[] => indexesOf(full, "\n");
const closersOf1 = (full: string): number[] => closingPositions(full, 1);
const closersOf2 = (full: string): number[] => closingPositions(full, 2);

/** Where an inline math token starting at `at` ends (exclusive), or null. */
function mathEndAt(text: InlineText, at: number): { length: 1 | 2; close: number } | null {
  const full = text.full;
  if (full.charCodeAt(at) !== 0x24) return null;
  const length: 1 | 2 = full.charCodeAt(at + 1) === 0x24 ? 2 : 1;
  if (full.charCodeAt(at + length) === 0x24) return null;
  const contentStart = at + length;
  const closers = length === 1 ? positionsOf(text, "math-close-1", closersOf1) : positionsOf(text, "math-close-2", closersOf2);
  const close = firstAtOrAfter(closers, contentStart + 1);
  if (close === undefined) return null;
  const newline = firstAtOrAfter(positionsOf(text, "newline", newlinesOf), contentStart);
  if (newline !== undefined && newline < close) return null;
  return { length, close };
}

/** Sorted positions where inline math opens after a blank (or at the paragraph start). */
const spacedOpenersOf = (full: string, text: InlineText): number[] =>
  indexesOf(full, "$").filter((at) => (at === 0 || full.charCodeAt(at - 1) === 0x20) && mathEndAt(text, at) !== null);

export function mathExtension(): MarkedExtension {
  const start: TokenizerStartFunction = (src) => {
    const text = lastInlineText(src);
    if (!text) {
      const index = src.indexOf("$");
      return index < 0 ? undefined : index;
    }
    const at = offsetIn(text, src);
    const next = firstAtOrAfter(positionsOf(text, "math-open-spaced", spacedOpenersOf), at);
    return next === undefined ? undefined : next - at;
  };
  const inlineTokenizer: TokenizerExtension["tokenizer"] = function (this: TokenizerThis | undefined, src: string, tokens: Token[]) {
    const text = inlineTextFor(this?.lexer, tokens, src);
    if (src.charCodeAt(0) !== 0x24) return undefined;
    const at = offsetIn(text, src);
    const end = mathEndAt(text, at);
    if (!end) return undefined;
    const raw = text.full.slice(at, end.close + end.length);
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
      // Tried at every block: the rule starts with "$".
      if (src.charCodeAt(0) !== 0x24) return undefined;
      const match = BLOCK_MATH.exec(src);
      if (!match) return undefined;
      return { type: "blockKatex", raw: match[0], text: match[2].trim(), displayMode: match[1].length === 2 };
    },
    renderer: renderKatex(true),
  };
  return { extensions: [inline, block] };
}
