import { Marked, type Token } from "marked";
import { describe, expect, it } from "vitest";
import { compiledRulesTokenizer } from "./compiledRules";
import { mathExtension } from "./mathSyntax";
import { wikilinkExtension } from "./wikilinkSyntax";

function parser(): Marked {
  const markdown = new Marked({ gfm: true, breaks: true });
  markdown.setOptions({ tokenizer: compiledRulesTokenizer() });
  markdown.use(mathExtension());
  markdown.use({ extensions: [wikilinkExtension(() => null)] });
  return markdown;
}

/** The inline token types of a one-paragraph note, nested ones in brackets. */
function shape(tokens: readonly Token[]): string {
  return tokens
    .map((token) => {
      const inner = "tokens" in token && token.tokens ? `[${shape(token.tokens)}]` : "";
      return token.type === "text" ? "t" : `${token.type}${inner}`;
    })
    .join(" ");
}

describe("inline extensions across nested inline text", () => {
  // Plain text stops before inline math at the start of the paragraph or after a blank, and math
  // is tried wherever another token ends; the paragraph is the whole text even after the parser
  // has read an emphasis, a link or a strike inside it. The same table passes on the hooks before
  // they kept paragraphs on a stack.
  it.each([
    ["$x$ a", "inlineKatex t"],
    ["a$x$ b", "t"],
    ["*a* $x$ b", "em[t] t inlineKatex t"],
    ["*a*$x$ b", "em[t] inlineKatex t"],
    ["**a *b* c** $x$ [[N]]", "strong[t em[t] t] t inlineKatex t orvexWikilink"],
    ["[*a* $x$](u) $y$ and ![[i.png]]", "link[em[t] t inlineKatex] t inlineKatex t orvexWikilink"],
    ["~~a $x$~~ $y$", "del[t inlineKatex] t inlineKatex"],
    ["| $x$ | *a* $y$ |\n|---|---|\n| [[N]] | b |", ""],
  ])("%j", (markdown, expected) => {
    const markdownParser = parser();
    const tokens = markdownParser.lexer(markdown);
    if (tokens[0].type === "table") {
      const table = tokens[0] as unknown as { header: { tokens: Token[] }[]; rows: { tokens: Token[] }[][] };
      expect(table.header.map((cell) => shape(cell.tokens))).toEqual(["inlineKatex", "em[t] t inlineKatex"]);
      expect(table.rows[0].map((cell) => shape(cell.tokens))).toEqual(["orvexWikilink", "t"]);
      return;
    }
    expect(shape((tokens[0] as { tokens?: Token[] }).tokens ?? [])).toBe(expected);
  });

  it("gives every parse its own paragraphs", () => {
    const markdownParser = parser();
    const first = markdownParser.parse("*a* $x$ b", { async: false });
    markdownParser.parse("c $y$ *d*", { async: false });
    expect(markdownParser.parse("*a* $x$ b", { async: false })).toBe(first);
    expect(markdownParser.parseInline("*a* $x$ b", { async: false })).toContain("orvex-math-pending");
  });
});
