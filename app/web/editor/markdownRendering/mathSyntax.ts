// Math in rendered markdown: the KaTeX extension of the markdown parser, with its inline rule
// ("$x$", "$$x$$" followed by white space, punctuation or the end) found in linear time. The
// extension's own inline rule is a lazy regular expression tried at every "$" (and its `start`
// rescans the rest of the paragraph), which takes minutes on a long line full of "$".

import type { MarkedExtension, Token, TokenizerExtension, TokenizerStartFunction } from "marked";
import markedKatex from "marked-katex-extension";
import { firstAtOrAfter, indexesOf, inlinePositionFor, lastInlinePosition, positionsOf, type InlinePosition } from "./inlineScan";
import { closingPositions, KATEX_OPTIONS } from "./math";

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
  const extension = markedKatex({ nonStandard: false, ...KATEX_OPTIONS });
  const inline = extension.extensions?.find((candidate) => candidate.name === "inlineKatex") as
    | TokenizerExtension
    | undefined;
  if (!inline) throw new Error("marked-katex-extension no longer provides its inline rule; update mathSyntax.ts");

  const start: TokenizerStartFunction = (src) => {
    const position = lastInlinePosition(src);
    if (!position) {
      const index = src.indexOf("$");
      return index < 0 ? undefined : index;
    }
    const next = firstAtOrAfter(spacedOpeners(position), position.at);
    return next === undefined ? undefined : next - position.at;
  };
  inline.start = start;
  inline.tokenizer = (src: string, tokens: Token[]) => {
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
  return extension;
}
