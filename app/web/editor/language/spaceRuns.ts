// Runs of spaces for the editor's parser, read once: the stock hard-break reader looks from every
// space of a run to its end for a line break, so a line holding 40,000 spaces took seconds to
// parse. A run that reaches the end of its line (two spaces or more) is the hard break, as before;
// any other run is plain text.

import type { MarkdownConfig } from "@lezer/markdown";

export const SpaceRuns: MarkdownConfig = {
  parseInline: [
    {
      name: "SpaceRun",
      before: "HardBreak",
      parse(cx, next, start) {
        if (next !== 32) return -1;
        let end = start + 1;
        while (cx.char(end) === 32) end += 1;
        if (cx.char(end) === 10 && end >= start + 2) return cx.addElement(cx.elt("HardBreak", start, end + 1));
        return end > start + 1 ? end : -1;
      },
    },
  ],
};

