import { markdown } from "@codemirror/lang-markdown";
import { ensureSyntaxTree, syntaxTree } from "@codemirror/language";
import { EditorSelection, EditorState, type TransactionSpec } from "@codemirror/state";
import type { DecorationSet } from "@codemirror/view";
import { describe, expect, it } from "vitest";
import type { Range } from "./decorationRanges";
import { highlightSyntax, listMarkStyle } from "./highlightSyntax";
import { updateDecorations } from "./incrementalDecorations";
import { markdownBaseLanguage } from "./markdownBaseLanguage";
import { buildHidingDecorations } from "./markupHiding";
import { buildStylingDecorations } from "./markupStyling";
import { revealContext } from "./reveal";

const language = markdown({ base: markdownBaseLanguage, extensions: [highlightSyntax, listMarkStyle], addKeymap: false });

const NOTE = [
  "---",
  "title: x",
  "---",
  "# Heading **bold**",
  "",
  "Paragraph with *emph* and `code` and [[Note]] and [link](http://a.b) https://x.y",
  "continued *across",
  "lines* here and [[Gone|shown]].",
  "",
  "- item",
  "- [ ] task",
  "- [x] done",
  "",
  "> [!note] Callout",
  "> body [[Gone]]",
  "> - [ ] in callout",
  "",
  "> plain quote",
  "> more",
  "",
  "```js",
  "const a = 1;",
  "```",
  "",
  "==highlight== text ~~gone~~",
  "",
  "| a | b |",
  "|---|---|",
  "| 1 | 2 |",
  "",
  "Last paragraph ![img](x.png) end.",
  "- [ ] last task",
].join("\n");

const at = (text: string, offset = 0) => {
  const index = NOTE.indexOf(text);
  if (index < 0) throw new Error(`no ${text}`);
  return index + offset;
};

type Builder = "hiding" | "styling";

function build(kind: Builder, state: EditorState, ranges: readonly Range[]): DecorationSet {
  const reveal = revealContext(state, true);
  const measure = (text: string) => text.length * 8;
  const input = { state, ranges, reveal, measure };
  return kind === "hiding"
    ? buildHidingDecorations({ ...input, hideFrontmatter: true, rootFontSize: 16 })
    : buildStylingDecorations({ ...input, targets: [{ documentId: null, name: "Note", relPath: "Note.md" }], documentRelPath: null });
}

/** Every decoration with what it draws, order-free. */
function drawn(set: DecorationSet, length: number): string[] {
  const out: string[] = [];
  set.between(0, length, (from, to, value) => {
    const { widget, ...spec } = value.spec;
    out.push(`${from}-${to} ${JSON.stringify(spec)} ${widget ? `${widget.constructor.name}${JSON.stringify(widget)}` : ""}`);
  });
  return out.sort();
}

/** The state with its whole tree (a loaded machine can stop the parse of a transaction early). */
function parsed(state: EditorState): EditorState {
  ensureSyntaxTree(state, state.doc.length, 20_000);
  return state.update({}).state;
}

const WHOLE = (state: EditorState) => [{ from: 0, to: state.doc.length }];
/** Lines 6 to 22 as the visible part. */
const WINDOW = (state: EditorState) => [{ from: state.doc.line(6).from, to: state.doc.line(22).to }];

interface Case {
  name: string;
  cursor: number;
  edit: (state: EditorState) => TransactionSpec;
  /** Whether only part of the lines is rebuilt (false: the edit must fall back to a whole build). */
  partial: boolean;
}

const type = (pos: number, text: string) => () => ({ changes: { from: pos, insert: text }, selection: { anchor: pos + text.length } });
const remove = (from: number, to: number) => () => ({ changes: { from, to }, selection: { anchor: from } });
const move = (anchor: number, head = anchor) => () => ({ selection: EditorSelection.single(anchor, head) });

const CASES: Case[] = [
  { name: "a letter in a paragraph", cursor: at("Paragraph", 9), edit: type(at("Paragraph", 9), "x"), partial: true },
  { name: "a star closing emphasis across lines", cursor: at("lines*"), edit: type(at("lines*"), "*"), partial: true },
  { name: "a star removed from cross-line emphasis", cursor: at("lines* "), edit: remove(at("lines*", 5), at("lines*", 6)), partial: true },
  { name: "an opening fence that takes in the rest", cursor: at("\n\n==highlight", 1), edit: type(at("\n\n==highlight", 1), "```"), partial: true },
  { name: "the closing fence deleted", cursor: at("1;\n```", 3), edit: remove(at("1;\n```", 3), at("1;\n```", 6)), partial: true },
  { name: "a quote marker joining two quotes", cursor: at("\n\n> plain", 1), edit: type(at("\n\n> plain", 1), "> x"), partial: true },
  { name: "a callout turned into a plain quote", cursor: at("[!note]"), edit: remove(at("[!note]"), at("[!note]", 8)), partial: true },
  { name: "a heading mark before a paragraph line", cursor: at("continued"), edit: type(at("continued"), "# "), partial: true },
  { name: "a line break in a paragraph", cursor: at("with *emph*", 4), edit: type(at("with *emph*", 4), "\n"), partial: true },
  { name: "a wikilink typed", cursor: at("text ~~"), edit: type(at("text ~~"), "[[Note]] "), partial: true },
  { name: "two paragraphs joined", cursor: at("\n\n- item", 1), edit: remove(at("\n\n- item"), at("\n\n- item", 1)), partial: true },
  { name: "a setext underline", cursor: at("\n\n- item", 1), edit: type(at("\n\n- item", 1), "===\n"), partial: true },
  { name: "a list marker before a paragraph", cursor: at("Last paragraph"), edit: type(at("Last paragraph"), "- "), partial: true },
  { name: "a table delimiter under a line", cursor: at("Last paragraph"), edit: type(at("Last paragraph"), "| x |\n|---|\n"), partial: true },
  { name: "a task checked", cursor: at("- [ ] task", 3), edit: () => ({ changes: { from: at("- [ ] task", 3), to: at("- [ ] task", 4), insert: "x" } }), partial: true },
  { name: "text above tasks", cursor: at("- item", 2), edit: type(at("- item", 2), "longer "), partial: true },
  { name: "a selection over several blocks replaced", cursor: at("- [x] done"), edit: () => ({ changes: { from: at("- [x] done"), to: at("> more"), insert: "" } }), partial: true },
  { name: "the cursor moved into the heading", cursor: at("Last"), edit: move(at("Heading", 2)), partial: true },
  { name: "the cursor moved out of code into a link", cursor: at("const a", 2), edit: move(at("[link]", 2)), partial: true },
  { name: "a selection made over emphasis", cursor: at("Paragraph"), edit: move(at("*emph*"), at("*emph*", 6)), partial: true },
  { name: "the frontmatter edited", cursor: at("title", 2), edit: type(at("title", 2), "x"), partial: false },
  { name: "the frontmatter's closing fence removed", cursor: at("---\n#"), edit: remove(at("---\n#") - 1, at("---\n#", 3)), partial: false },
];

describe("live preview decorations after an edit", () => {
  const SETUPS = [
    { view: "whole note", cursorAtEnd: false },
    { view: "lines 6-22", cursorAtEnd: false },
    // The edit made away from the cursor (in the heading, as after a command): no reveal range covers it.
    { view: "whole note", cursorAtEnd: true },
  ];
  it.each(
    CASES.flatMap((c) => SETUPS.flatMap((setup) => (["hiding", "styling"] as Builder[]).map((kind) => ({ ...c, ...setup, kind })))),
  )("$name ($kind, $view, cursor at the end $cursorAtEnd) equal a build from scratch", ({ cursor, edit, partial, kind, view, cursorAtEnd }) => {
    const before = parsed(EditorState.create({ doc: NOTE, selection: { anchor: cursorAtEnd ? at("# Heading", 3) : cursor }, extensions: [language] }));
    const spec = edit(before);
    const tr = before.update(cursorAtEnd && "changes" in spec ? { changes: spec.changes } : spec);
    const after = parsed(tr.state);
    const ranges = view === "whole note" ? WHOLE : WINDOW;
    const previous = build(kind, before, ranges(before));
    const next = updateDecorations({
      before,
      after,
      changes: tr.changes,
      previous,
      previousRanges: ranges(before),
      ranges: ranges(after),
      build: (some) => build(kind, after, some),
    });
    const scratch = build(kind, after, ranges(after));
    // A window whose lines moved is built again whole, as the view's new visible ranges would be.
    if (view === "lines 6-22" && next === null) return;
    expect(next === null).toBe(!partial);
    expect(drawn(next ?? scratch, after.doc.length)).toEqual(drawn(scratch, after.doc.length));
  });

  it.each([
    ["stops before the note's end", false, "first"],
    ["grows further with the edit", true, "first"],
    ["stops before the edited line", false, "last"],
  ])("a syntax tree that %s gives the same decorations as a build from scratch", (_label, grows, where) => {
    const body = NOTE.slice(NOTE.indexOf("# Heading"));
    const doc = Array.from({ length: 14 }, () => body).join("\n\n");
    const edited = (where === "first" ? doc.indexOf("*emph*") : doc.lastIndexOf("- [ ] task")) + 1;
    const before = EditorState.create({ doc, selection: { anchor: edited }, extensions: [language] });
    expect(syntaxTree(before).length).toBeLessThan(doc.length);
    // The parse of the state before goes on (as the editor's does between keys), seen only after the edit.
    if (grows) ensureSyntaxTree(before, syntaxTree(before).length + 1500, 5000);
    const tr = before.update({ changes: { from: edited, insert: "*x" }, selection: { anchor: edited + 2 } });
    if (grows) expect(syntaxTree(tr.state).length).toBeGreaterThan(syntaxTree(before).length);
    for (const kind of ["hiding", "styling"] as Builder[]) {
      const next = updateDecorations({
        before,
        after: tr.state,
        changes: tr.changes,
        previous: build(kind, before, WHOLE(before)),
        previousRanges: WHOLE(before),
        ranges: WHOLE(tr.state),
        build: (some) => build(kind, tr.state, some),
      });
      expect(next).not.toBeNull();
      expect(drawn(next!, tr.state.doc.length)).toEqual(drawn(build(kind, tr.state, WHOLE(tr.state)), tr.state.doc.length));
    }
  });

  it("rebuilds only the edited block: an edit far from other blocks leaves their decorations as they were", () => {
    const before = parsed(EditorState.create({ doc: NOTE, selection: { anchor: at("- item", 2) }, extensions: [language] }));
    const tr = before.update(type(at("- item", 2), "x")());
    const after = parsed(tr.state);
    let rebuilt: Range[] = [];
    updateDecorations({
      before,
      after,
      changes: tr.changes,
      previous: build("styling", before, WHOLE(before)),
      previousRanges: WHOLE(before),
      ranges: WHOLE(after),
      build: (some) => {
        rebuilt = some;
        return build("styling", after, some);
      },
    });
    const list = { from: after.doc.line(10).from, to: after.doc.line(12).to };
    expect(rebuilt).toEqual([list]);
  });
});

describe("live preview decorations after an edit of many places at once", () => {
  // A replace-all in a long note: finding the lines to rebuild must not cost more than building the
  // visible lines again (the editor froze for seconds on 16,000 matches).
  const words = ["alpha", "fish", "beta", "gamma"];
  const lines = Array.from({ length: 12_000 }, (_, i) => `${words[i % 4]} fish **bold** [[Note]] line ${i}${i % 8 === 7 ? "\n" : ""}`);
  const doc = ["# Long", "", ...lines].join("\n");

  it("a replace of every match stays quick and draws what a build from scratch draws", () => {
    const before = parsed(EditorState.create({ doc, extensions: [language] }));
    const changes = [];
    for (let at = doc.indexOf("fish"); at >= 0; at = doc.indexOf("fish", at + 4)) changes.push({ from: at, to: at + 4, insert: "trout" });
    const tr = before.update({ changes });
    const after = parsed(tr.state);
    for (const kind of ["hiding", "styling"] as Builder[]) {
      const previous = build(kind, before, WINDOW(before));
      const started = performance.now();
      const next = updateDecorations({
        before,
        after,
        changes: tr.changes,
        previous,
        previousRanges: WINDOW(before),
        ranges: WINDOW(after),
        build: (some) => build(kind, after, some),
      });
      const scratch = build(kind, after, WINDOW(after));
      // Well under the seconds the freeze took, with room for a loaded machine.
      expect(performance.now() - started).toBeLessThan(1000);
      expect(drawn(next ?? scratch, after.doc.length)).toEqual(drawn(scratch, after.doc.length));
    }
  });
});
