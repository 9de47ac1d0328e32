// Runs of spaces for the renderer, taken in one step: with line breaks on, the engine's text rule
// tried every space of a run against the rest of it, so a line holding 40,000 spaces took about a
// second to render. A run is cut out of the text around it and kept as text, less its last space,
// which the engine still reads as before (it decides what a following "*" or "_" may open). A run
// that ends its line is left to the engine: there it is a line break.

import type { TokenizerAndRendererExtension, Tokens } from "marked";

/** Shorter runs cost nothing: only runs of this length or more are taken out. */
const SHORTEST_RUN = 3;
const RUN = " ".repeat(SHORTEST_RUN);

export const spaceRunExtension: TokenizerAndRendererExtension = {
  name: "spaceRun",
  level: "inline",
  // Only the rest of the line is looked at: the engine's text never runs past a line's end, so a
  // run further on cannot change where it stops. Looking through the whole rest of a long
  // paragraph for each piece of text made a paragraph of 10,000 lines take seconds.
  start(src: string) {
    const lineEnd = src.indexOf("\n");
    const at = (lineEnd < 0 ? src : src.slice(0, lineEnd)).indexOf(RUN);
    return at < 0 ? undefined : at;
  },
  tokenizer(src: string): Tokens.Text | undefined {
    let end = 0;
    while (src.charCodeAt(end) === 32) end += 1;
    if (end < SHORTEST_RUN || end >= src.length || src.charCodeAt(end) === 10 || src.charCodeAt(end) === 13) return undefined;
    const raw = src.slice(0, end - 1);
    return { type: "text", raw, text: raw };
  },
};
