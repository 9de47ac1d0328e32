import { Marked } from "marked";
import { describe, expect, it } from "vitest";
import { compiledRulesTokenizer } from "./compiledRules";
import { mathExtension } from "./mathSyntax";
import { renderMarkdownToHtml } from "./renderMarkdown";
import { spaceRunExtension } from "./spaceRuns";
import { wikilinkExtension } from "./wikilinkSyntax";

/** The renderer's engine as the renderer sets it up, with or without the space runs. */
function engine(runs: boolean): Marked {
  const parser = new Marked({ gfm: true, breaks: true });
  parser.setOptions({ tokenizer: compiledRulesTokenizer() });
  parser.use(mathExtension());
  parser.use({ extensions: runs ? [wikilinkExtension(() => null), spaceRunExtension] : [wikilinkExtension(() => null)] });
  return parser;
}

describe("runs of spaces in the renderer", () => {
  it("render as before, in text of every kind around them (a generated sample)", () => {
    const withRuns = engine(true);
    const without = engine(false);
    const pieces = ["   ", "    ", "  ", " ", "x", "*", "_", "**", "~~", "`", "$", "[[a]]", "[l](u)", "\\", "&amp;", "<b>", "\n", "\n\n", "- ", "| ", "#", "> ", "www.a.org"];
    // A small linear congruential generator: the same sample on every run.
    let seed = 7;
    const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
    for (let sample = 0; sample < 3000; sample += 1) {
      const text = Array.from({ length: 1 + Math.floor(next() * 14) }, () => pieces[Math.floor(next() * pieces.length)]).join("");
      expect(withRuns.parse(text), JSON.stringify(text)).toBe(without.parse(text));
    }
  });

  it("a line holding 100,000 spaces renders without holding the page", () => {
    const text = `para\nx${" ".repeat(100_000)}y\n\n| a | b |\n| --- | --- |\n| x${" ".repeat(100_000)}y | z |\n`;
    const started = performance.now();
    const html = renderMarkdownToHtml({ markdown: text });
    // Run by run this takes milliseconds; space by space it took several seconds.
    expect(performance.now() - started).toBeLessThan(1000);
    expect(html).toContain(`x${" ".repeat(100_000)}y`);
  });
});
