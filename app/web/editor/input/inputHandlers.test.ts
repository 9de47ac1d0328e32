import { acceptCompletion, autocompletion, CompletionContext, currentCompletions } from "@codemirror/autocomplete";
import { markdown } from "@codemirror/lang-markdown";
import { findNext, getSearchQuery, openSearchPanel } from "@codemirror/search";
import { Compartment, EditorSelection, EditorState } from "@codemirror/state";
import { history, undo } from "@codemirror/commands";
import { EditorView } from "@codemirror/view";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { wikilinkCompletionSource } from "../wikilinkCompletion";
import { openWikilinkAtCursor } from "../editorKeymap";
import { scrollToHeading } from "../scrollTargets";
import { markdownBaseLanguage } from "../language/markdownBaseLanguage";
import { copyAsHtmlHandlers, tablePasteHandler } from "./clipboardHandlers";
import { clipboardTable } from "./clipboardTable";
import { findReplaceSearch } from "./findReplacePanel";
import { countRegExpMatches, type RegExpScanRequest } from "./regexpScan";
import { regexpVerdict, setRegExpScanner } from "./regexpSearchGuard";
import { headingCompletions, MAX_ANCHOR_COMPLETIONS } from "./headingCompletion";
import { openLinkTarget } from "./linkClicks";
import { taskToggleHandler, toggleTaskAtLine } from "./taskToggle";
import { destinationTarget, openLinkUrl } from "./linkClicks";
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
        EditorState.allowMultipleSelections.of(true),
        history(),
        findReplaceSearch(),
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

  // A code example is text: clicking it or Mod-Shift-x there must not rewrite it.
  it.each([
    ["```\n- [ ] a\n```", 2],
    ["~~~md\n  * [x] a\n~~~\nafter", 2],
    ["```\n- [ ] a fence never closed", 2],
    ["para\n\n    - [ ] indented code", 3],
  ])("leaves a task written in code alone: %j line %i", (doc, lineNumber) => {
    const view = mount(doc);
    expect(toggleTaskAtLine(view, lineNumber)).toBe(false);
    expect(view.state.doc.toString()).toBe(doc);
  });

  it.each([
    ["```\ncode\n```\n- [ ] a", 4, "- [x] a"],
    ["- [ ] `code` in it", 1, "- [x] `code` in it"],
    ["- list\n    - [ ] nested four deep", 2, "    - [x] nested four deep"],
  ])("toggles a task beside code: %j line %i", (doc, lineNumber, toggled) => {
    const view = mount(doc);
    expect(toggleTaskAtLine(view, lineNumber)).toBe(true);
    expect(view.state.doc.line(lineNumber).text).toBe(toggled);
  });

  it("does nothing in a read-only note or on a line that does not exist", () => {
    expect(toggleTaskAtLine(mount("- [ ] a", { readOnly: true }), 1)).toBe(false);
    expect(toggleTaskAtLine(mount("- [ ] a"), 2)).toBe(false);
  });
});

describe("Mod-Enter on a wikilink", () => {
  // A wikilink in code is an example: Mod-Enter there keeps its usual meaning and creates no note.
  it.each<[string, string[]]>([
    ["see `[[Code n‸ote]]` here", []],
    ["```\n[[Fen‸ced]]\n```", []],
    ["    [[Inden‸ted]]", []],
    ["`code` then [[Re‸al]]", ["Real"]],
    ["[[|ali‸as]]", []],
  ])("%j creates %j", (marked, created) => {
    const at = marked.indexOf("‸");
    const view = mount(marked.replace("‸", ""), { anchor: at });
    const seen: string[] = [];
    const handled = openWikilinkAtCursor(view, { getTargets: () => [], getDocumentRelPath: () => "n.md", onOpenWikilink: (t) => seen.push(`open ${t}`), onCreateWikilink: (t) => seen.push(t) });
    expect(seen).toEqual(created);
    expect(handled).toBe(created.length > 0);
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

  // Making a new table: a copied passage (text beside the table, or markdown that already holds a
  // table) is no table, it pastes as the text it is; an office program's styles are no text.
  const page = "<p>Intro text</p><table><tr><td>a</td><td>b</td></tr><tr><td>1</td><td>2</td></tr></table><p>after</p>";
  const sheet = "<style>td { color: red }</style><table><tr><td>a</td><td>b</td></tr><tr><td>1</td><td>2</td></tr></table>\n";
  const note = { "text/html": "<p>intro</p><table><tr><th><strong>x</strong></th><th>y</th></tr></table>", "text/plain": "intro\n\n| **x** | y |\n| --- | ---: |" };
  it.each<[string, Record<string, string>, boolean]>([
    ["a page with text beside its table", { "text/html": page, "text/plain": "Intro text\na\tb\n1\t2\nafter" }, false],
    ["a sheet's table with its styles", { "text/html": sheet, "text/plain": "a\tb\n1\t2" }, true],
    ["a passage copied from a note", note, false],
    ["a table copied alone from a note", { ...note, "text/plain": "| **x** | y |\n| --- | ---: |" }, false],
  ])("as a new table, %s gives a table: %s", (_, data, table) => {
    expect(clipboardTable(clipboard(data), { newTable: true }) !== null).toBe(table);
    // In place of the table at the cursor any table the clipboard holds is taken.
    expect(clipboardTable(clipboard(data))).not.toBeNull();
  });

  it("pastes a copied passage holding a table as its text, whole", () => {
    const view = mount("Start\n");
    const passage = "intro\n\n| **x** | y |\n| --- | ---: |\n| 1 | 2 |\n\nafter";
    fire(view, "paste", clipboard({ "text/html": "<p>intro</p><table><tr><th>x</th><th>y</th></tr><tr><td>1</td><td>2</td></tr></table><p>after</p>", "text/plain": passage }));
    // The editor's own paste of the plain text: the text around the table and the cells' markup stay.
    expect(view.state.doc.toString()).toContain(passage);
    expect(view.state.doc.toString()).toContain("Start");
  });

  it("leaves a 5 MB paste of tab-separated text to paste as text instead of building a table of it", () => {
    expect(clipboardTable(clipboard({ "text/plain": "a\tb\n".repeat(1_300_000) }))).toBeNull();
    expect(clipboardTable(clipboard({ "text/plain": "a\tb\n".repeat(20_001) }))).toBeNull();
  });

  // Code keeps its tabs: tab-indented code (Go, a makefile) pasted into a code block or span is the
  // code as written, never a table; right after a block's closing fence a sheet is a table again.
  const GO = 'func main() {\n\tfmt.Println("hi")\n}';
  it.each<[string, string, string, Record<string, string>, boolean]>([
    ["a fenced block", "Intro\n\n```go\n\n```\n", "```go\n", { "text/plain": GO }, false],
    ["a fenced block, as HTML", "Intro\n\n```\n\n```\n", "```\n", { "text/plain": "x\ty", "text/html": "<table><tr><td>x</td><td>y</td></tr></table>" }, false],
    ["an indented block", "Intro\n\n    first\n    second\n", "    first", { "text/plain": "a\tb\nc\td" }, false],
    ["the end of an indented block", "Intro\n\n    first\n    second\n\nafter", "    second", { "text/plain": "a\tb\nc\td" }, false],
    ["a fence left open", "Intro\n\n```\nlast", "last", { "text/plain": GO }, false],
    ["a code span", "Run `make all` now\n", "`make", { "text/plain": "a\tb\nc\td" }, false],
    ["the end of a code span", "Run `make`\n", "`make`", { "text/plain": "a\tb\nc\td" }, true],
    ["the end of a closing fence", "```\ncode\n```\n", "code\n```", { "text/plain": "a\tb\nc\td" }, true],
  ])("a paste into %s", (_, doc, before, data, table) => {
    const view = mount(doc, { anchor: doc.indexOf(before) + before.length });
    fire(view, "paste", clipboard(data));
    const text = view.state.doc.toString();
    expect(text.includes("| --- |")).toBe(table);
    if (!table) expect(text).toContain(data["text/plain"]);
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

  // The note's frontmatter stays out of the HTML, also when the selection starts inside it; a copy
  // from a rule further down ("---", then "Note: remember" as a heading) keeps every line.
  const NOTE = "---\ntitle: x\n---\nIntro\n\n---\nNote: remember\n---\nend";
  it.each<[string, number, string[], string[]]>([
    ["the note's start", 0, ["<p>Intro</p>", "<h2>Note: remember</h2>"], ["title: x"]],
    ["inside the frontmatter", NOTE.indexOf("title"), ["<p>Intro</p>", "<h2>Note: remember</h2>"], ["title: x", "<hr>\n<p>Intro"]],
    ["a rule further down", NOTE.indexOf("\n---\nNote") + 1, ["<hr>", "<h2>Note: remember</h2>", "<p>end</p>"], ["Intro"]],
  ])("a copy from %s", (_, from, shown, left) => {
    const view = mount(NOTE);
    view.dispatch({ selection: { anchor: from, head: NOTE.length } });
    const data = clipboard({});
    fire(view, "copy", data);
    const html = data.store.get("text/html")!;
    for (const part of shown) expect(html).toContain(part);
    for (const part of left) expect(html).not.toContain(part);
    expect(data.store.get("text/plain")).toBe(NOTE.slice(from));
  });

  it("copies a selection within the frontmatter as its text alone", () => {
    const view = mount(NOTE);
    view.dispatch({ selection: { anchor: NOTE.indexOf("title"), head: NOTE.indexOf("x\n") + 1 } });
    const data = clipboard({});
    expect(fire(view, "copy", data).defaultPrevented).toBe(true);
    expect(data.store.get("text/plain")).toBe("title: x");
    expect(data.store.has("text/html")).toBe(false);
  });

  it("cut deletes the selection", () => {
    const view = mount("keep cut");
    view.dispatch({ selection: { anchor: 4, head: 8 } });
    fire(view, "cut", clipboard({}));
    expect(view.state.doc.toString()).toBe("keep");
  });

  it.each([
    ["copy", "one two three four", "one two three four"],
    ["cut", "one two three four", "one  three "],
  ] as const)("%s takes every selected range, one per line, not only the main one", (type, doc, after) => {
    const view = mount(doc, { anchor: 0 });
    const at = (word: string) => doc.indexOf(word);
    view.dispatch({
      selection: EditorSelection.create(
        [EditorSelection.range(at("two"), at("two") + 3), EditorSelection.cursor(0), EditorSelection.range(at("four"), at("four") + 4)],
        2,
      ),
    });
    const data = clipboard({});
    expect(fire(view, type, data).defaultPrevented).toBe(true);
    expect(data.store.get("text/plain")).toBe("two\nfour");
    expect(data.store.get("text/html")).toContain("four");
    expect(view.state.doc.toString()).toBe(after);
    if (type === "cut") {
      undo(view);
      expect(view.state.doc.toString()).toBe(doc);
    }
  });
});

describe("heading and block completion", () => {
  const complete = (doc: string) => {
    const state = EditorState.create({ doc, selection: { anchor: doc.indexOf("[[") + doc.slice(doc.indexOf("[[")).search(/$|\n/m) } });
    return headingCompletions(new CompletionContext(state, state.selection.main.head, true));
  };

  /** An editor completing wikilinks, holding two headings and a block id. */
  const completingView = () => {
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
    return view;
  };

  it("offers this note's headings after '#' and block ids after '#^'", () => {
    const doc = "---\ntitle: x\n---\n# Alpha\n## Beta Two\ntext ^id-1\nmore ^id2\n[[#be";
    expect(complete(doc)?.options.map((option) => [option.label, option.apply])).toEqual([["Beta Two", "#Beta Two"]]);
    expect(complete(doc.replace("[[#be", "[[#^"))?.options.map((option) => option.label)).toEqual(["id-1", "id2"]);
    expect(complete(doc.replace("[[#be", "[[Other#"))?.options).toEqual([]);
    expect(complete(doc.replace("[[#be", "[[Note"))).toBeNull();
  });

  it("narrows the list as more is typed, and turns to block ids after '#^'", async () => {
    const view = completingView();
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

  it.each([
    ["[[#Be|my alias", "[[#Beta|my alias"],
    ["[[#^id|see here", "[[#^id-1|see here"],
    ["[[#Al", "[[#Alpha"],
  ])("choosing a candidate while typing %j keeps what follows the '|'", async (typed, chosen) => {
    const view = completingView();
    const at = view.state.doc.length;
    for (const ch of typed) {
      const end = view.state.doc.length;
      view.dispatch({ changes: { from: end, insert: ch }, selection: { anchor: end + 1 }, userEvent: "input.type" });
    }
    await vi.waitFor(() => expect(currentCompletions(view.state).length).toBe(1));
    await vi.waitFor(() => expect(acceptCompletion(view)).toBe(true));
    expect(view.state.doc.sliceString(at)).toBe(chosen);
  });

  // A "#" line in a code block is a comment, not a heading: neither offered nor jumped to.
  it("leaves out what is written in code blocks, and jumps past it", () => {
    const doc = "# Real\n```bash\n# install deps\nrun ^not-an-id\n```\n\n    # indented code ^nor-this\n\n- ```\n  # in a list item\n  ```\n\n## Setup\nline ^id-1\n[[#";
    const state = EditorState.create({ doc, selection: { anchor: doc.length }, extensions: [markdown({ base: markdownBaseLanguage })] });
    const offered = (text: string) => {
      const next = state.update({ changes: { from: state.doc.length - 3, to: state.doc.length, insert: text } }).state;
      return headingCompletions(new CompletionContext(next, next.doc.length, true))?.options.map((option) => option.label);
    };
    expect(offered("[[#")).toEqual(["Real", "Setup"]);
    expect(offered("[[#^")).toEqual(["id-1"]);
    const view = mount("```\n# Setup\n```\nintro\n## Setup\n", { anchor: 0 });
    expect(scrollToHeading(view, "setup")).toBe(true);
    expect(view.state.doc.lineAt(view.state.selection.main.head).number).toBe(5);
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

  // A backslash in the fields is text unless the regexp option is on: in notes full of LaTeX,
  // "\theta" or "\nabla" must not turn into a tab or a line break.
  it.each([
    ["plain text with backslashes", "a \\alpha b \\alpha", "\\alpha", "\\theta\\nabla", false, "a \\theta\\nabla b \\theta\\nabla"],
    ["a path", "C:\\new\\tmp", "C:\\new", "D:\\root", false, "D:\\root\\tmp"],
    ["regexp escapes and groups", "one\ttwo", "(\\w+)\\t(\\w+)", "$2\\n$1", true, "two\none"],
  ])("replaces %s as typed", async (_name, doc, find, replacement, regexp, after) => {
    const view = mount(doc);
    openSearchPanel(view);
    const panel = view.dom.querySelector(".orvex-cm-search-panel")!;
    const field = (name: string) => panel.querySelector<HTMLInputElement>(`[name=${name}]`)!;
    if (regexp) {
      field("re").checked = true;
      field("re").dispatchEvent(new Event("change"));
    }
    field("search").value = find;
    field("search").dispatchEvent(new Event("keyup"));
    field("replace").value = replacement;
    field("replace").dispatchEvent(new Event("keyup"));
    panel.querySelector<HTMLButtonElement>("[name=replaceAll]")!.click();
    // A regexp replace waits for its pattern's trial on the note.
    await vi.waitFor(() => expect(view.state.doc.toString()).toBe(after));
  });

  // In a table a replacement is cell text: the table keeps its rows and columns. The matches of
  // each case are replaced all at once.
  it.each([
    ["a pipe in the replacement", "| a | b |\n| --- | --- |\n| pen | 1 |\n\npen", "pen", "x|y", false, "| a | b |\n| --- | --- |\n| x\\|y | 1 |\n\nx|y"],
    ["a pipe already escaped", "| a | b |\n| --- | --- |\n| pen | 1 |", "pen", "x\\|y", false, "| a | b |\n| --- | --- |\n| x\\|y | 1 |"],
    ["a header cell", "| a | b |\n| --- | --- |\n| 1 | 2 |", "b", "b|c", false, "| a | b\\|c |\n| --- | --- |\n| 1 | 2 |"],
    ["a line break from a regexp", "| a | b |\n| --- | --- |\n| one two | 1 |", "(\\w+) (\\w+)", "$2\\n$1", true, "| a | b |\n| --- | --- |\n| two one | 1 |"],
    ["a match over a cell edge", "| a | b |\n| --- | --- |\n| x | y |\n\nx | y", "x | y", "z", false, "| a | b |\n| --- | --- |\n| x | y |\n\nz"],
    ["a match over a row's end", "| a | b |\n| --- | --- |\n| x | y |\n| z | w |", "\\|\\n\\|", " ", true, "| a | b |\n| --- | --- |\n| x | y |\n| z | w |"],
    ["a match taking an escape apart", "| a | b |\n| --- | --- |\n| x\\|y | 1 |", "x\\", "", false, "| a | b |\n| --- | --- |\n| x\\|y | 1 |"],
    ["a backslash that would escape the next separator", "| a | b |\n| --- | --- |\n|pen|1|", "pen", "x\\", false, "| a | b |\n| --- | --- |\n|pen|1|"],
    ["the divider row", "| a | b |\n| --- | --- |\n| 1 | 2 |", "---", ":--", false, "| a | b |\n| :-- | :-- |\n| 1 | 2 |"],
    ["a table in fenced code", "```\n| a | b |\n| --- | --- |\n| x | 1 |\n```", "x", "p|q", false, "```\n| a | b |\n| --- | --- |\n| p|q | 1 |\n```"],
  ])("replace all over a table: %s", async (_name, doc, find, replacement, regexp, after) => {
    const view = mount(doc);
    openSearchPanel(view);
    const panel = view.dom.querySelector(".orvex-cm-search-panel")!;
    const field = (name: string) => panel.querySelector<HTMLInputElement>(`[name=${name}]`)!;
    field("re").checked = regexp;
    field("re").dispatchEvent(new Event("change"));
    field("search").value = find;
    field("search").dispatchEvent(new Event("keyup"));
    field("replace").value = replacement;
    field("replace").dispatchEvent(new Event("keyup"));
    // A regexp replaces once its pattern's trial on the note has answered.
    if (regexp) await vi.waitFor(() => expect(regexpVerdict(view.state)).toBe("ok"));
    panel.querySelector<HTMLButtonElement>("[name=replaceAll]")!.click();
    expect(view.state.doc.toString()).toBe(after);
  });

  it("replace one by one in a table: each lands escaped, the next match selected, one undo each", () => {
    const doc = "| a | b |\n| --- | --- |\n| pen | pen |\n\npen";
    const view = mount(doc, { anchor: 0 });
    openSearchPanel(view);
    const panel = view.dom.querySelector(".orvex-cm-search-panel")!;
    const field = (name: string) => panel.querySelector<HTMLInputElement>(`[name=${name}]`)!;
    field("search").value = "pen";
    field("search").dispatchEvent(new Event("keyup"));
    field("replace").value = "a|b";
    field("replace").dispatchEvent(new Event("keyup"));
    const replace = () => panel.querySelector<HTMLButtonElement>("button[name=replace]")!.click();
    const selected = () => view.state.sliceDoc(view.state.selection.main.from, view.state.selection.main.to);
    replace(); // selects the first match
    replace();
    expect(view.state.doc.toString()).toBe("| a | b |\n| --- | --- |\n| a\\|b | pen |\n\npen");
    expect([selected(), view.state.selection.main.from]).toEqual(["pen", "| a | b |\n| --- | --- |\n| a\\|b | ".length]);
    replace();
    replace();
    expect(view.state.doc.toString()).toBe("| a | b |\n| --- | --- |\n| a\\|b | a\\|b |\n\na|b");
    undo(view);
    expect(view.state.doc.toString()).toBe("| a | b |\n| --- | --- |\n| a\\|b | a\\|b |\n\npen");
  });

  /** The panel of a mounted note with the regexp option on and `pattern` in the find field. */
  function regexpPanel(view: EditorView, pattern: string, replacement = "") {
    openSearchPanel(view);
    const panel = view.dom.querySelector(".orvex-cm-search-panel")!;
    const field = (name: string) => panel.querySelector<HTMLInputElement>(`[name=${name}]`)!;
    field("re").checked = true;
    field("re").dispatchEvent(new Event("change"));
    field("search").value = pattern;
    field("search").dispatchEvent(new Event("keyup"));
    field("replace").value = replacement;
    field("replace").dispatchEvent(new Event("keyup"));
    const enter = (shiftKey = false) => field("search").dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", shiftKey, bubbles: true }));
    const status = panel.querySelector<HTMLElement>("[role=status]")!;
    return { panel, field, enter, status };
  }

  // Patterns that match the empty text: each Enter moves on to the next match, round past the end.
  it.each([
    ["line starts", "ab\ncd\nef", "^", 0, [3, 6, 0, 3]],
    ["line ends", "ab\ncd\nef", "$", 0, [2, 5, 8, 2]],
    ["word edges", "ab cd", "\\b", 0, [2, 3, 5, 0]],
    ["a star, passing the empty text right after a match", "xaay", "a*", 0, [1, 4, 0, 1]],
    ["an emoji", "😀\n😀", "^", 0, [3, 0, 3]],
  ])("Enter moves on from an empty match: %s", async (_name, doc, pattern, anchor, starts) => {
    const view = mount(doc, { anchor });
    const { enter } = regexpPanel(view, pattern);
    await vi.waitFor(() => expect(regexpVerdict(view.state)).toBe("ok"));
    const found: number[] = [];
    for (const _ of starts) {
      enter();
      found.push(view.state.selection.main.from);
    }
    expect(found).toEqual(starts);
  });

  // Shift+Enter goes back the same way, round past the start; "$" and "\\b" are not taken to match
  // in the middle of a line, where the text before the cursor ends.
  it.each([
    ["line starts", "ab\ncd\nef", "^", 6, [3, 0, 6, 3]],
    ["line ends", "ab\ncd\nef", "$", 8, [5, 2, 8, 5]],
    ["line ends from the middle of a line", "abc\ndef", "$", 5, [3, 7, 3]],
    ["word edges", "ab cd", "\\b", 5, [3, 2, 0, 5]],
    ["a star", "xaay", "a*", 4, [1, 0, 4, 1]],
  ])("Shift+Enter moves back from an empty match: %s", async (_name, doc, pattern, anchor, starts) => {
    const view = mount(doc, { anchor });
    const { enter } = regexpPanel(view, pattern);
    await vi.waitFor(() => expect(regexpVerdict(view.state)).toBe("ok"));
    const found: number[] = [];
    for (const _ of starts) {
      enter(true);
      found.push(view.state.selection.main.from);
    }
    expect(found).toEqual(starts);
  });

  // From the cursor on, each press replaces the selected match and selects the next one; a
  // cursor on an empty match is that match selected.
  it.each([
    ["quote every line", "ab\ncd\nef", 8, "^", "> ", 4, "> ab\n> cd\n> ef"],
    ["mark every line end", "ab\ncd", 5, "$", ";", 2, "ab;\ncd;"],
    ["a replacement holding the pattern's match", "one\ntwo", 7, "^", "^", 3, "^one\n^two"],
    ["a star, as replace all does", "baa", 0, "a*", "X", 2, "XbX"],
  ])("replace moves on after an empty match: %s", async (_name, doc, anchor, pattern, replacement, presses, after) => {
    const view = mount(doc, { anchor });
    const { panel } = regexpPanel(view, pattern, replacement);
    await vi.waitFor(() => expect(regexpVerdict(view.state)).toBe("ok"));
    // The first press selects the first match; each further one replaces it and selects the next.
    for (let i = 0; i < presses; i += 1) {
      panel.querySelector<HTMLButtonElement>("button[name=replace]")!.click();
      await vi.waitFor(() => expect(regexpVerdict(view.state)).toBe("ok"));
    }
    expect(view.state.doc.toString()).toBe(after);
  });

  it.each([
    ["(", true],
    ["[a-", true],
    ["a{2,1}", true],
    ["(", false],
  ])("says that %j is no valid pattern when the regexp option is %s", (pattern, regexp) => {
    const view = mount("a (b) [c]");
    const { field, status, enter } = regexpPanel(view, pattern);
    if (!regexp) {
      field("re").checked = false;
      field("re").dispatchEvent(new Event("change"));
    }
    enter();
    expect([status.hidden, status.textContent]).toEqual(regexp ? [false, "Invalid regular expression"] : [true, ""]);
    if (regexp) expect(view.state.selection.main.from).toBe("a (b) [c]".length);
    else expect(view.state.sliceDoc(view.state.selection.main.from, view.state.selection.main.to)).toBe("(");
    field("search").value = "b";
    field("search").dispatchEvent(new Event("keyup"));
    expect(status.hidden).toBe(true);
  });

  it.each([
    ["plain", false],
    ["regexp", true],
  ])("says when a %s search has too many matches for \"all\" to select, until the search changes", async (_name, regexp) => {
    const doc = `${"x ".repeat(1001)}\n${"y ".repeat(1000)}`;
    const view = mount(doc, { anchor: 0 });
    const { panel, field, status } = regexpPanel(view, "x");
    if (!regexp) {
      field("re").checked = false;
      field("re").dispatchEvent(new Event("change"));
    }
    await vi.waitFor(() => expect(regexpVerdict(view.state)).toBe(regexp ? "ok" : null));
    const all = panel.querySelector<HTMLButtonElement>("button[name=select]")!;
    all.click();
    expect([status.hidden, status.textContent]).toEqual([false, "More than 1,000 matches: too many to select"]);
    expect(view.state.selection.ranges).toHaveLength(1);
    field("search").value = "y";
    field("search").dispatchEvent(new Event("keyup"));
    expect(status.hidden).toBe(true);
    await vi.waitFor(() => expect(regexpVerdict(view.state)).toBe(regexp ? "ok" : null));
    all.click();
    expect(view.state.selection.ranges).toHaveLength(1000);
    expect(status.hidden).toBe(true);
  });

  it("loses its replace row while the note is read-only and gets it back after", () => {
    const editable = new Compartment();
    const view = new EditorView({
      state: EditorState.create({ doc: "one two", extensions: [editable.of(EditorState.readOnly.of(false)), findReplaceSearch()] }),
      parent: document.body,
    });
    views.push(view);
    openSearchPanel(view);
    const panel = view.dom.querySelector<HTMLElement>(".orvex-cm-search-panel")!;
    const shown = () => [panel.getAttribute("aria-label"), !!panel.querySelector("[name=replace]"), !!panel.querySelector("[name=replaceAll]")];
    expect(shown()).toEqual(["Find / Replace", true, true]);
    panel.querySelector<HTMLInputElement>("[name=replace]")!.focus();
    view.dispatch({ effects: editable.reconfigure(EditorState.readOnly.of(true)) });
    expect(shown()).toEqual(["Find", false, false]);
    expect(document.activeElement).toBe(panel.querySelector("[name=search]"));
    view.dispatch({ effects: editable.reconfigure(EditorState.readOnly.of(false)) });
    expect(shown()).toEqual(["Find / Replace", true, true]);
  });

  it("opened on a selection of several lines finds that text, shown as a regexp", async () => {
    const doc = "x\na.b\n(c)\ny\na.b\n(c)";
    const view = mount(doc);
    view.dispatch({ selection: { anchor: 2, head: 9 } });
    openSearchPanel(view);
    await Promise.resolve();
    const panel = view.dom.querySelector(".orvex-cm-search-panel")!;
    expect(panel.querySelector<HTMLInputElement>("[name=search]")!.value).toBe("a\\.b\\n\\(c\\)");
    expect(panel.querySelector<HTMLInputElement>("[name=re]")!.checked).toBe(true);
    // A key-up in the field keeps the same search.
    panel.querySelector<HTMLInputElement>("[name=search]")!.dispatchEvent(new Event("keyup"));
    expect(getSearchQuery(view.state).search).toBe("a\\.b\\n\\(c\\)");
    view.dispatch({ selection: { anchor: 0 } });
    await vi.waitFor(() => expect(regexpVerdict(view.state)).toBe("ok"));
    findNext(view);
    findNext(view);
    expect([view.state.selection.main.from, view.state.selection.main.to]).toEqual([12, 19]);
  });

  it("keeps what is typed in the field ahead of a pattern's trial when the trial's answer comes", async () => {
    const trials: { search: string; answer: (verdict: "ok") => void }[] = [];
    setRegExpScanner((request) => new Promise((answer) => trials.push({ search: request.search, answer })));
    try {
      const view = mount("Fish fish fishy fish.", { anchor: 0 });
      openSearchPanel(view);
      const panel = view.dom.querySelector(".orvex-cm-search-panel")!;
      const field = (name: string) => panel.querySelector<HTMLInputElement>(`[name=${name}]`)!;
      field("re").checked = true;
      field("re").dispatchEvent(new Event("change"));
      field("search").value = "fi.h";
      field("search").dispatchEvent(new Event("keyup"));
      await vi.waitFor(() => expect(trials.map((trial) => trial.search)).toContain("fi.h"));
      // The next letter is in the field; its key-up has not come yet when the answer does.
      field("search").value = "fi.hy";
      trials.at(-1)!.answer("ok");
      await vi.waitFor(() => expect(regexpVerdict(view.state)).toBe("ok"));
      expect(field("search").value).toBe("fi.hy");
      field("search").dispatchEvent(new Event("keyup"));
      await vi.waitFor(() => expect(trials.at(-1)?.search).toBe("fi.hy"));
      trials.at(-1)!.answer("ok");
      await vi.waitFor(() => expect(view.dom.querySelectorAll(".cm-searchMatch")).toHaveLength(1));
    } finally {
      setRegExpScanner(null);
    }
  });

  describe("with a regexp that backtracks without end", () => {
    // A worker as the page's: it says it is ready, then answers a request with its match count,
    // except for the hostile pattern, on which a real worker would run for hours.
    class FakeWorker {
      static made: FakeWorker[] = [];
      onmessage: ((event: MessageEvent) => void) | null = null;
      onerror: (() => void) | null = null;
      terminated = false;
      constructor() {
        FakeWorker.made.push(this);
        setTimeout(() => this.onmessage?.({ data: { ready: true } } as MessageEvent));
      }
      postMessage(request: RegExpScanRequest) {
        if (request.search === HOSTILE) return;
        setTimeout(() => !this.terminated && this.onmessage?.({ data: { ok: true, count: countRegExpMatches(request) } } as MessageEvent));
      }
      terminate() {
        this.terminated = true;
      }
    }
    const HOSTILE = "(a+)+$";
    let onPage = 0;

    beforeEach(() => {
      // jsdom lays nothing out; the editor measures text ranges when it scrolls to a match.
      Range.prototype.getClientRects ??= () => Object.assign([], { item: () => null }) as unknown as DOMRectList;
      Range.prototype.getBoundingClientRect ??= () => new DOMRect();
      FakeWorker.made = [];
      onPage = 0;
      vi.stubGlobal("Worker", FakeWorker);
      setRegExpScanner(null);
      // Run on the page, the pattern would never finish on the note below: count and refuse instead.
      const exec = RegExp.prototype.exec;
      vi.spyOn(RegExp.prototype, "exec").mockImplementation(function (this: RegExp, text: string) {
        if (this.source === HOSTILE) {
          onPage += 1;
          throw new Error("the hostile pattern ran on the page");
        }
        return exec.call(this, text);
      });
    });
    afterEach(() => {
      vi.unstubAllGlobals();
      setRegExpScanner(null);
    });

    it("stops the search, says so, and finds and replaces nothing; another pattern works again", async () => {
      const doc = `start\n${"a".repeat(40)}b\nend aab`;
      const view = mount(doc, { anchor: 0 });
      openSearchPanel(view);
      const panel = view.dom.querySelector(".orvex-cm-search-panel")!;
      const field = (name: string) => panel.querySelector<HTMLInputElement>(`[name=${name}]`)!;
      const status = panel.querySelector<HTMLElement>("[role=status]")!;
      expect(status.hidden).toBe(true);
      field("re").checked = true;
      field("re").dispatchEvent(new Event("change"));
      field("search").value = HOSTILE;
      field("search").dispatchEvent(new Event("keyup"));
      field("replace").value = "X";
      field("replace").dispatchEvent(new Event("keyup"));
      field("search").dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
      await vi.waitFor(() => expect(status.textContent).toBe("Regular expression too slow: search stopped"), { timeout: 3000 });
      expect(status.hidden).toBe(false);
      expect(FakeWorker.made[0].terminated).toBe(true);
      for (const name of ["next", "prev", "select", "replace", "replaceAll"]) panel.querySelector<HTMLButtonElement>(`[name=${name}]`)!.click();
      await new Promise((resolve) => setTimeout(resolve, 20));
      expect(view.state.doc.toString()).toBe(doc);
      expect(view.state.selection.main.head).toBe(0);
      expect(view.dom.querySelector(".cm-searchMatch")).toBeNull();
      expect(onPage).toBe(0);

      field("search").value = "a+b";
      field("search").dispatchEvent(new Event("keyup"));
      await vi.waitFor(() => expect(view.dom.querySelectorAll(".cm-searchMatch")).toHaveLength(2));
      expect(status.hidden).toBe(true);
      panel.querySelector<HTMLButtonElement>("[name=next]")!.click();
      expect(view.state.sliceDoc(view.state.selection.main.from, view.state.selection.main.to)).toBe(`${"a".repeat(40)}b`);
      panel.querySelector<HTMLButtonElement>("[name=replaceAll]")!.click();
      expect(view.state.doc.toString()).toBe("start\nX\nend X");
      // The edited note is a new note to try the pattern on: nothing is found before the answer.
      expect(regexpVerdict(view.state)).toBe("pending");
      await vi.waitFor(() => expect(regexpVerdict(view.state)).toBe("ok"));
      expect(FakeWorker.made).toHaveLength(2);
      expect(onPage).toBe(0);
    });
  });
});

describe("markdown link destinations", () => {
  const targets = [
    { documentId: null, name: "Meeting notes", relPath: "Meeting notes.md" },
    { documentId: null, name: "a%20b", relPath: "a%20b.md" },
  ];
  it.each([
    ["./Meeting%20notes.md", "./Meeting notes.md"],
    ["Meeting%20notes", "Meeting notes"],
    ["sub/C%23%20tips%28draft%29.md", "sub/C# tips(draft).md"],
    ["a%20b.md", "a%20b.md"],
    ["./plan%20%281%29.md", "./plan (1).md"],
    ["100%.md", "100%.md"],
    ["./plain.md", "./plain.md"],
  ])("%j names %j", (url, target) => {
    expect(destinationTarget(url, targets, "note.md")).toBe(target);
  });

  // A link's URL of another scheme never becomes a new note ("file:/etc/passwd.md" was made).
  it.each<[string, string[], string[], string[]]>([
    ["file:///etc/passwd", [], ["file:///etc/passwd"], []],
    ["javascript:alert(1", [], ["javascript:alert(1"], []],
    ["javascript%3Aalert(1)", [], ["javascript:alert(1)"], []],
    ["https://example.com/a", ["https://example.com/a"], [], []],
    ["./New%20note.md", [], [], ["./New note.md"]],
    ["./Meeting%20notes.md", [], ["./Meeting notes.md"], []],
  ])("a link to %j goes outside %j, is opened as %j, is created as %j", (url, external, opened, created) => {
    const seen = { external: [] as string[], opened: [] as string[], created: [] as string[] };
    openLinkUrl(url, {
      getTargets: () => [{ documentId: null, name: "Meeting notes", relPath: "Meeting notes.md" }],
      getDocumentRelPath: () => "links.md",
      onOpenMarkdownLink: (t) => seen.external.push(t),
      onOpenWikilink: (t) => seen.opened.push(t),
      onCreateWikilink: (t) => seen.created.push(t),
      onOpenNotePath: (t) => seen.opened.push(`path ${t}`),
    });
    expect(seen).toEqual({ external, opened, created });
  });

  it("an encoded destination opens the note it names instead of creating another", () => {
    const targets = [{ documentId: null, name: "my notes", relPath: "my notes.md" }];
    const opened: string[] = [];
    const created: string[] = [];
    openLinkTarget(destinationTarget("./my%20notes.md", targets, "links.md"), targets, "links.md", (t) => opened.push(t), (t) => created.push(t));
    expect({ opened, created }).toEqual({ opened: ["./my notes.md"], created: [] });
  });
});
