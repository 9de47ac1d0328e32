import { markdown } from "@codemirror/lang-markdown";
import { codeFolding, ensureSyntaxTree, foldable, foldCode, foldedRanges, unfoldCode } from "@codemirror/language";
import { EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { describe, expect, it } from "vitest";
import { markdownBaseLanguage } from "./markdownBaseLanguage";

const rows = (count: number, prefix = "") => Array.from({ length: count }, (_, i) => `${prefix}| ${i} | v${i} |`).join("\n");
const table = (count: number, prefix = "") => `${prefix}| n | v |\n${prefix}| --- | --- |\n${rows(count, prefix)}`;

function parsed(doc: string): EditorState {
  const state = EditorState.create({ doc, extensions: [markdown({ base: markdownBaseLanguage }), codeFolding()] });
  expect(ensureSyntaxTree(state, doc.length, 10_000)).not.toBeNull();
  // The parse finished above lands in the state with its next transaction.
  return state.update({}).state;
}

/** The folds offered on the table's lines, by line number. */
function foldsOf(state: EditorState, firstLine: number, lastLine: number) {
  const folds: [number, { from: number; to: number }][] = [];
  for (let n = firstLine; n <= lastLine; n += 1) {
    const line = state.doc.line(n);
    const range = foldable(state, line.from, line.to);
    if (range) folds.push([n, range]);
  }
  return folds;
}

describe("folding tables", () => {
  it.each([
    ["a short table", 3, ""],
    ["a 1,000-row table", 1000, ""],
    ["a 450-row table in a quote", 450, "> "],
  ])("%s folds whole from its header line, and nowhere else", (_name, count, prefix) => {
    const text = table(count, prefix);
    const state = parsed(`intro\n\n${text}\n\nafter`);
    const header = state.doc.line(3);
    const tableEnd = state.doc.toString().indexOf("\n\nafter");
    expect(foldsOf(state, 3, 3 + count + 1)).toEqual([[3, { from: header.to, to: tableEnd }]]);
  });

  it("folds and unfolds a 1,000-row table as one from the keyboard's fold commands", () => {
    const doc = `intro\n\n${table(1000)}\n\nafter`;
    const view = new EditorView({ state: parsed(doc), parent: document.body });
    try {
      view.dispatch({ selection: { anchor: view.state.doc.line(3).from } });
      expect(foldCode(view)).toBe(true);
      const folded: { from: number; to: number }[] = [];
      foldedRanges(view.state).between(0, doc.length, (from, to) => void folded.push({ from, to }));
      expect(folded).toEqual([{ from: view.state.doc.line(3).to, to: doc.indexOf("\n\nafter") }]);
      expect(view.contentDOM.querySelectorAll(".cm-foldPlaceholder")).toHaveLength(1);
      expect(unfoldCode(view)).toBe(true);
      expect(foldedRanges(view.state).size).toBe(0);
      expect(view.contentDOM.querySelector(".cm-foldPlaceholder")).toBeNull();
      expect(view.state.doc.toString()).toBe(doc);
    } finally {
      view.destroy();
    }
  });
});
