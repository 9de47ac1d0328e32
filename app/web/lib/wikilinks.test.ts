// The same texts fed to every place that finds wikilinks, each answer side by side. Two rules
// find them (lib/wikilinks.ts): the line rule serves the editor's marks, hiding and lint and the
// renderer; the link model (the link under the cursor) has its own. They part only on a body that
// holds "[", and the last test pins exactly that.

import { markdown } from "@codemirror/lang-markdown";
import { ensureSyntaxTree } from "@codemirror/language";
import { EditorSelection, EditorState } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { highlightSyntax, listMarkStyle } from "../editor/language/highlightSyntax";
import { markdownBaseLanguage } from "../editor/language/markdownBaseLanguage";
import { buildHidingDecorations } from "../editor/language/markupHiding";
import { buildStylingDecorations } from "../editor/language/markupStyling";
import { revealContext } from "../editor/language/reveal";
import { linkDiagnostics } from "../editor/linkLint";
import { wikilinkInText } from "../editor/markdownRendering/linkModel";
import { collectCodeRanges } from "../editor/markdownRendering/math";
import { renderMarkdownToHtml } from "../editor/markdownRendering/renderMarkdown";
import { bracketFreeWikilinksIn, embedsIn, wikilinkBodyAt, wikilinksIn } from "./wikilinks";

const language = markdown({ base: markdownBaseLanguage, extensions: [highlightSyntax, listMarkStyle], addKeymap: false });

/** The text on line 1, the cursor on an empty line 2 (so nothing is revealed). */
function stateOf(text: string): EditorState {
  const doc = `${text}\n`;
  const state = EditorState.create({ doc, selection: EditorSelection.single(doc.length), extensions: [language] });
  ensureSyntaxTree(state, state.doc.length, 20_000);
  return state;
}

/** The text each place treats as a link, "·" when it finds none. */
interface Answers {
  /** The editor's link marks (every link is missing here: no targets). */
  marks: string;
  /** What live preview shows of the line. */
  shown: string;
  /** The lint's "Unresolved wikilink" warnings. */
  lint: string;
  /** The link model: the target under each offset of the line, distinct. */
  linkModel: string;
  /** The renderer: the targets of its internal links. */
  renderer: string;
}

const none = (list: string[]) => (list.length === 0 ? "·" : list.map((item) => item || '""').join(" "));

function answers(text: string): Answers {
  const state = stateOf(text);
  const all = [{ from: 0, to: state.doc.length }];
  const marks: string[] = [];
  buildStylingDecorations({ state, ranges: all, reveal: revealContext(state, true), targets: [], documentRelPath: "a.md", measure: (t) => t.length * 8 }).between(
    0,
    state.doc.length,
    (from, to, value) => {
      if (/cm-wikilink/.test(value.spec.class ?? "")) marks.push(state.doc.sliceString(from, to));
    },
  );
  const hidden: [number, number][] = [];
  buildHidingDecorations({ state, ranges: all, reveal: revealContext(state, true), hideFrontmatter: false, measure: (t) => t.length * 8, rootFontSize: 16 }).between(
    0,
    text.length,
    (from, to, value) => {
      if (to > from && !value.spec.widget) hidden.push([from, to]);
    },
  );
  let shown = "";
  let at = 0;
  for (const [from, to] of hidden.sort((a, b) => a[0] - b[0])) {
    if (from < at) continue;
    shown += text.slice(at, from);
    at = to;
  }
  shown += text.slice(at);
  const lint = linkDiagnostics(state.doc, [], "a.md", collectCodeRanges(ensureSyntaxTree(state, state.doc.length, 20_000)!), null)
    .filter((d) => d.message.startsWith("Unresolved wikilink"))
    .map((d) => state.doc.sliceString(d.from, d.to));
  const linkModel = new Set<string>();
  for (let offset = 0; offset <= text.length; offset += 1) {
    const found = wikilinkInText(text, offset);
    if (found) linkModel.add(found.target);
  }
  const html = renderMarkdownToHtml({ markdown: text });
  const renderer = [...html.matchAll(/data-wikilink="([^"]*)"/g)].map((m) => decodeURIComponent(m[1]!.replace(/&amp;/g, "&")));
  return { marks: none(marks), shown, lint: none(lint), linkModel: none([...linkModel]), renderer: none(renderer) };
}

describe("every place that finds wikilinks, on the same texts", () => {
  // text | marks | shown in live preview | lint | link model | renderer
  const table: [string, string, string, string, string, string][] = [
    ["[[Note]]", "[[Note]]", "Note", "[[Note]]", "Note", "Note"],
    ["[[Note|the note]]", "[[Note|the note]]", "the note", "[[Note|the note]]", "Note", "Note"],
    ["[[Note#Part]]", "[[Note#Part]]", "Note#Part", "[[Note#Part]]", "Note#Part", "Note#Part"],
    ["[[Note\\|alias]]", "[[Note\\|alias]]", "alias", "[[Note\\|alias]]", "Note", "Note"],
    ["[[a]] and [[b]]", "[[a]] [[b]]", "a and b", "[[a]] [[b]]", "a b", "a b"],
    ["[[]]", "·", "[[]]", "·", "·", "·"],
    ["[[ ]]", "·", " ", "·", "·", '""'],
    ["[[a]b]]", "·", "[[ab]]", "·", "·", "·"],
    ["[[x]]]", "[[x]]", "x]", "[[x]]", "x", "x"],
    ["![[x]]", "[[x]]", "![[x]]", "[[x]]", "x", "·"],
    // in code an example, shown as written; the link model finds it, and its callers skip code
    ["`[[x]]`", "·", "[[x]]", "·", "x", "·"],
    // a body holding "[": the one place the rules part
    ["[[[x]]", "[[[x]]", "[x", "[[[x]]", "x", "[x"],
    ["[[a[b]]", "[[a[b]]", "ab", "[[a[b]]", "·", "a[b"],
  ];

  it.each(table)("%s", (text, marks, shown, lint, linkModel, renderer) => {
    expect(answers(text)).toEqual({ marks, shown, lint, linkModel, renderer });
  });

  it("the two rules part only where a body holds \"[\"", () => {
    const bodies = (found: Iterable<{ body: string }>) => [...found].map((link) => link.body).join(" ");
    const parting = table.map(([text]) => text).filter((text) => bodies(wikilinksIn(text)) !== bodies(bracketFreeWikilinksIn(text)));
    expect(parting).toEqual(["[[[x]]", "[[a[b]]"]);
  });
});

describe("the scanner", () => {
  it("finds embeds with the line rule's body and stops a body at a line break of either kind", () => {
    expect([...embedsIn("![[a]] [[b]] ![[c|300]] ![[]] ![[x\ny]] ![[x\ry]]")].map((e) => [e.from, e.to, e.body])).toEqual([
      [0, 6, "a"],
      [13, 23, "c|300"],
    ]);
    expect([...wikilinksIn("[[x\ry]] [[z]]")].map((e) => e.body)).toEqual(["z"]);
  });

  it.each([
    ["[[Note]] after", 0, "Note"],
    ["x [[Note]]", 2, "Note"],
    ["[[]]", 0, null],
    ["[[a\n]]", 0, null],
    ["[[a]b]]", 0, null],
    ["[Note]]", 0, null],
    ["[[open", 0, null],
  ])("the body at an offset of %j", (text, open, body) => {
    expect(wikilinkBodyAt(text, open)).toBe(body);
  });

  // The rules as patterns, for comparison: what they match is what the scanner must find.
  const PATTERNS: [string, (text: string) => Iterable<{ from: number; to: number; body: string }>, RegExp][] = [
    ["line rule", wikilinksIn, /\[\[([^\]\r\n]+)\]\]/g],
    ["link model's rule", bracketFreeWikilinksIn, /\[\[([^[\]]+)\]\]/g],
    ["embeds", embedsIn, /!\[\[([^\]\r\n]+)\]\]/g],
  ];

  it.each(PATTERNS)("%s: the scanner finds what the pattern matches, on 3,000 random texts of brackets, marks and line breaks", (_name, scan, pattern) => {
    let seed = 7;
    const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
    const alphabet = ["[", "[", "]", "]", "!", "a", "b", " ", "\n", "\r", "[[", "]]", "![["];
    for (let round = 0; round < 3000; round += 1) {
      const text = Array.from({ length: Math.floor(random() * 24) }, () => alphabet[Math.floor(random() * alphabet.length)]).join("");
      const expected = [...text.matchAll(pattern)].map((m) => [m.index, m.index + m[0].length, m[1]]);
      expect([...scan(text)].map((span) => [span.from, span.to, span.body]), JSON.stringify(text)).toEqual(expected);
    }
  });

  it.each(PATTERNS)("%s: a line of 100,000 openings that never close is read at once", (_name, scan) => {
    for (const opening of ["[[", "![["]) {
      const started = performance.now();
      expect([...scan(`${opening.repeat(100_000)}x`)]).toEqual([]);
      expect(performance.now() - started).toBeLessThan(500);
    }
  });
});
