import { undo } from "@codemirror/commands";
import { openSearchPanel, SearchQuery, setSearchQuery } from "@codemirror/search";
import { EditorSelection, type SelectionRange } from "@codemirror/state";
import { type EditorView, runScopeHandlers } from "@codemirror/view";
import { act, render } from "@testing-library/react";
import { createRef } from "react";
import { describe, expect, it, vi } from "vitest";
import { flushLiveTables } from "./liveTables/liveTables";
import {
  CodeMirrorMarkdownEditor,
  type CodeMirrorMarkdownEditorHandle,
  type CodeMirrorMarkdownEditorProps,
  differingPart,
  type EditorEdit,
} from "./CodeMirrorMarkdownEditor";

function mount(overrides: Partial<CodeMirrorMarkdownEditorProps> = {}) {
  // Each edit's text is read at once, as a host that reports every edit does.
  const reports = vi.fn<(text: string, documentKey: string) => void>();
  const onChange = (edit: EditorEdit) => reports(edit.text(), edit.documentKey);
  const handle = createRef<CodeMirrorMarkdownEditorHandle>();
  const props: CodeMirrorMarkdownEditorProps = {
    documentKey: "/notes/a.md",
    markdown: "hello",
    fontSize: 16,
    livePreview: true,
    fullWidth: false,
    showLineNumbers: false,
    gutter: false,
    linkTargets: [],
    onChange,
    ...overrides,
  };
  const result = render(<CodeMirrorMarkdownEditor ref={handle} {...props} />);
  const rerender = (next: Partial<CodeMirrorMarkdownEditorProps>) => {
    Object.assign(props, next);
    result.rerender(<CodeMirrorMarkdownEditor ref={handle} {...props} />);
  };
  const view = () => handle.current!.view as EditorView;
  const type = (text: string, at = view().state.doc.length) =>
    act(() => view().dispatch({ changes: { from: at, insert: text }, selection: { anchor: at + text.length }, userEvent: "input.type" }));
  return { onChange: reports, handle, view, rerender, type, result };
}

function key(view: EditorView, key: string, init: KeyboardEventInit = {}) {
  return runScopeHandlers(view, new KeyboardEvent("keydown", { key, ...init }), "editor");
}

describe("text in and out", () => {
  it("reports each edit once and takes an outside text without reporting it or making it undoable", () => {
    const editor = mount();
    editor.type("!");
    expect(editor.onChange.mock.calls).toEqual([["hello!", "/notes/a.md"]]);

    editor.rerender({ markdown: "hello!" });
    editor.rerender({ markdown: "reloaded" });
    expect(editor.view().state.doc.toString()).toBe("reloaded");
    expect(editor.onChange).toHaveBeenCalledTimes(1);
    act(() => {
      undo(editor.view());
    });
    expect(editor.view().state.doc.toString()).toBe("reloaded");
  });

  it("ignores a late echo of its own report, so newer keystrokes survive", () => {
    const editor = mount({ markdown: "" });
    editor.type("a");
    editor.type("b");
    expect(editor.onChange.mock.calls.map(([text]) => text)).toEqual(["a", "ab"]);
    editor.rerender({ markdown: "a" });
    expect(editor.view().state.doc.toString()).toBe("ab");
    editor.rerender({ markdown: "ab" });
    expect(editor.view().state.doc.toString()).toBe("ab");
    // A real outside change still lands, and so does a later return to an earlier text.
    editor.rerender({ markdown: "from disk" });
    expect(editor.view().state.doc.toString()).toBe("from disk");
    editor.rerender({ markdown: "a" });
    expect(editor.view().state.doc.toString()).toBe("a");
    expect(editor.onChange).toHaveBeenCalledTimes(2);
  });

  it("builds an edit's text only when asked, and says where it starts and whether it changed anything", () => {
    const edits: EditorEdit[] = [];
    const editor = mount({ onChange: (edit) => edits.push(edit) });
    editor.type("!", 2);
    act(() => editor.view().dispatch({ changes: { from: 1, to: 3, insert: "e!" } }));
    act(() => editor.view().dispatch({ changes: { from: 0, to: 1, insert: "H" } }));
    expect(edits.map(({ from, changed }) => [from, changed])).toEqual([
      [2, true],
      [1, false],
      [0, true],
    ]);
    expect(edits[0]!.text()).toBe("he!llo");
    expect(edits[2]!.text()).toBe("He!llo");
    // A text it built comes back without replacing the document.
    const state = editor.view().state;
    editor.rerender({ markdown: edits[2]!.text() });
    expect(editor.view().state).toBe(state);
  });

  it("does nothing for a text equal to its own", () => {
    const editor = mount();
    const state = editor.view().state;
    editor.rerender({ markdown: "hello" });
    expect(editor.view().state).toBe(state);
  });

  it("keeps its view and history across setting changes and builds a new one per document", () => {
    const editor = mount();
    const dom = editor.view().dom;
    editor.type(" world");
    editor.rerender({ markdown: "hello world", showLineNumbers: true, fontSize: 20, livePreview: false, gutter: true, fullWidth: true, readOnly: true });
    expect(editor.view().dom).toBe(dom);
    expect(editor.view().state.readOnly).toBe(true);
    expect(editor.view().dom.querySelector(".cm-lineNumbers")).not.toBeNull();
    editor.rerender({ readOnly: false });
    act(() => {
      undo(editor.view());
    });
    expect(editor.view().state.doc.toString()).toBe("hello");

    const onViewReady = vi.fn();
    editor.rerender({ documentKey: "/notes/b.md", markdown: "other", onViewReady });
    expect(editor.view().dom).not.toBe(dom);
    expect(editor.view().state.doc.toString()).toBe("other");
    expect(onViewReady).toHaveBeenCalledTimes(1);
    expect(editor.view().dom.classList.contains("cm-text-font-sf")).toBe(true);
  });

  // "^" marks the cursor before the outside text arrives and where it is afterwards.
  it.each([
    ["a line added at the end", "one\ntw^o\nthree", "one\ntw^o\nthree\nfour"],
    ["a line taken out above the cursor", "zero\none\nt^wo", "one\nt^wo"],
    ["a word changed before the cursor in its line", "one two thr^ee", "one 2 thr^ee"],
  ])("an outside text with %s keeps the cursor on its text", (_, before, after) => {
    const editor = mount({ markdown: before.replace("^", "") });
    act(() => editor.view().dispatch({ selection: { anchor: before.indexOf("^") } }));
    editor.rerender({ markdown: after.replace("^", "") });
    const view = editor.view();
    const doc = view.state.doc.toString();
    expect(`${doc.slice(0, view.state.selection.main.head)}^${doc.slice(view.state.selection.main.head)}`).toBe(after);
    expect(editor.onChange).not.toHaveBeenCalled();
  });

  it.each([
    ["abc", "abc", { from: 3, to: 3, insert: "" }],
    ["one two", "one 2", { from: 4, to: 7, insert: "2" }],
    ["aXa", "aa", { from: 1, to: 2, insert: "" }],
    ["", "new", { from: 0, to: 0, insert: "new" }],
    // A character of two code units is replaced whole, never half of it.
    ["a 😀 b", "a 😁 b", { from: 2, to: 4, insert: "😁" }],
    ["😀a", "😀b", { from: 2, to: 3, insert: "b" }],
  ])("the part of %j that differs from %j", (before, after, part) => {
    expect(differingPart(before, after)).toEqual(part);
    expect(before.slice(0, part.from) + part.insert + before.slice(part.to)).toBe(after);
  });

  it("an outside text with CRLF line breaks replaces the text whole, one line per break", () => {
    const editor = mount({ markdown: "one\ntwo" });
    editor.rerender({ markdown: "one\r\ntwo\r\nthree" });
    expect(editor.view().state.doc.toJSON()).toEqual(["one", "two", "three"]);
  });

  const table = "| a | b |\n| --- | --- |\n| 1 | 2 |";
  it.each([
    ["changes text around the table", `intro changed on disk\n\n${table}\n\nend, and more`, "intro changed on disk\n\n| a     | b   |\n| ----- | --- |\n| typed | 2   |\n\nend, and more"],
    ["changes text before and after the table at once", `intro on disk\n\n${table}\n\nend on disk`, "intro on disk\n\n| a     | b   |\n| ----- | --- |\n| typed | 2   |\n\nend on disk"],
    ["adds a row to the table", `intro\n\n${table}\n| 3 | 4 |\n\nend`, "intro\n\n| a     | b   |\n| ----- | --- |\n| typed | 2   |\n| 3     | 4   |\n\nend"],
    ["changes the cell's neighbour", `intro\n\n${table.replace("| 2 |", "| two |")}\n\nend`, "intro\n\n| a     | b   |\n| ----- | --- |\n| typed | two |\n\nend"],
    [
      "adds another table above it and a row to it",
      `intro\n\n| x | y |\n| --- | --- |\n| 9 | 9 |\n\n${table}\n| 3 | 4 |\n\nend`,
      "intro\n\n| x | y |\n| --- | --- |\n| 9 | 9 |\n\n| a     | b   |\n| ----- | --- |\n| typed | 2   |\n| 3     | 4   |\n\nend",
    ],
  ])("an outside text that %s keeps a table cell being typed in: its typing lands in the new text", (_, outside, expected) => {
    const editor = mount({ markdown: `intro\n\n${table}\n\nend` });
    // The cell in row 1, column 0 of the table headed "a".
    const cell = () =>
      Array.from(editor.view().contentDOM.querySelectorAll<HTMLElement>(".cm-live-table-wrap"))
        .find((wrap) => wrap.querySelector<HTMLElement>(".cm-live-table-cell-content")?.dataset.rawValue === "a")!
        .querySelector<HTMLElement>('.cm-live-table-cell-content[data-table-row="1"][data-table-col="0"]')!;
    act(() => {
      cell().focus();
      cell().dispatchEvent(new FocusEvent("focusin", { bubbles: true }));
      cell().textContent = "typed";
      cell().dispatchEvent(new Event("input", { bubbles: true }));
    });
    editor.rerender({ markdown: outside });
    expect(document.activeElement).toBe(cell());
    expect(cell().textContent).toBe("typed");
    act(() => flushLiveTables(editor.view()));
    expect(editor.view().state.doc.toString()).toBe(expected);
  });
});

describe("lists", () => {
  // "^" marks the cursor before and after one Enter; a table row's Enter still adds a row.
  it.each([
    ["- item^", "- item\n- ^"],
    ["- [ ] task^", "- [ ] task\n- [ ] ^"],
    ["1. one^", "1. one\n2. ^"],
    ["> quote^", "> quote\n> ^"],
    ["- a\n- b\n- ^", "- a\n- b\n^"],
    ["- a\n- b\n- [ ] ^", "- a\n- b\n^"],
    ["plain^", "plain\n^"],
    ["| a | b |\n|---|---|\n| 1 | 2^ |", "| a   | b   |\n| --- | --- |\n| 1   | 2   |\n|     | ^    |"],
  ])("Enter in %j gives %j", (before, after) => {
    const editor = mount({ markdown: before.replace("^", "") });
    const view = editor.view();
    act(() => view.dispatch({ selection: { anchor: before.indexOf("^") } }));
    act(() => {
      expect(key(view, "Enter")).toBe(true);
    });
    const head = view.state.selection.main.head;
    const doc = view.state.doc.toString();
    expect(`${doc.slice(0, head)}^${doc.slice(head)}`).toBe(after);
  });
});

describe("tables and handle", () => {
  const table = "| a | b |\n|---|---|\n| 1 | 2 |";

  it("moves through cells with Tab and indents with Tab outside a table", () => {
    const editor = mount({ markdown: `${table}\n\nplain` });
    const view = editor.view();
    act(() => view.dispatch({ selection: { anchor: 2 } }));
    act(() => {
      expect(key(view, "Tab")).toBe(true);
    });
    expect(view.state.doc.line(1).text).toBe("| a | b |");
    expect(view.state.selection.main.head).toBe(6);
    act(() => view.dispatch({ selection: { anchor: view.state.doc.line(3).to - 2 } }));
    act(() => {
      expect(key(view, "Tab")).toBe(true);
    });
    expect(view.state.doc.toString()).toBe("| a   | b   |\n| --- | --- |\n| 1   | 2   |\n|     |     |\n\nplain");
    const plain = view.state.doc.length;
    act(() => view.dispatch({ selection: { anchor: plain } }));
    act(() => {
      key(view, "Tab");
    });
    expect(view.state.doc.lineAt(view.state.doc.length).text).toBe("    plain");
  });

  it("answers false from table keys and handle members when read-only or away from a table", () => {
    const editor = mount({ markdown: table, readOnly: true });
    const view = editor.view();
    act(() => view.dispatch({ selection: { anchor: 2 } }));
    expect(editor.handle.current!.addTableRowBelow()).toBe(false);
    expect(editor.handle.current!.insertTextAtSelection("x")).toBe(false);
    editor.rerender({ readOnly: false });
    let done = false;
    act(() => {
      done = editor.handle.current!.addTableRowBelow();
    });
    expect(done).toBe(true);
    expect(view.state.doc.lines).toBe(4);
    act(() => view.dispatch({ changes: { from: view.state.doc.length, insert: "\n\nno table" }, selection: { anchor: view.state.doc.length + 10 } }));
    expect(editor.handle.current!.sortTableByColumnAsc()).toBe(false);
  });

  it("jumps to headings and block ids", () => {
    const editor = mount({ markdown: "---\ntitle: x\n---\n# Intro\ntext ^abc-1  \n## Next Part ##\n" });
    const handle = editor.handle.current!;
    act(() => {
      expect(handle.scrollToHeading("  next part ")).toBe(true);
    });
    expect(editor.view().state.selection.main.head).toBe(editor.view().state.doc.line(6).from);
    act(() => {
      expect(handle.scrollToBlockId("abc-1")).toBe(true);
    });
    expect(editor.view().state.doc.sliceString(editor.view().state.selection.main.head, editor.view().state.selection.main.head + 1)).toBe("^");
    expect(handle.scrollToHeading("title: x")).toBe(false);
    expect(handle.scrollToHeading(" ")).toBe(false);
    expect(handle.scrollToBlockId("nope")).toBe(false);
  });

  it("inserts text at the selection and reports it", () => {
    const editor = mount({ markdown: "a|b" });
    act(() => editor.view().dispatch({ selection: { anchor: 1, head: 2 } }));
    act(() => {
      expect(editor.handle.current!.insertTextAtSelection("![[./assets/x.png]]")).toBe(true);
    });
    expect(editor.view().state.doc.toString()).toBe("a![[./assets/x.png]]b");
    expect(editor.view().state.selection.main.head).toBe(20);
    expect(editor.onChange).toHaveBeenLastCalledWith("a![[./assets/x.png]]b", "/notes/a.md");
  });
});

describe("selections", () => {
  it("holds one range per match after the find panel's \"all\", and typed text replaces each", () => {
    const editor = mount({ markdown: "fish and fish, fishy" });
    const view = editor.view();
    act(() => {
      openSearchPanel(view);
      view.dispatch({ effects: setSearchQuery.of(new SearchQuery({ search: "fish" })) });
    });
    const all = view.dom.querySelector<HTMLButtonElement>('.orvex-cm-search-panel button[name="select"]');
    act(() => all?.click());
    expect(view.state.selection.ranges.map((range) => [range.from, range.to])).toEqual([
      [0, 4],
      [9, 13],
      [15, 19],
    ]);
    act(() => view.dispatch(view.state.replaceSelection("cat")));
    expect(view.state.doc.toString()).toBe("cat and cat, caty");
  });

  // A selected match inside text that another program rewrote on both of its sides; in live
  // preview a range left turned inside out froze the window at the next cursor move.
  it.each([
    ["one selected word, the line rewritten around it", "alpha beta gamma\nend", [6, 10], "ALPHA beta GAMMA\nend", [[0, 0]]],
    ["the whole text rewritten", "one two three", [4, 7], "uno dos tres", [[0, 0]]],
    ["one of several selections", "fish fish\n(fish)", [0, 4, 11, 15], "fish fish\n[FISH]", [[0, 4], [10, 10]]],
    ["a selection the rewrite only touches", "alpha beta gamma", [6, 10], "alpha beta GAMMA", [[6, 10]]],
  ])("an outside text with %s leaves every selection range in order", (_, before, selected, after, expected) => {
    const editor = mount({ markdown: before });
    const view = editor.view();
    const ranges: SelectionRange[] = [];
    for (let i = 0; i < selected.length; i += 2) ranges.push(EditorSelection.range(selected[i]!, selected[i + 1]!));
    act(() => view.dispatch({ selection: EditorSelection.create(ranges) }));
    editor.rerender({ markdown: after });
    expect(view.state.doc.toString()).toBe(after);
    expect(view.state.selection.ranges.map((range) => [range.from, range.to])).toEqual(expected);
    act(() => view.dispatch({ selection: { anchor: 0 } }));
    expect(view.state.selection.main.head).toBe(0);
  });
});
