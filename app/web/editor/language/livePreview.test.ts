import { markdown } from "@codemirror/lang-markdown";
import { ensureSyntaxTree, foldable } from "@codemirror/language";
import { EditorSelection, EditorState, Text } from "@codemirror/state";
import type { DecorationSet } from "@codemirror/view";
import { describe, expect, it } from "vitest";
import { linkDiagnostics } from "../linkLint";
import { collectCodeRanges } from "../markdownRendering/math";
import { syntaxBudgetFor } from "./decorationRanges";
import { listIndentStyle } from "./fontMeasurer";
import { highlightSyntax, listMarkStyle } from "./highlightSyntax";
import { headingFoldService, markdownBaseLanguage } from "./markdownBaseLanguage";
import { buildHidingDecorations } from "./markupHiding";
import { buildStylingDecorations } from "./markupStyling";
import { blockRevealSignature, blockWidgetRanges, revealContext } from "./reveal";
import { TaskCheckboxWidget } from "./taskCheckboxWidget";

const language = markdown({ base: markdownBaseLanguage, extensions: [highlightSyntax, listMarkStyle], addKeymap: false });

/** A state from text where "‸" marks the cursor and "«…»" a selection. */
function stateOf(marked: string): EditorState {
  let doc = marked;
  let selection = EditorSelection.single(0);
  const caret = doc.indexOf("‸");
  if (caret >= 0) {
    doc = doc.slice(0, caret) + doc.slice(caret + 1);
    selection = EditorSelection.single(caret);
  }
  const open = doc.indexOf("«");
  if (open >= 0) {
    const close = doc.indexOf("»");
    doc = doc.slice(0, open) + doc.slice(open + 1, close) + doc.slice(close + 1);
    selection = EditorSelection.single(open, close - 1);
  }
  const state = EditorState.create({ doc, selection, extensions: [language, headingFoldService] });
  ensureSyntaxTree(state, state.doc.length, 20_000);
  return state;
}

/** The text as live preview shows it: hidden ranges dropped, checkboxes as ☐ and ☑. */
function shown(state: EditorState, set: DecorationSet): string {
  const doc = state.doc.toString();
  const pieces: [number, number, string][] = [];
  set.between(0, doc.length, (from, to, value) => {
    if (to <= from) return;
    const widget = value.spec.widget;
    pieces.push([from, to, widget instanceof TaskCheckboxWidget ? (widget.checked ? "☑" : "☐") : ""]);
  });
  let out = "";
  let at = 0;
  for (const [from, to, text] of pieces.sort((a, b) => a[0] - b[0])) {
    if (from < at) continue;
    out += doc.slice(at, from) + text;
    at = to;
  }
  return out + doc.slice(at);
}

function hiding(marked: string, { focus = true, hideFrontmatter = false } = {}) {
  const state = stateOf(marked);
  const set = buildHidingDecorations({
    state,
    ranges: [{ from: 0, to: state.doc.length }],
    reveal: revealContext(state, focus),
    hideFrontmatter,
    measure: (text) => text.length * 8,
    rootFontSize: 16,
  });
  return { state, set, text: shown(state, set) };
}

describe("markup hiding", () => {
  it.each([
    ["cursor inside strong", "a **b‸c** d", "a **bc** d"],
    ["cursor elsewhere", "‸a **bc** d", "a bc d"],
    ["heading away from the cursor", "# Title\n\n‸x", "Title\n\nx"],
    ["heading with the cursor", "# Ti‸tle", "# Title"],
    ["emphasis, strike, code, highlight", "*i* ~~s~~ `c` ==h==\n‸", "i s c h\n"],
    ["three equals are not a highlight", "===x===\n‸", "===x===\n"],
    ["a green highlight hides its emoji", "==\u{1F7E2}go==\n‸", "go\n"],
    ["wikilink shows its alias", "see [[Note|the note]] x\n‸", "see the note x\n"],
    ["wikilink with the cursor shows all", "see [[No‸te|the note]]", "see [[Note|the note]]"],
    ["embeds are left alone", "![[pic.png]] ![[Note]]\n‸", "![[pic.png]] ![[Note]]\n"],
    ["markdown link shows its label", "go [here](https://a.org) now\n‸", "go here now\n"],
    ["image link keeps all its characters", "![alt](pic.png)\n‸", "![alt](pic.png)\n"],
    ["image link with paired parentheses keeps all its characters", "![alt](pic%20(1).png)\n‸", "![alt](pic%20(1).png)\n"],
    ["quote mark and callout marker", "> [!tip]- Later\n> body\n\n‸", "Later\nbody\n\n"],
    ["task away from the cursor", "- [ ] a\n- [x] b\n‸", "☐a\n☑b\n"],
    ["task on the cursor line", "- [ ] ‸a", "- [ ] a"],
    ["overlapping selection keeps the markup it touches", "a «**b» c**", "a **b c"],
    ["a fenced code block shows tasks, wikilinks and links as written", "```\n- [ ] a\n[[N|x]] [l](d.md)\n```\n‸", "\n- [ ] a\n[[N|x]] [l](d.md)\n\n"],
    ["an indented code block shows a task as written", "para\n\n    - [x] a\n\n‸", "para\n\n    - [x] a\n\n"],
    ["a code span shows a wikilink and a link as written", "a `[[N|x]]` `[l](d.md)` b\n‸", "a [[N|x]] [l](d.md) b\n"],
    ["a task right after a code block, and one holding code, are checkboxes", "```\nc\n```\n- [ ] `x` [[N|y]]\n‸", "\nc\n\n☐x y\n"],
    ["frontmatter is never hidden by mark hiding", "---\ntitle: '*x*'\n---\n*y*\n‸", "---\ntitle: '*x*'\n---\ny\n"],
  ])("%s", (_name, input, expected) => {
    expect(hiding(input).text).toBe(expected);
  });

  it("reads a line of 60,000 \"![\" that never close at once, the cursor on it", () => {
    const started = performance.now();
    const line = "![".repeat(60_000);
    expect(hiding(`top\n\n![‸${line}\n`).text).toBe(`top\n\n![${line}\n`);
    // Finding the image links read the rest of the line from each "![".
    expect(performance.now() - started).toBeLessThan(1500);
  });

  it("hides everything once the editor loses focus", () => {
    expect(hiding("a **b‸c** [[N|x]]", { focus: false }).text).toBe("a bc x");
  });

  it("hides frontmatter lines only when both fences exist", () => {
    const lineClasses = (marked: string) => {
      const { state, set } = hiding(marked, { hideFrontmatter: true });
      const hidden: number[] = [];
      set.between(0, state.doc.length, (from, _to, value) => {
        if (value.spec.class === "cm-frontmatter-hidden") hidden.push(state.doc.lineAt(from).number);
      });
      return hidden;
    };
    expect(lineClasses("---\na: 1\n---\nbody‸")).toEqual([1, 2, 3]);
    expect(lineClasses("---\na: 1\nbody‸")).toEqual([]);
  });

  it("sizes the checkbox from the measured prefix", () => {
    const { set, state } = hiding("  - [x] done\n‸");
    let widget: TaskCheckboxWidget | null = null;
    set.between(0, state.doc.length, (_from, _to, value) => {
      if (value.spec.widget instanceof TaskCheckboxWidget) widget = value.spec.widget;
    });
    // Prefix "  - [x] " is 8 characters of 8 px; before "[" 4; "[x] " 4 characters; box and rem 16 px.
    expect(widget).toMatchObject({ checked: true, containerWidth: 64 + 0.35 * 16, checkboxOffset: 32 - (32 - 16) / 2 });
  });
});

function styling(marked: string, targets = [{ documentId: null, name: "Note", relPath: "Note.md" }]) {
  const state = stateOf(marked);
  const set = buildStylingDecorations({
    state,
    ranges: [{ from: 0, to: state.doc.length }],
    reveal: revealContext(state, true),
    targets,
    documentRelPath: "a.md",
    measure: (text) => text.length * 7.5,
  });
  const lines: Record<number, string> = {};
  const marks: string[] = [];
  set.between(0, state.doc.length, (from, to, value) => {
    if (value.spec.class && to === from) lines[state.doc.lineAt(from).number] = `${value.spec.class} ${value.spec.attributes?.style ?? ""}`.trim();
    else if (value.spec.class) marks.push(`${value.spec.class}:${state.doc.sliceString(from, to)}`);
  });
  return { lines, marks };
}

describe("markup styling", () => {
  it("marks wikilinks by existence in callouts but not in plain quotes", () => {
    expect(styling("> [[Note]] [[Gone]]\n\n‸").marks).toEqual([]);
    const callout = styling("> [!info] T\n> [[Note]] [[Gone]]\n\n‸");
    expect(callout.marks).toEqual(["cm-wikilink-existing:[[Note]]", "cm-wikilink-missing:[[Gone]]"]);
    expect(callout.lines[1]).toBe("cm-callout-line cm-callout-info cm-callout-start");
    expect(callout.lines[2]).toBe("cm-callout-line cm-callout-info cm-callout-body cm-callout-end");
  });

  it("styles lists, checked tasks, code, fences, highlights and links", () => {
    const { lines, marks } = styling("- [x] done\n1. item https://a.org.\n\n```js\nx\n```\n\n==\u{1F534}red== `c`\n‸");
    expect(lines[1]).toBe("cm-list-line cm-task-checked-line --cm-list-indent: 45px");
    expect(lines[2]).toBe("cm-list-line --cm-list-indent: 22.5px");
    expect(lines[4]).toBe("cm-fenced-code-line cm-fenced-code-start cm-fenced-code-language-line");
    expect(lines[6]).toBe("cm-fenced-code-line cm-fenced-code-end");
    expect(marks).toEqual(expect.arrayContaining(["cm-external-link:https://a.org", "cm-highlight cm-highlight-red:red", "cm-inline-code:`c`"]));
  });

  it("reads \\| in a table cell as the alias separator, and marks no wikilink inside code", () => {
    const { marks } = styling("| a |\n|---|\n| [[Note\\|shown]] |\n\n`[[Gone]]` [[Gone]]\n\n    [[Gone]]\n\n```\n[[Gone]]\n```\n‸");
    expect(marks.filter((mark) => mark.startsWith("cm-wikilink"))).toEqual([
      "cm-wikilink-existing:[[Note\\|shown]]",
      "cm-wikilink-missing:[[Gone]]",
    ]);
    expect(hiding("| [[Note\\|shown]] |\n\n‸").text).toBe("| shown |\n\n");
  });

  it("marks frontmatter lines and fences", () => {
    const { lines, marks } = styling("---\na: 1\n---\nbody‸");
    expect([lines[1], lines[2], lines[3], lines[4]]).toEqual(["cm-frontmatter-line", "cm-frontmatter-line", "cm-frontmatter-line", undefined]);
    expect(marks).toEqual(["cm-frontmatter-fence:---", "cm-frontmatter-fence:---"]);
  });

  it("writes list indents with three decimals at most", () => {
    expect(listIndentStyle(12)).toBe("--cm-list-indent: 12px");
    expect(listIndentStyle(12.5)).toBe("--cm-list-indent: 12.5px");
    expect(listIndentStyle(1 / 3)).toBe("--cm-list-indent: 0.333px");
    expect(listIndentStyle(-4)).toBe("--cm-list-indent: 0px");
  });
});

describe("language", () => {
  const nodeNames = (doc: string) => {
    const state = stateOf(doc);
    const names: string[] = [];
    ensureSyntaxTree(state, doc.length, 20_000)!.iterate({ enter: (node) => void names.push(node.name) });
    return names;
  };

  it.each([
    ["==x==", "Highlight", true],
    ["===x===", "Highlight", false],
    ["a==b==c", "Highlight", true],
    ["== x==", "Highlight", false],
    ["~x~", "Subscript", true],
    ["^x^", "Superscript", true],
    [":smile:", "Emoji", false],
    ["| a |\n|---|", "Table", true],
    ["- [ ] t", "Task", true],
  ])("%j has %s: %s", (doc, name, present) => {
    expect(nodeNames(doc).includes(name)).toBe(present);
  });

  it("folds a heading to the next heading of its level, keeping deeper ones inside", () => {
    const state = stateOf("## A\ntext\n### A.1\nmore\n## B\nend");
    const line = state.doc.line(1);
    expect(foldable(state, line.from, line.to)).toEqual({ from: line.to, to: state.doc.line(4).to });
  });

  it("shrinks the parse budget as documents grow", () => {
    expect([10_000, 20_001, 60_001, 200_000].map(syntaxBudgetFor)).toEqual([100, 70, 50, 32]);
  });

  it("keeps HTML blocks and rules as widgets unless the cursor is in them", () => {
    const state = stateOf("text\n\n---\n\n<div>\nx\n</div>\n‸");
    const all = { from: 0, to: state.doc.length };
    expect(blockWidgetRanges(state, [all], true, 0).map((block) => block.name)).toEqual(["HorizontalRule", "HTMLBlock"]);
    const inside = state.update({ selection: { anchor: 14 } }).state;
    expect(blockWidgetRanges(inside, [all], true, 0).map((block) => block.name)).toEqual(["HorizontalRule"]);
    expect(blockRevealSignature(inside, true, 0)).toBe("6:9\u001e");
  });
});

describe("link lint", () => {
  const targets = [{ documentId: null, name: "Note", relPath: "Note.md" }];
  it("reports frontmatter errors, unresolved wikilinks and table rows", () => {
    const doc = Text.of(["---", "a: [", "---", "[[Note]] [[Gone|x]] ![[Lost.png]] [[#Head]] [[ ]]", "| a | b |", "|---|", "| 1 |"]);
    const diagnostics = linkDiagnostics(doc, targets, "n.md").map((d) => `${d.severity} ${d.from}-${d.to} ${d.message}`);
    expect(diagnostics[0]).toMatch(/^error 0-12 /);
    expect(diagnostics.slice(1)).toEqual([
      "warning 22-32 Unresolved wikilink: Gone",
      "warning 34-46 Unresolved wikilink: Lost.png",
      "error 73-78 Table divider has 1 column(s), expected 2.",
      "warning 79-84 Table row has 1 column(s), expected 2.",
    ]);
    const code = stateOf("| [[Note\\|n]] | [[Gone\\|g]] |\n\n`[[Gone]]`\n\n```\n[[Gone]]\n```\n\n    [[Gone]]\n");
    const ranges = collectCodeRanges(ensureSyntaxTree(code, code.doc.length, 20_000)!);
    expect(linkDiagnostics(code.doc, targets, "n.md", ranges).map((d) => d.message)).toEqual(["Unresolved wikilink: Gone"]);
    expect(linkDiagnostics(Text.of(["---", "a: 1"]), targets, null)).toEqual([
      { from: 0, to: 3, severity: "error", message: "Frontmatter starts with --- but missing closing --- fence." },
    ]);
  });

  it("lints only the lines in the given ranges (a very large note lints what is in view)", () => {
    const doc = Text.of(["[[One]]", "[[Two]]", "[[Three]]", "| a | b |", "|---|"]);
    const messages = linkDiagnostics(doc, targets, null, [], [{ from: 8, to: 10 }]).map((d) => d.message);
    expect(messages).toEqual(["Unresolved wikilink: Two"]);
  });
});
