import fs from "node:fs";
import path from "node:path";
import { Lexer, Marked } from "marked";
import { describe, expect, it } from "vitest";
import { benchNote } from "../../test/benchNote.mjs";
import {
  PARSER_LINK_LABEL,
  PARSER_REFERENCE_NAME,
  blockSkipWithoutLookbehind,
  compiledRules,
  compiledRulesTokenizer,
  lazyLinesRule,
  referenceLinkSearch,
  textRuleWithoutLookbehind,
  unrollRepeatedGroups,
} from "./compiledRules";
import { mathExtension } from "./mathSyntax";
import { wikilinkExtension } from "./wikilinkSyntax";

// commonmark-spec ships the examples of the CommonMark specification ("→" stands for a tab).
import commonmark from "commonmark-spec";

const repoRoot = path.resolve(__dirname, "../../../..");

function parsers(): { plain: Marked; compiled: Marked } {
  const make = (compiled: boolean) => {
    const parser = new Marked({ gfm: true, breaks: true });
    if (compiled) parser.setOptions({ tokenizer: compiledRulesTokenizer() });
    parser.use(mathExtension());
    parser.use({ extensions: [wikilinkExtension(() => null)] });
    return parser;
  };
  return { plain: make(false), compiled: make(true) };
}

const GFM_CASES = [
  "| a | b |\n|:--|--:|\n| 1 | 2 |\n| 3 |",
  "| a |\n| - |\n| `x \\| y` |\n\ntext after",
  "a | b\n--|--\nc | d\n> quote",
  "- [ ] open\n- [x] done\n  - [X] nested\n\n1. [ ] ordered",
  "~~strike~~ ~single~ ~~~three~~~",
  "www.example.com, https://example.org/a_(b)?c=d. and a@b.co or mailto:x@y.z xmpp:x@y.z/res",
  "xhttp://nolink here, (www.paren.org) _www.under.org_ *www.star.org* ~www.tilde.org~ 1www.x.org",
  "``http://a.b`` and `code`http://c.d and ~~http://e.f~~",
  "Setext\n===\n\nAnother\n---\n\n***\n- - -\n_ _ _\n\n* * *\n",
  "> quote\ncontinued\n> ---\n\n>> nested\n\n<div>\n\n*md*\n\n</div>\n\n<!-- comment -->\n",
  "[ref]\n\n[ref]: https://example.org \"Title\"\n\n[other][ref] and ![img][ref] and [missing]",
  "line one\nline two  \nline three\\\nline four",
  "Text with [[Note]] and ![[image.png|200]] and $x^2$ and $$\ny\n$$",
  "- a\n\n  para\n\n      code\n- b\n  ---\n* c\n+ d\n\n10) ten\n11) eleven",
  "<table><tr><td>*x*</td></tr></table>\n\n<details><summary>s</summary>\n\n**body**\n\n</details>",
  "***bold italic*** **_mixed_** __*more*__ a*b*c a_b_c *a **b** c*",
  "\\*escaped\\* \\[x\\] &amp; &#35; &#x41; &copy;",
  "Title\n----\ntext\n\n    indented code\n\n```\nfenced\n```\n\n~~~ js\ntilde\n~~~",
];

// Long link labels and reference names, which the engine's compiled code used to give up on.
const LONG_LABEL_CASES = (() => {
  const words = "a label that runs on for well over forty characters, then some more words".repeat(4);
  return [
    `[${words}](https://example.org/a "title") and ![${words}](img.png)`,
    `[${words} with \\] an escape, [nested [twice] brackets] and \`code ] span\`](x)`,
    `[${words}]\n\n[${words}]: https://example.org/ref\n`,
    `[${words}][${words} ref]\n\n[${words} ref]: <https://example.org/b> 'T'\n`,
    `[${words}\nacross a line][]\n\n[${words}\nacross a line]: /c\n`,
    `[${words} unclosed ( \\ and \`\`](nowhere`,
    `[${words}][missing] and [${words}] with no definition and [ref]\n\n[ref]: /r`,
  ];
})();

function noteFiles(folder: string): string[] {
  return fs
    .readdirSync(folder, { recursive: true, encoding: "utf8" })
    .filter((name) => name.endsWith(".md"))
    .map((name) => fs.readFileSync(path.join(folder, name), "utf8"));
}

/** Deterministic random inputs: `count` strings of 1 to `maxPieces` pieces. */
function* randomInputs(seed: number, pieces: readonly string[], maxPieces: number, count: number, prefix = () => ""): Generator<string> {
  let state = seed;
  const next = (n: number) => {
    state = (state * 1103515245 + 12345) & 0x7fffffff;
    return (state >>> 12) % n;
  };
  for (let run = 0; run < count; run += 1) {
    let input = next(2) ? prefix() : "";
    for (let length = 1 + next(maxPieces); length > 0; length -= 1) input += pieces[next(pieces.length)];
    yield input;
  }
}

describe("compiled parser rules", () => {
  it.each([
    ["(?:-[\\t ]*){3,}", "(?:-[\\t ]*)(?:-[\\t ]*)(?:-[\\t ]*)(?:-[\\t ]*)*"],
    ["(?:\\n[ \\t]*)+\\n", "(?:\\n[ \\t]*)(?:\\n[ \\t]*)*\\n"],
    ["(?:a|b)+?c", "(?:a|b)(?:a|b)*?c"],
    ["(a)+(?:b(c))+", "(a)+(?:b(c))+"],
    ["[(?:x)+]", "[(?:x)+]"],
    ["\\(?:x)+", "\\(?:x)+"],
    ["(?:x){0,}(?:y){2}", "(?:x){0,}(?:y){2}"],
    ["((?:x){2,})", "((?:x)(?:x)(?:x)*)"],
  ])("unrolls %s", (source, expected) => {
    expect(unrollRepeatedGroups(source)).toBe(expected);
  });

  it("keeps every rule's matches: text and block skip against the originals on random inputs", () => {
    const rules = new Lexer({ gfm: true, breaks: true }).tokenizer.rules as unknown as { inline: Record<string, RegExp> };
    const text = rules.inline.text;
    const blockSkip = rules.inline.blockSkip;
    const textCompiled = textRuleWithoutLookbehind(text);
    const blockSkipCompiled = blockSkipWithoutLookbehind(blockSkip);
    expect(textCompiled).not.toBeNull();
    expect(blockSkipCompiled).not.toBeNull();
    expect(textCompiled!.source).not.toContain("(?<");
    expect(blockSkipCompiled!.source).not.toContain("(?<!");
    const pieces = ["h", "t", "p", "s", ":", "/", "w", ".", "`", "~", "*", "_", "(", " ", "\n", "@", "a", "1", "f", "<", "[", "]", ")", "\\", "http://", "www.", "mailto:", "a@b.c", "``", "[a](b)", "<a>"];
    const scan = (rule: RegExp, input: string) => {
      const found: string[] = [];
      rule.lastIndex = 0;
      for (let match = rule.exec(input); match; match = rule.exec(input)) found.push(`${match.index}:${match[0]}:${rule.lastIndex}`);
      return found.join("|");
    };
    for (const input of randomInputs(7, pieces, 16, 30_000)) {
      expect(textCompiled!.exec(input)?.[0], input).toBe(text.exec(input)?.[0]);
      expect(scan(blockSkipCompiled!, input), input).toBe(scan(blockSkip, input));
    }
  }, 120_000);

  it("walks setext headings line by line with the original's matches and groups", () => {
    const rules = new Lexer({ gfm: true, breaks: true }).tokenizer.rules as unknown as { block: Record<string, RegExp> };
    const pieces = ["text", "a b", "\n", "\n", "===", "---", "- ", "> ", "# ", "```", "    ", "\t", "|", "| - |", "\r", "<div>", " ", "1. ", "***", "\u2028", "=", "-"];
    for (const name of ["lheading", "lheadingAfterDef"]) {
      const original = rules.block[name];
      const walked = lazyLinesRule(original);
      expect(walked, name).not.toBeNull();
      for (const input of randomInputs(11, pieces, 12, 20_000)) {
        const expected = original.exec(input);
        const actual = walked!.exec(input);
        expect(actual && [...actual], JSON.stringify(input)).toEqual(expected && [...expected]);
      }
    }
  }, 120_000);

  it("scans link destinations with the original rule's matches", () => {
    const rules = new Lexer({ gfm: true, breaks: true }).tokenizer.rules as never;
    const original = (rules as { inline: Record<string, RegExp> }).inline.link;
    const link = compiledRules(rules).inline.link as RegExp & { parts?: RegExp[] };
    expect(link.parts?.[1]?.constructor.name).toBe("DestinationPart");
    const pieces = ["[", "]", "(", ")", "a", "b c", "\\", "\\(", "<", ">", "\n", " ", "\t", "\u0001", "\"t\"", "'", "https://x.y/", "é", "[l](", "](", "`", "![i]("];
    for (const input of randomInputs(5, pieces, 14, 40_000, () => "[a](")) {
      const expected = original.exec(input);
      const actual = link.exec(input);
      expect(actual && [...actual], JSON.stringify(input)).toEqual(expected && [...expected]);
    }
  }, 120_000);

  it("matches link labels and reference names as the parser's own rules do", () => {
    const rules = new Lexer({ gfm: true, breaks: true }).tokenizer.rules as never as { inline: Record<string, RegExp>; block: Record<string, RegExp> };
    const made = compiledRules(rules as never) as unknown as { inline: Record<string, RegExp>; block: Record<string, RegExp> };
    const pieces = ["a", "b c", "a b", "\\", "\\]", "\\[", "`", "``", "`]`", "\n", "\n\n", " ", "\t", "[x]", "[[y]]", "[x\\]]", "[", "]", "(", ")", "<", "\"t\"", "é"];
    // Each rule with its opening and the endings that complete it, so that most inputs are near misses or matches.
    const cases: [string, RegExp, RegExp, string, string[]][] = [
      ["link", rules.inline.link, made.inline.link, "[", ["](x)", "](<a b> 't')", "]( y"]],
      ["reflink", rules.inline.reflink, made.inline.reflink, "![", ["][r]", "][a\\]b]", "][\n]"]],
      ["nolink", rules.inline.nolink, made.inline.nolink, "[", ["]", "][]", "]["]],
      ["def", rules.block.def, made.block.def, " [", ["]: /u", "]: <x> \"t\"", "]:"]],
    ];
    for (const [name, original, linear, opening, endings] of cases) {
      // The link rule runs in parts; its label is in the first.
      const runs = (linear as RegExp & { parts?: RegExp[] }).parts?.[0] ?? linear;
      expect(runs.source, name).not.toContain(PARSER_LINK_LABEL);
      expect(runs.source, name).not.toContain(PARSER_REFERENCE_NAME);
      expect(original.source.includes(PARSER_LINK_LABEL) || original.source.includes(PARSER_REFERENCE_NAME), name).toBe(true);
      let matches = 0;
      let run = 0;
      for (const middle of randomInputs(13, pieces, 12, 20_000)) {
        const input = opening + middle + endings[run++ % endings.length];
        const expected = original.exec(input);
        const actual = linear.exec(input);
        if (expected) matches += 1;
        expect(actual && [...actual], `${name} ${JSON.stringify(input)}`).toEqual(expected && [...expected]);
      }
      expect(matches, name).toBeGreaterThan(1000);
    }
  }, 120_000);

  it("finds reference links as the parser's own search does, in a scan, a replace and matchAll", () => {
    const rules = new Lexer({ gfm: true, breaks: true }).tokenizer.rules as unknown as { inline: Record<string, RegExp> };
    const original = rules.inline.reflinkSearch;
    const scanner = referenceLinkSearch(original);
    expect(scanner).not.toBeNull();
    expect(compiledRules(rules as never).inline.reflinkSearch).toBeInstanceOf(scanner!.constructor);
    const pieces = ["[", "]", "![", "][", "[]", "(", "a", "b c", " ", "\n", "\\", "\\]", "\\[", "`", "``", "```", "`a`", "``]", "[x]", "[[y]]", "[x\\]]", "!", "\t", "\u00a0", "\u2003", "[ ]", "][]", "](", "é"];
    const scan = (rule: RegExp, input: string) => {
      const found: string[] = [];
      rule.lastIndex = 0;
      for (let match = rule.exec(input); match; match = rule.exec(input)) found.push(JSON.stringify([match.index, ...match, rule.lastIndex]));
      return found;
    };
    let matches = 0;
    for (const input of randomInputs(17, pieces, 18, 40_000, () => "[")) {
      const expected = scan(original, input);
      matches += expected.length;
      expect(scan(scanner!, input), JSON.stringify(input)).toEqual(expected);
      // The parser replaces with a function and iterates with matchAll (which copies the pattern).
      const mark = (whole: string) => `<${whole.length}>`;
      expect(input.replace(scanner!, mark), JSON.stringify(input)).toBe(input.replace(original, mark));
      expect([...input.matchAll(scanner!)].map((m) => `${m.index}:${m[0]}`)).toEqual([...input.matchAll(original)].map((m) => `${m.index}:${m[0]}`));
    }
    expect(matches).toBeGreaterThan(10_000);
    // A long label or name still stops at 999 steps, as the pattern's bounds do.
    for (const input of [`[${"a`b`".repeat(999)}][n]`, `[${"a`b`".repeat(1000)}][n]`, `[l][${"x".repeat(999)}]`, `[l][${"x".repeat(1000)}]`, `[${"\\]".repeat(1000)}]`]) {
      expect(scan(scanner!, input)).toEqual(scan(original, input));
    }
  }, 120_000);

  it("renders the CommonMark examples, GFM cases, sample notes and generated notes exactly as before", () => {
    const { plain, compiled } = parsers();
    const inputs: string[] = [
      ...commonmark.tests.map((example) => example.markdown.replace(/→/g, "\t")),
      ...GFM_CASES,
      ...LONG_LABEL_CASES,
      ...noteFiles(path.join(repoRoot, "samples/notes")),
      ...noteFiles(path.join(repoRoot, "docs")),
      benchNote(200_000),
    ];
    let differences = 0;
    for (const input of inputs) {
      const expected = plain.parse(input, { async: false });
      const actual = compiled.parse(input, { async: false });
      if (actual !== expected) differences += 1;
      expect(actual, input.slice(0, 200)).toBe(expected);
    }
    expect(differences).toBe(0);
    expect(inputs.length).toBeGreaterThan(650);
  }, 120_000);

  it("leaves no rule with a lookbehind or a simple repeated group with a minimum", () => {
    const rules = compiledRules(new Lexer({ gfm: true, breaks: true }).tokenizer.rules as never);
    const offending: string[] = [];
    for (const [setName, set] of Object.entries(rules)) {
      for (const [name, value] of Object.entries(set)) {
        const made = typeof value === "function" ? [1, 2, 3, 4].map((indent) => (value as (n: number) => unknown)(indent)) : [value];
        for (const rule of made) {
          if (!(rule instanceof RegExp) || Object.getPrototypeOf(rule) !== RegExp.prototype) continue;
          if (/\(\?<[=!]|\(\?:[^()]*\)(?:\+|\{[1-9]\d*,\})/.test(rule.source)) offending.push(`${setName}.${name}`);
        }
      }
    }
    expect(offending).toEqual([]);
  });
});
