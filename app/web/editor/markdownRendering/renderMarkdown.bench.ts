// The renderer on a 1 MB note beside marked alone on the same text (jsdom: the sanitiser's DOM
// work is far slower here than in the web view; tests/bench/editor.mjs measures in the program).

import { Marked } from "marked";
import { bench, describe } from "vitest";
import { benchNote } from "../../test/benchNote.mjs";
import { renderMarkdownToHtml } from "./renderMarkdown";

const note = benchNote(1_000_000);
const plain = new Marked({ gfm: true, breaks: true });
const options = { iterations: 3, warmupIterations: 1, time: 0, warmupTime: 0 };

describe(`a ${(note.length / 1e6).toFixed(2)} MB note`, () => {
  bench("marked alone", () => {
    plain.parse(note);
  }, options);
  bench("renderMarkdownToHtml", () => {
    renderMarkdownToHtml({ markdown: note });
  }, options);
});
