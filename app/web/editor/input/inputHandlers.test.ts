import { autocompletion, CompletionContext, currentCompletions } from "@codemirror/autocomplete";
import { markdown } from "@codemirror/lang-markdown";
import { openSearchPanel, search } from "@codemirror/search";
import { EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { afterEach, describe, expect, it, vi } from "vitest";
import { wikilinkCompletionSource } from "../wikilinkCompletion";
import { markdownBaseLanguage } from "../language/markdownBaseLanguage";
import { copyAsHtmlHandlers, tablePasteHandler } from "./clipboardHandlers";
import { clipboardTable } from "./clipboardTable";
import { findReplacePanel } from "./findReplacePanel";
import { headingCompletions, MAX_ANCHOR_COMPLETIONS } from "./headingCompletion";
import { linkDestinationPath, openLinkTarget } from "./linkClicks";
import { taskToggleHandler, toggleTaskAtLine } from "./taskToggle";
import { markupHidingDecorations } from "../language/markupHiding";
import { semanticRefreshEffect } from "../theme/semanticRefresh";

const views: EditorView[] = [];
afterEach(() => views.splice(0).forEach((view) => view.destroy()));

function mount(doc: string, { anchor = doc.length, readOnly = false, live = true } = {}) {
  const view = new EditorView({
    state: EditorState.create({
      doc,
      selection: { anchor },
      extensions: [
        markdown({ base: markdownBaseLanguage }),
        EditorState.readOnly.of(readOnly),
        search({ top: false, createPanel: findReplacePanel }),
        tablePasteHandler(),
        copyAsHtmlHandlers({ livePreview: () => live, resolveImageSrc: () => undefined }),
      ],
    }),
    parent: document.body,
  });
  views.push(view);
  return view;
}

const clipboard = (data: Record<string, string>) => {
  const store = new Map(Object.entries(data));
  return { getData: (type: string) => store.get(type) ?? "", setData: (type: string, value: string) => store.set(type, value), files: [], items: [], store };
};

function fire(view: EditorView, type: "paste" | "copy" | "cut", data: ReturnType<typeof clipboard>) {
  const event = new Event(type, { bubbles: true, cancelable: true });
  Object.defineProperty(event, "clipboardData", { value: data });
  view.contentDOM.dispatchEvent(event);
  return event;
}

describe("tasks", () => {
  it.each([
    ["- [ ] a", "- [x] a"],
    ["  3) [X] done", "  3) [ ] done"],
    ["* [x] b", "* [ ] b"],
  ])("toggles %j", (line, toggled) => {
    const view = mount(`${line}\nnext`);
    expect(toggleTaskAtLine(view, 1)).toBe(true);
    expect(view.state.doc.line(1).text).toBe(toggled);
  });

  it.each(["- [ ]", "- [ ]a", "[ ] a", "- [y] a"])("leaves %j alone", (line) => {
    const view = mount(line);
    expect(toggleTaskAtLine(view, 1)).toBe(false);
    expect(view.state.doc.toString()).toBe(line);
  });

  it("toggles the task of the checkbox clicked after lines above it changed", () => {
    const view = new EditorView({
      state: EditorState.create({
        doc: "intro\n- [ ] a\n- [ ] b",
        extensions: [markdown({ base: markdownBaseLanguage }), markupHidingDecorations(semanticRefreshEffect, () => false), taskToggleHandler()],
      }),
      parent: document.body,
    });
    views.push(view);
    view.dispatch({ changes: { from: 0, insert: "a longer\n" } });
    const boxes = view.contentDOM.querySelectorAll(".cm-task-checkbox-widget");
    expect(boxes).toHaveLength(2);
    boxes[1]!.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, cancelable: true, button: 0 }));
    expect(view.state.doc.toString()).toBe("a longer\nintro\n- [ ] a\n- [x] b");
  });

  it("does nothing in a read-only note or on a line that does not exist", () => {
    expect(toggleTaskAtLine(mount("- [ ] a", { readOnly: true }), 1)).toBe(false);
    expect(toggleTaskAtLine(mount("- [ ] a"), 2)).toBe(false);
  });
});

describe("clipboard tables", () => {
  it.each<[Record<string, string>, { header: string[]; rows: string[][] } | null]>([
    [{ "text/plain": "a\tb\n1\t2|3\n" }, { header: ["a", "b"], rows: [["1", "2\\|3"]] }],
    [{ "text/plain": "a\tb\tc\nx" }, { header: ["a", "b", "c"], rows: [["x", "", ""]] }],
    [{ "text/html": "<table><tr><th>h<br>1</th><th>h2</th></tr><tr><td>a\nb</td><td><img src=x onerror=alert(1)>c</td></tr></table>" }, { header: ["h1", "h2"], rows: [["a b", "c"]] }],
    [{ "text/html": "<table><tr></tr><tr><td>a\r\n\r\nb</td><td>c</td></tr><tr><td>1</td></tr></table>" }, { header: ["a b", "c"], rows: [["1", ""]] }],
    [{ "text/html": "<table><tr><td>one column</td></tr><tr><td>two rows</td></tr></table>", "text/plain": "one column\ntwo rows" }, null],
    [{ "text/plain": "no tabs here" }, null],
    [{ "text/html": "<p>no table</p>", "text/plain": "x" }, null],
  ])("%j", (data, expected) => {
    expect(clipboardTable(clipboard(data))).toEqual(expected);
  });

  it("leaves a 5 MB paste of tab-separated text to paste as text instead of building a table of it", () => {
    expect(clipboardTable(clipboard({ "text/plain": "a\tb\n".repeat(1_300_000) }))).toBeNull();
    expect(clipboardTable(clipboard({ "text/plain": "a\tb\n".repeat(20_001) }))).toBeNull();
  });

  it("pastes a new table at the cursor, and replaces the table the cursor is in", () => {
    const view = mount("Intro\n");
    fire(view, "paste", clipboard({ "text/plain": "a\tb\n1\t2" }));
    expect(view.state.doc.toString()).toMatch(/^Intro\n\| a +\| b +\|\n\| -+ \| -+ \|\n\| 1 +\| 2 +\|/);
    view.dispatch({ selection: { anchor: view.state.doc.toString().indexOf("1") } });
    fire(view, "paste", clipboard({ "text/plain": "x\ty\n3\t4" }));
    expect(view.state.doc.toString()).not.toContain("| a");
    expect(view.state.doc.toString()).toContain("| 3 ");
  });
});

describe("copy as HTML", () => {
  it("puts rendered HTML beside the source in live preview, and leaves source mode to the library", () => {
    const view = mount("Some **bold** [[Note]]", { anchor: 0 });
    view.dispatch({ selection: { anchor: 0, head: view.state.doc.length } });
    const data = clipboard({});
    fire(view, "copy", data);
    expect(data.store.get("text/plain")).toBe("Some **bold** [[Note]]");
    expect(data.store.get("text/html")).toContain("<strong>bold</strong>");
    const source = mount("Some **bold**", { live: false });
    source.dispatch({ selection: { anchor: 0, head: 4 } });
    const plain = clipboard({});
    expect(fire(source, "copy", plain).defaultPrevented).toBe(false);
    expect(plain.store.has("text/html")).toBe(false);
  });

  it("cut deletes the selection", () => {
    const view = mount("keep cut");
    view.dispatch({ selection: { anchor: 4, head: 8 } });
    fire(view, "cut", clipboard({}));
    expect(view.state.doc.toString()).toBe("keep");
  });
});

describe("heading and block completion", () => {
  const complete = (doc: string) => {
    const state = EditorState.create({ doc, selection: { anchor: doc.indexOf("[[") + doc.slice(doc.indexOf("[[")).search(/$|\n/m) } });
    return headingCompletions(new CompletionContext(state, state.selection.main.head, true));
  };

  it("offers this note's headings after '#' and block ids after '#^'", () => {
    const doc = "---\ntitle: x\n---\n# Alpha\n## Beta Two\ntext ^id-1\nmore ^id2\n[[#be";
    expect(complete(doc)?.options.map((option) => [option.label, option.apply])).toEqual([["Beta Two", "#Beta Two"]]);
    expect(complete(doc.replace("[[#be", "[[#^"))?.options.map((option) => option.label)).toEqual(["id-1", "id2"]);
    expect(complete(doc.replace("[[#be", "[[Other#"))?.options).toEqual([]);
    expect(complete(doc.replace("[[#be", "[[Note"))).toBeNull();
  });

  it("narrows the list as more is typed, and turns to block ids after '#^'", async () => {
    // jsdom lays nothing out: the completion list measures text ranges.
    Range.prototype.getClientRects ??= () => Object.assign([], { item: () => null }) as unknown as DOMRectList;
    Range.prototype.getBoundingClientRect ??= () => new DOMRect();
    const view = new EditorView({
      state: EditorState.create({
        doc: "# Alpha\n## Beta\ntext ^id-1\n",
        extensions: [autocompletion({ override: [wikilinkCompletionSource(() => [])], activateOnTypingDelay: 0 })],
      }),
      parent: document.body,
    });
    views.push(view);
    const type = (text: string) => {
      const at = view.state.doc.length;
      view.dispatch({ changes: { from: at, insert: text }, selection: { anchor: at + text.length }, userEvent: "input.type" });
    };
    const labels = () => currentCompletions(view.state).map((option) => option.label);
    type("[[#");
    await vi.waitFor(() => expect(labels()).toEqual(["Alpha", "Beta"]));
    type("b");
    await vi.waitFor(() => expect(labels()).toEqual(["Beta"]));
    view.dispatch({ changes: { from: view.state.doc.length - 1, to: view.state.doc.length, insert: "^" }, userEvent: "input.type" });
    await vi.waitFor(() => expect(labels()).toEqual(["id-1"]));
  });

  it("offers at most 80", () => {
    const doc = `${Array.from({ length: 100 }, (_, i) => `# H${i}`).join("\n")}\n[[#`;
    expect(complete(doc)?.options).toHaveLength(MAX_ANCHOR_COMPLETIONS);
  });
});

describe("find panel", () => {
  it("finds and replaces, and has no replace row in a read-only note", () => {
    const view = mount("one two one");
    openSearchPanel(view);
    const panel = view.dom.querySelector(".orvex-cm-search-panel")!;
    expect(panel.getAttribute("aria-label")).toBe("Find / Replace");
    const find = panel.querySelector<HTMLInputElement>("[name=search]")!;
    const replace = panel.querySelector<HTMLInputElement>("[name=replace]")!;
    find.value = "one";
    find.dispatchEvent(new Event("keyup"));
    replace.value = "1";
    replace.dispatchEvent(new Event("keyup"));
    panel.querySelector<HTMLButtonElement>("[name=replaceAll]")!.click();
    expect(view.state.doc.toString()).toBe("1 two 1");

    const readOnly = mount("x", { readOnly: true });
    openSearchPanel(readOnly);
    const other = readOnly.dom.querySelector(".orvex-cm-search-panel")!;
    expect(other.getAttribute("aria-label")).toBe("Find");
    expect(other.querySelector("[name=replace]")).toBeNull();
  });
});

describe("markdown link destinations", () => {
  it.each([
    ["./my%20notes.md", "./my notes.md"],
    ["./plan%20%281%29.md", "./plan (1).md"],
    ["./100%.md", "./100%.md"],
    ["./plain.md", "./plain.md"],
  ])("%j names %j", (destination, path) => {
    expect(linkDestinationPath(destination)).toBe(path);
  });

  it("an encoded destination opens the note it names instead of creating another", () => {
    const targets = [{ documentId: null, name: "my notes", relPath: "my notes.md" }];
    const opened: string[] = [];
    const created: string[] = [];
    openLinkTarget(linkDestinationPath("./my%20notes.md"), targets, "links.md", (t) => opened.push(t), (t) => created.push(t));
    expect({ opened, created }).toEqual({ opened: ["./my notes.md"], created: [] });
  });
});
