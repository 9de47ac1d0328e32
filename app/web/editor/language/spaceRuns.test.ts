import { type MarkdownParser } from "@lezer/markdown";
import { commonmarkLanguage } from "@codemirror/lang-markdown";
import { describe, expect, it } from "vitest";
import { SpaceRuns } from "./spaceRuns";

const stock = commonmarkLanguage.parser as MarkdownParser;
const withRuns = stock.configure([SpaceRuns]);
const spanned = (tree: ReturnType<MarkdownParser["parse"]>) => {
  const found: string[] = [];
  tree.iterate({ enter: (node) => void found.push(`${node.name}:${node.from}-${node.to}`) });
  return found;
};

describe("runs of spaces", () => {
  it.each([
    ["two spaces before a line break", "one  \ntwo"],
    ["many spaces before a line break", "one      \ntwo"],
    ["one space before a line break", "one \ntwo"],
    ["a backslash break", "one\\\ntwo"],
    ["spaces inside a line", "a   b    *c*  `d`   [e](f)  "],
    ["spaces before emphasis and links", "x  **b**  \n  ![i](j)   <k>   &amp;  \\*"],
    ["a list item and a quote", "- item  \n  more\n>  quote   \n> next"],
    ["a heading and a table row", "#  Title   \n\n| a  |  b |\n| --- | --- |\n|  1   |   2 |"],
  ])("%s read as before", (_name, text) => {
    expect(spanned(withRuns.parse(text))).toEqual(spanned(stock.parse(text)));
  });

  it("a line holding 100,000 spaces parses without holding the page", () => {
    const text = `para\nx${" ".repeat(100_000)}y\n- [${" ".repeat(100_000)}\n`;
    const started = performance.now();
    const tree = withRuns.parse(text);
    // Read run by run this is a few milliseconds; from every space it took tens of seconds.
    expect(performance.now() - started).toBeLessThan(1000);
    expect(tree.length).toBe(text.length);
  });
});
