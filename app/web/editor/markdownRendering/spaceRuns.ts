// Runs of spaces for the renderer, taken in one step: with line breaks on, the engine's text rule
// tried every space of a run against the rest of it, so a line holding 40,000 spaces took about a
// second to render. A run is cut out of the text around it and kept as text, less its last space,
// which the engine still reads as before (it decides what a following "*" or "_" may open). A run
// that ends its line is left to the engine: there it is a line break.

import type { TokenizerAndRendererExtension, Tokens } from "marked";

/** Shorter runs cost nothing: only runs of this length or more are taken out. */
const SHORTEST_RUN = 3;

export const spaceRunExtension: TokenizerAndRendererExtension = {
  name: "spaceRun",
  level: "inline",
  start(src: string) {
    const at = src.indexOf(" ".repeat(SHORTEST_RUN));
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
