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

  it("looks for a run on the rest of the current line only", () => {
    const { start } = spaceRunExtension as { start: (src: string) => number | undefined };
    const cases: [string, number | undefined][] = [
      ["ab   c", 2],
      ["   ", 0],
      ["ab  c  d", undefined],
      ["ab\ncd   e", undefined],
      [`a${"x".repeat(50_000)}\n   `, undefined],
    ];
    for (const [src, at] of cases) expect(start(src), JSON.stringify(src.slice(0, 20))).toBe(at);
  });

  it("a paragraph of 10,000 lines renders without holding the page", () => {
    const text = Array.from({ length: 10_000 }, (_, i) => `line ${i} with **bold** and *it* and [[link]] and \`code\``).join("\n") + "\n";
    const started = performance.now();
    engine(true).parse(text);
    // Line by line this takes a few hundred milliseconds; looking through the rest of the
    // paragraph for each piece of text took over ten seconds.
    expect(performance.now() - started).toBeLessThan(5000);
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
