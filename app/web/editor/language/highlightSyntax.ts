// "==text==" highlights as inline markdown syntax, and the colour a leading circle emoji gives them.

import type { MarkdownConfig } from "@lezer/markdown";
import { styleTags, tags } from "@lezer/highlight";

/** ASCII punctuation, U+00A1 and U+2010 to U+2027. */
const PUNCTUATION = /[!-/:-@[-`{-~\u00a1\u2010-\u2027]/;
const EQUALS = 61;

const HighlightDelimiter = { resolve: "Highlight", mark: "HighlightMark" };

export const highlightSyntax: MarkdownConfig = {
  defineNodes: [
    { name: "Highlight", style: tags.special(tags.content) },
    { name: "HighlightMark", style: tags.processingInstruction },
  ],
  parseInline: [
    {
      name: "Highlight",
      parse(cx, next, pos) {
        // Exactly two "=": a third on either side makes no highlight ("===x===").
        if (next !== EQUALS || cx.char(pos + 1) !== EQUALS || cx.char(pos + 2) === EQUALS || cx.char(pos - 1) === EQUALS) return -1;
        const before = cx.slice(pos - 1, pos);
        const after = cx.slice(pos + 2, pos + 3);
        const blankBefore = /^\s?$/.test(before);
        const blankAfter = /^\s?$/.test(after);
        const punctBefore = PUNCTUATION.test(before);
        const punctAfter = PUNCTUATION.test(after);
        return cx.addDelimiter(
          HighlightDelimiter,
          pos,
          pos + 2,
          !blankAfter && (!punctAfter || blankBefore || punctBefore),
          !blankBefore && (!punctBefore || blankAfter || punctAfter),
        );
      },
      after: "Emphasis",
    },
  ],
};

/** List marks carry the list tag. */
export const listMarkStyle: MarkdownConfig = {
  props: [styleTags({ ListMark: tags.list })],
};

export type HighlightColor = "red" | "orange" | "yellow" | "green" | "blue" | "purple" | "brown" | "pink";

const EMOJI_COLORS: [string, HighlightColor][] = [
  ["\u{1F534}", "red"],
  ["\u{1F7E0}", "orange"],
  ["\u{1F7E1}", "yellow"],
  ["\u{1F7E2}", "green"],
  ["\u{1F535}", "blue"],
  ["\u{1F7E3}", "purple"],
  ["\u{1F7E4}", "brown"],
  ["\u{1FA77}", "pink"],
];

/** The colour of highlighted text and the length of the emoji that chose it (0: none, yellow). */
export function highlightColorOf(inner: string): { color: HighlightColor; emojiLength: number } {
  for (const [emoji, color] of EMOJI_COLORS) {
    if (inner.startsWith(emoji)) return { color, emojiLength: emoji.length };
  }
  return { color: "yellow", emojiLength: 0 };
}
