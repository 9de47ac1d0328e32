import { markdown } from "@codemirror/lang-markdown";
import { defaultKeymap, history, historyKeymap, undo } from "@codemirror/commands";
import { EditorState, type Extension } from "@codemirror/state";
import { EditorView, keymap } from "@codemirror/view";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { markdownBaseLanguage } from "../language/markdownBaseLanguage";
import { semanticRefreshEffect } from "../theme/semanticRefresh";
import { runTableCommand } from "../tableCommands";
import { imagePasteAndDrop } from "../imagePaste";
import { findReplaceSearch } from "../input/findReplacePanel";
import { findNext, openSearchPanel, replaceAll, SearchQuery, searchKeymap, setSearchQuery } from "@codemirror/search";
import { caretOnNextLine, cellMarkdown, characterStep, extendCellSelection, flushLiveTables, keepLiveTableEdits, LIVE_TABLE_WRITE_DELAY_MS, liveTableWidgets } from "./liveTables";
import { tableLineDecorations } from "./tableLineDecorations";

const views: EditorView[] = [];
afterEach(() => {
  views.splice(0).forEach((view) => view.destroy());
  vi.useRealTimers();
});

const TABLE = "| a | b |\n| --- | --- |\n| 1 | 2 |";

function mount(doc: string, { readOnly = false, fit = false, extensions = [] as Extension[], notify = (_text: string) => {} } = {}) {
  const reports: string[] = [];
  const view = new EditorView({
    state: EditorState.create({
      doc,
      extensions: [
        markdown({ base: markdownBaseLanguage }),
        EditorState.readOnly.of(readOnly),
        liveTableWidgets(semanticRefreshEffect, () => readOnly, () => fit, notify),
        EditorView.updateListener.of((update) => update.docChanged && reports.push(update.state.doc.toString())),
        extensions,
      ],
    }),
    parent: document.body,
  });
  views.push(view);
  const cell = (row: number, col: number) => view.contentDOM.querySelector<HTMLElement>(`.cm-live-table-cell-content[data-table-row="${row}"][data-table-col="${col}"]`)!;
  const typeInto = (row: number, col: number, text: string) => {
    const content = cell(row, col);
    content.focus();
    content.dispatchEvent(new FocusEvent("focusin", { bubbles: true }));
    content.textContent = text;
    content.dispatchEvent(new Event("input", { bubbles: true }));
  };
  return { view, reports, cell, typeInto };
}

describe("cell text as markdown", () => {
  it.each([
    ["a|b", "a\\|b"],
    ["a\\|b", "a\\|b"],
    ["two\nlines\r\nhere", "two lines here"],
    ["  pad  ", "pad"],
    ["end\\", "end\\"],
  ])("%j → %j", (raw, cell) => {
    expect(cellMarkdown(raw)).toBe(cell);
  });
});

describe("live tables", () => {
  it("keeps its tables through a refresh that changes nothing they show, and redraws them for a setting", () => {
    let fit = false;
    const view = new EditorView({
      state: EditorState.create({
        doc: `${TABLE}\n`,
        extensions: [markdown({ base: markdownBaseLanguage }), liveTableWidgets(semanticRefreshEffect, () => false, () => fit)],
      }),
      parent: document.body,
    });
    views.push(view);
    const wrap = view.contentDOM.querySelector(".cm-live-table-wrap");
    view.dispatch({ effects: semanticRefreshEffect.of(null) });
    expect(view.contentDOM.querySelector(".cm-live-table-wrap")).toBe(wrap);
    expect(wrap?.querySelector("colgroup")).toBeNull();
    fit = true;
    view.dispatch({ effects: semanticRefreshEffect.of(null) });
    expect(view.contentDOM.querySelector(".cm-live-table-wrap colgroup[data-orvex-table-fit]")).not.toBeNull();
  });

  it("draws cells with their raw text, rendered until focused, and none editable when read only", () => {
    const { view, cell } = mount(`| **h** | b |\n| :---: | --- |\n| 1 | 2 |\n`);
    expect(view.contentDOM.querySelector(".cm-live-table-wrap")?.getAttribute("data-table-row-count")).toBe("2");
    expect(cell(0, 0).querySelector("strong")?.textContent).toBe("h");
    expect(cell(0, 0).dataset.rawValue).toBe("**h**");
    expect(cell(0, 0).parentElement?.style.textAlign).toBe("center");
    expect(cell(1, 1).getAttribute("contenteditable")).toBe("plaintext-only");
    const readOnly = mount(TABLE, { readOnly: true });
    expect(readOnly.cell(1, 1).hasAttribute("contenteditable")).toBe(false);
  });

  // A cell shows what the note's reading view shows: "\|" is a pipe there, in code spans too.
  it.each([
    ["`a\\|b`", "<code>a|b</code>"],
    ["c \\| d", "c | d"],
    ["**x\\|y**", "<strong>x|y</strong>"],
    ["a \\\\ b", "a \\ b"],
  ])("a cell of %j shows %j until focused", (raw, html) => {
    const { cell } = mount(`| h | b |\n| --- | --- |\n| ${raw} | 2 |\n`);
    expect(cell(1, 0).dataset.rawValue).toBe(raw);
    expect(cell(1, 0).innerHTML).toBe(html);
  });

  it("keeps a table's DOM when text is typed above it", () => {
    const { view } = mount(`intro\n\n${TABLE}`);
    const wrap = view.contentDOM.querySelector(".cm-live-table-wrap");
    expect(wrap).not.toBeNull();
    view.dispatch({ changes: { from: 0, insert: "more " } });
    expect(view.contentDOM.querySelector(".cm-live-table-wrap")).toBe(wrap);
  });

  it("writes typed text back once the typing pauses, escaping pipes, as one change", () => {
    vi.useFakeTimers();
    const { view, reports, typeInto } = mount(`${TABLE}\n\nafter`);
    typeInto(1, 0, "x|y");
    expect(reports).toEqual([]);
    vi.advanceTimersByTime(LIVE_TABLE_WRITE_DELAY_MS + 10);
    expect(reports).toHaveLength(1);
    expect(view.state.doc.toString()).toBe("| a    | b   |\n| ---- | --- |\n| x\\|y | 2   |\n\nafter");
  });

  it("flushes pending cell text before a table command and when asked (teardown, mode switch)", () => {
    const { view, typeInto } = mount(`${TABLE}\n`);
    typeInto(1, 1, "typed");
    view.dispatch({ selection: { anchor: 2 } });
    expect(runTableCommand(view, "addTableRowBelow")).toBe(true);
    expect(view.state.doc.toString()).toContain("| 1   | typed |");
    const other = mount(`${TABLE}\n`);
    other.typeInto(0, 0, "head");
    flushLiveTables(other.view);
    expect(other.view.state.doc.toString().startsWith("| head |")).toBe(true);
    flushLiveTables(other.view);
    expect(other.reports).toHaveLength(1);
  });

  it("Ctrl+A in a cell selects the cell's text and leaves the editor's selection alone", () => {
    const { view, cell, typeInto } = mount(`intro\n\n${TABLE}\n`, { extensions: [keymap.of(defaultKeymap)] });
    view.dispatch({ selection: { anchor: 2 } });
    typeInto(1, 0, "one two");
    const content = cell(1, 0);
    const press = new KeyboardEvent("keydown", { key: "a", ctrlKey: true, bubbles: true, cancelable: true });
    content.dispatchEvent(press);
    expect(press.defaultPrevented).toBe(true);
    expect(getSelection()!.toString()).toBe("one two");
    expect(document.activeElement).toBe(content);
    expect(view.state.selection.main.from).toBe(2);
    expect(view.state.selection.main.to).toBe(2);
  });

  it("undo pressed in a cell takes back its typing, and the cell shows the note's text again", () => {
    const { view, typeInto, cell } = mount(`${TABLE}\n`, { extensions: [history()] });
    typeInto(1, 0, "new");
    const press = new KeyboardEvent("keydown", { key: "z", ctrlKey: true, bubbles: true, cancelable: true });
    cell(1, 0).dispatchEvent(press);
    // The typing reached the note before the keymap's undo runs.
    expect(view.state.doc.line(3).text).toBe("| new | 2   |");
    expect(undo(view)).toBe(true);
    expect(view.state.doc.toString()).toBe(`${TABLE}\n`);
    expect(document.activeElement).toBe(cell(1, 0));
    expect(cell(1, 0).textContent).toBe("1");
    expect(cell(1, 0).hasAttribute("data-dirty")).toBe(false);
  });

  it("shows what find and replace wrote into its cells, the table in the same shape", () => {
    const { view, cell } = mount(`${TABLE}\n\n2 more`, { extensions: [findReplaceSearch()] });
    view.dispatch({ effects: setSearchQuery.of(new SearchQuery({ search: "2", replace: "x|**y**", literal: true })) });
    expect(replaceAll(view)).toBe(true);
    expect(view.state.doc.toString()).toBe("| a | b |\n| --- | --- |\n| 1 | x\\|**y** |\n\nx|**y** more");
    expect(view.contentDOM.querySelector(".cm-live-table-wrap")?.getAttribute("data-table-col-count")).toBe("2");
    expect([cell(1, 1).dataset.rawValue, cell(1, 1).innerHTML]).toEqual(["x\\|**y**", "x|<strong>y</strong>"]);
  });

  it("Tab in the last cell writes back and adds a row", () => {
    const { view, typeInto, cell } = mount(`${TABLE}\n`);
    typeInto(1, 1, "z");
    cell(1, 1).dispatchEvent(new KeyboardEvent("keydown", { key: "Tab", bubbles: true, cancelable: true }));
    expect(view.state.doc.toString()).toBe("| a   | b   |\n| --- | --- |\n| 1   | z   |\n|     |     |\n");
  });
});

describe("a cell whose typing makes the note too long for live tables", () => {
  it("leaves the keyboard in the cell's text, where the caret was", () => {
    const filler = `${"words ".repeat(49_800)}\n\n`;
    const { view, typeInto } = mount(`${filler}${TABLE}\n\nend`);
    expect(view.contentDOM.querySelector(".cm-live-table-wrap")).not.toBeNull();
    typeInto(1, 1, "2".repeat(700));
    const content = view.contentDOM.querySelector<HTMLElement>(".cm-live-table-cell-content[data-table-row='1'][data-table-col='1']")!;
    const selection = document.getSelection()!;
    selection.setBaseAndExtent(content.firstChild!, 350, content.firstChild!, 350);
    flushLiveTables(view);
    expect(view.contentDOM.querySelector(".cm-live-table-wrap")).toBeNull();
    expect(view.hasFocus).toBe(true);
    const { head } = view.state.selection.main;
    const line = view.state.doc.lineAt(head);
    expect(line.text.startsWith("| 1   | 222")).toBe(true);
    expect(head - line.from).toBe(line.text.indexOf("2") + 350);
  });
});

describe("a paste into a cell", () => {
  const rows = (count: number) => Array.from({ length: count }, (_, i) => `| ${i} | v |`).join("\n");
  it.each([
    ["a few thousand characters into a short table", 2, 3_000, true],
    ["a few thousand characters into a table of a hundred rows", 100, 5_000, false],
    ["megabytes of tab-separated lines", 2, 5_000_000, false],
  ])("%s (table rows %i, pasted characters %i): pasted by the browser %s", (_what, count, length, pasted) => {
    const notices: string[] = [];
    const { cell } = mount(`| n | v |\n| --- | --- |\n${rows(count)}\n`, { notify: (text) => notices.push(text) });
    const content = cell(1, 1);
    content.focus();
    content.dispatchEvent(new FocusEvent("focusin", { bubbles: true }));
    const text = "a\tb|c\n".repeat(length / 6);
    const event = Object.assign(new Event("paste", { bubbles: true, cancelable: true }), { clipboardData: { getData: (type: string) => (type === "text/plain" ? text : "") } });
    const started = performance.now();
    content.dispatchEvent(event);
    expect(performance.now() - started).toBeLessThan(1000);
    expect(event.defaultPrevented).toBe(!pasted);
    expect(notices).toHaveLength(pasted ? 0 : 1);
    if (!pasted) expect(notices[0]).toMatch(/^not pasted: [\d,]+ characters in this table cell would make the note longer than tables are edited in \(300,000 characters\)$/);
  });
});

describe("a change from outside while a cell is being typed in", () => {
  const NOTE = `intro\n\n${TABLE}\n\nend`;
  /** Replaces the text as a reload does: only the part that differs. */
  const reload = (view: EditorView, text: string) => () => {
    const before = view.state.doc.toString();
    let start = 0;
    while (start < Math.min(before.length, text.length) && before[start] === text[start]) start += 1;
    let end = 0;
    while (end < Math.min(before.length, text.length) - start && before[before.length - 1 - end] === text[text.length - 1 - end]) end += 1;
    view.dispatch({ changes: { from: start, to: before.length - end, insert: text.slice(start, text.length - end) } });
  };
  it.each([
    ["elsewhere in the note", "2x", NOTE.replace("intro", "intro from elsewhere"), "kept", "intro from elsewhere\n\n| a   | b   |\n| --- | --- |\n| 1   | 2x  |\n\nend"],
    ["in another cell of the table", "2x", NOTE.replace("| 1 |", "| 7 |"), "kept", "intro\n\n| a   | b   |\n| --- | --- |\n| 7   | 2x  |\n\nend"],
    ["in the very cell", "2x", NOTE.replace("| 2 |", "| 9 |"), "conflict", "intro\n\n| a   | b   |\n| --- | --- |\n| 1   | 2x  |\n\nend"],
    ["taking the cell's row away", "2x", NOTE.replace("\n| 1 | 2 |", "\n| 1 | 2 |\n| 3 | 4 |").replace("| 1 | 2 |\n", ""), "conflict", "intro\n\n| a   | b   |\n| --- | --- |\n| 1   | 2x  |\n\nend"],
    ["taking the table away", "2x", "intro\n\nend", "conflict", "intro\n\n| a   | b   |\n| --- | --- |\n| 1   | 2x  |\n\nend"],
    ["in the very cell, the typing having put its text back", "2", NOTE.replace("| 2 |", "| 9 |"), "kept", NOTE.replace("| 2 |", "| 9 |")],
  ])("%s", (_where, typed, outside, outcome, text) => {
    const { view, typeInto, cell } = mount(NOTE);
    typeInto(1, 1, typed);
    expect(keepLiveTableEdits(view, reload(view, outside))).toBe(outcome);
    flushLiveTables(view);
    expect(view.state.doc.toString()).toBe(text);
    // The typing goes on in its cell.
    expect(document.activeElement).toBe(cell(1, 1));
  });
});

describe("table commands in live preview", () => {
  beforeAll(() => {
    // Waiting for a frame lets the editor measure its text, which jsdom does not lay out.
    const empty = () => Object.assign([], { item: () => null }) as unknown as DOMRectList;
    Range.prototype.getClientRects ??= empty;
    Range.prototype.getBoundingClientRect ??= () => new DOMRect();
  });
  const nextFrame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  const where = () => {
    const active = document.activeElement as HTMLElement | null;
    return active?.classList.contains("cm-live-table-cell-content") ? `${active.dataset.tableRow},${active.dataset.tableCol}` : null;
  };
  // The editor's own cursor cannot stand in a drawn table: without the cell taking the keyboard,
  // what is typed next lands on the line above the table.
  it.each([
    ["inserting a table below a paragraph", "intro\n\n", (doc: string) => doc.length, "insertTable", "1,0", "| Column 1 |"],
    ["adding a row below the cursor's row", `${TABLE}\n`, (doc: string) => doc.indexOf("2"), "addTableRowBelow", "2,1", "|     |     |"],
    ["moving the cursor's column right", `${TABLE}\n`, (doc: string) => doc.indexOf("1 |"), "moveTableColumnRight", "1,1", "| b   | a   |"],
  ] as const)("%s leaves the keyboard in the cell the command chose", async (_, doc, at, command, cell, line) => {
    const { view } = mount(doc);
    view.focus();
    view.dispatch({ selection: { anchor: at(doc) } });
    expect(runTableCommand(view, command)).toBe(true);
    expect(view.state.doc.toString()).toContain(line);
    await nextFrame();
    expect(where()).toBe(cell);
  });

  it("leaves the keyboard alone when the table is not drawn", async () => {
    const { view } = mount("x".repeat(300_001) + "\n\n");
    view.focus();
    view.dispatch({ selection: { anchor: view.state.doc.length } });
    expect(runTableCommand(view, "insertTable")).toBe(true);
    await nextFrame();
    expect(document.activeElement).toBe(view.contentDOM);
  });
});

describe("undoing a row a key added", () => {
  beforeAll(() => {
    const empty = () => Object.assign([], { item: () => null }) as unknown as DOMRectList;
    Range.prototype.getClientRects ??= empty;
    Range.prototype.getBoundingClientRect ??= () => new DOMRect();
  });
  const nextFrame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  const focusedCell = () => {
    const active = document.activeElement as HTMLElement | null;
    return active?.classList.contains("cm-live-table-cell-content") ? `${active.dataset.tableRow},${active.dataset.tableCol}` : null;
  };
  const press = (target: Element, init: KeyboardEventInit) => target.dispatchEvent(new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init }));

  // The new row's cell goes away with the undo: the keyboard must not go with it, or the next
  // letters are lost. It goes back to the cell the key was pressed in.
  it.each([
    ["Tab in the last cell", "Tab", "1,1", "2,0"],
    ["Enter in the last row", "Enter", "1,0", "2,0"],
  ] as const)("%s, then Ctrl+Z: the keyboard is back in the cell the key was pressed in", async (_, key, pressedIn, added) => {
    const doc = `intro\n\n${TABLE}\n\nafter`;
    const { view, cell, typeInto } = mount(doc, { extensions: [history(), keymap.of([...defaultKeymap, ...historyKeymap])] });
    view.dispatch({ selection: { anchor: 2 } });
    const [row, col] = pressedIn.split(",").map(Number) as [number, number];
    typeInto(row, col, row === 1 && col === 1 ? "z" : "y");
    press(cell(row, col), { key });
    await nextFrame();
    expect(focusedCell()).toBe(added);
    expect(view.state.doc.lines).toBe(doc.split("\n").length + 1);
    press(document.activeElement!, { key: "z", ctrlKey: true });
    expect(view.state.doc.lines).toBe(doc.split("\n").length);
    await nextFrame();
    expect(focusedCell()).toBe(pressedIn);
    // What is typed next goes into that cell.
    typeInto(row, col, "typed");
    flushLiveTables(view);
    expect(view.state.doc.toString()).toContain("typed");
    expect(view.state.doc.lines).toBe(doc.split("\n").length);
  });
});

describe("long live tables", () => {
  const long = (rows: number) => `| n | v |\n| --- | --- |\n${Array.from({ length: rows }, (_, i) => `| ${i} | v${i} |`).join("\n")}\n`;
  const bodyRows = (view: EditorView) => view.contentDOM.querySelectorAll(".cm-live-table-wrap tbody:not(.cm-live-table-sizer) tr:not(.cm-live-table-spacer)");

  it("draws the first rows with a stand-in for the rest, and columns sized by their longest text", () => {
    const { view, cell } = mount(long(1000).replace("| 700 | v700 |", "| 700 | the longest value of all |"));
    expect(view.contentDOM.querySelector(".cm-live-table-wrap")?.getAttribute("data-table-row-count")).toBe("1001");
    expect(bodyRows(view).length).toBe(100);
    expect(view.contentDOM.querySelector<HTMLElement>(".cm-live-table-spacer")?.dataset.rows).toBe("900");
    expect(cell(100, 1).dataset.rawValue).toBe("v99");
    expect(cell(101, 1)).toBeNull();
    expect(view.contentDOM.querySelector(".cm-live-table-sizer")?.textContent).toBe("100the longest value of all");
  });

  it("draws, marks and scrolls to the cell of a match the find panel selects, until the selection moves on", async () => {
    // Waiting for a frame lets the editor measure its text, which jsdom does not lay out.
    Range.prototype.getClientRects ??= () => Object.assign([], { item: () => null }) as unknown as DOMRectList;
    Range.prototype.getBoundingClientRect ??= () => new DOMRect();
    const { view, cell } = mount(`intro\n\n${long(1000)}`, { extensions: [findReplaceSearch()] });
    expect(cell(900, 1)).toBeNull();
    const scrolled: Element[] = [];
    const scroll = vi.spyOn(Element.prototype, "scrollIntoView").mockImplementation(function (this: Element) {
      scrolled.push(this);
    });
    try {
      view.dispatch({ effects: setSearchQuery.of(new SearchQuery({ search: "v899 ", literal: true })) });
      expect(findNext(view)).toBe(true);
      const found = cell(900, 1)?.parentElement;
      expect(found?.classList.contains("cm-live-table-found")).toBe(true);
      expect(view.contentDOM.querySelectorAll(".cm-live-table-found")).toHaveLength(1);
      await new Promise((resolve) => requestAnimationFrame(resolve));
      expect(scrolled).toEqual([found]);
      view.dispatch({ selection: { anchor: 0 } });
      expect(view.contentDOM.querySelectorAll(".cm-live-table-found")).toHaveLength(0);
    } finally {
      scroll.mockRestore();
    }
  });

  // Closing the find panel gives the keyboard back at the match; the editor's own cursor cannot
  // stand in a drawn table (typing went to the line below it), so the match's cell takes it.
  it.each([
    ["a body cell", "| name | qty |\n| --- | --- |\n| pen | 1 |\n| cap | 2 |\n\nend", "cap", [2, 0], "cap", "| name | qty |\n| --- | --- |\n| pen | 1 |\n| Z | 2 |\n\nend"],
    ["part of a header cell", "| name | qty |\n| --- | --- |\n| pen | 1 |", "am", [0, 0], "am", "| nZe | qty |\n| --- | --- |\n| pen | 1 |"],
    ["a cell after an escaped pipe", "| a \\| b | c d |\n| --- | --- |\n| 1 | 2 |", "d", [0, 1], "d", "| a \\| b | c Z |\n| --- | --- |\n| 1 | 2 |"],
  ])("Escape in the find panel gives the keyboard to the cell of the match: %s", async (_name, doc, search, [row, col], selected, typed) => {
    Range.prototype.getClientRects ??= () => Object.assign([], { item: () => null }) as unknown as DOMRectList;
    Range.prototype.getBoundingClientRect ??= () => new DOMRect();
    const { view, cell, typeInto } = mount(doc, { extensions: [findReplaceSearch(), keymap.of(searchKeymap)] });
    view.focus();
    openSearchPanel(view);
    view.dispatch({ effects: setSearchQuery.of(new SearchQuery({ search, literal: true })) });
    expect(findNext(view)).toBe(true);
    const field = view.dom.querySelector<HTMLInputElement>(".orvex-cm-search-panel [name=search]")!;
    field.focus();
    field.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true }));
    expect(view.dom.querySelector(".orvex-cm-search-panel")).toBeNull();
    await Promise.resolve();
    expect(document.activeElement).toBe(cell(row!, col!));
    expect(document.getSelection()?.toString()).toBe(selected);
    const text = cell(row!, col!).textContent!;
    const at = text.indexOf(selected);
    typeInto(row!, col!, text.slice(0, at) + "Z" + text.slice(at + selected.length));
    flushLiveTables(view);
    // The row as written back, its padding aside.
    const unpadded = (text: string) => text.replace(/ {2,}/g, " ").replace(/-{3,}/g, "---");
    expect(unpadded(view.state.doc.toString())).toBe(typed);
  });

  it("draws a row when the keys walk into it, and writes a far row back in place", () => {
    vi.useFakeTimers();
    const { view, cell, typeInto, reports } = mount(long(1000));
    const wrap = view.contentDOM.querySelector(".cm-live-table-wrap");
    cell(100, 0).focus();
    cell(100, 0).dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowDown", bubbles: true, cancelable: true }));
    expect(document.activeElement).toBe(cell(101, 0));
    typeInto(101, 1, "typed");
    vi.advanceTimersByTime(LIVE_TABLE_WRITE_DELAY_MS + 10);
    expect(reports).toHaveLength(1);
    expect(view.state.doc.line(103).text).toBe("| 100 | typed |");
    expect(view.contentDOM.querySelector(".cm-live-table-wrap")).toBe(wrap);
    expect(cell(101, 1).dataset.rawValue).toBe("typed");
  });
});

describe("keys and the pointer in cells", () => {
  const key = (target: HTMLElement, name: string) => {
    const event = new KeyboardEvent("keydown", { key: name, bubbles: true, cancelable: true });
    target.dispatchEvent(event);
    return event.defaultPrevented;
  };
  const caretAt = (content: HTMLElement, offset: number) => {
    content.focus();
    const range = document.createRange();
    range.setStart(content.firstChild ?? content, offset);
    range.collapse(true);
    getSelection()!.removeAllRanges();
    getSelection()!.addRange(range);
  };
  const caret = () => {
    const selection = getSelection()!;
    const node = selection.anchorNode!;
    const content = (node.nodeType === Node.TEXT_NODE ? node.parentElement : (node as Element))!.closest<HTMLElement>(".cm-live-table-cell-content")!;
    const before = document.createRange();
    before.selectNodeContents(content);
    before.setEnd(node, selection.anchorOffset);
    return { row: content.getAttribute("data-table-row"), col: content.getAttribute("data-table-col"), offset: before.toString().length };
  };

  it("Left and Right move by one character and cross into the neighbouring cell at the ends", () => {
    const { cell } = mount("| ab | cd |\n| --- | --- |\n| ef | gh |\n");
    caretAt(cell(0, 1), 1);
    cell(0, 1).dataset.renderMode = "source";
    expect(key(cell(0, 1), "ArrowLeft")).toBe(true);
    expect(caret()).toEqual({ row: "0", col: "1", offset: 0 });
    key(cell(0, 1), "ArrowLeft");
    expect(caret()).toEqual({ row: "0", col: "0", offset: 2 });
    caretAt(cell(0, 1), 2);
    key(cell(0, 1), "ArrowRight");
    expect(caret()).toEqual({ row: "1", col: "0", offset: 0 });
    caretAt(cell(1, 1), 2);
    expect(key(cell(1, 1), "ArrowRight")).toBe(true);
    expect(caret()).toEqual({ row: "1", col: "1", offset: 2 });
  });

  it("Left and Right step over an emoji and a letter with its accent whole", () => {
    const { cell } = mount("| a\u{1F44D}b | e\u0301z |\n| --- | --- |\n| c | d |\n");
    cell(0, 0).dataset.renderMode = "source";
    caretAt(cell(0, 0), 4);
    key(cell(0, 0), "ArrowLeft");
    key(cell(0, 0), "ArrowLeft");
    expect(caret()).toEqual({ row: "0", col: "0", offset: 1 });
    cell(0, 1).dataset.renderMode = "source";
    caretAt(cell(0, 1), 0);
    key(cell(0, 1), "ArrowRight");
    expect(caret()).toEqual({ row: "0", col: "1", offset: 2 });
  });

  it.each([
    ["one\ntwo", 5, "up", 1],
    ["long line\nab", 11, "up", 1],
    ["ab\nlong line", 2, "down", 5],
    ["one\ntwo", 2, "up", null],
    ["one\ntwo", 6, "down", null],
  ] as const)("in %j from %i, %s goes to %j", (text, offset, direction, expected) => {
    expect(caretOnNextLine(text, offset, direction)).toBe(expected);
  });

  it("Up and Down move between the lines of a cell before leaving it", () => {
    const { cell } = mount("| a | b |\n| --- | --- |\n| c | d |\n");
    const content = cell(1, 0);
    content.focus();
    content.dataset.renderMode = "source";
    content.textContent = "first\nsecond";
    caretAt(content, 9);
    expect(key(content, "ArrowUp")).toBe(true);
    expect(caret()).toEqual({ row: "1", col: "0", offset: 3 });
    key(content, "ArrowUp");
    expect(document.activeElement).toBe(cell(0, 0));
  });

  it.each([
    // [text, caret, step, caret after]
    ["abc", 1, -1, 0],
    ["a\u{1F44D}b", 3, -1, 1],
    ["a\u{1F44D}\u{1F3FD}b", 1, 1, 5],
    ["e\u0301z", 2, -1, 0],
    ["e\u0301z", 0, 1, 2],
    ["\u{1F1E9}\u{1F1EA}", 4, -1, 0],
    ["x\u{1F44D}", 2, -1, 1],
    ["abc", 0, -1, 0],
    ["abc", 3, 1, 3],
  ] as const)("in %j a step from %i by %i lands at %i, never inside a character as drawn", (text, offset, direction, expected) => {
    expect(characterStep(text, offset, direction)).toBe(expected);
  });

  it.each([
    ["abc", 1, "ArrowLeft", 0],
    ["a\u{1F44D}", 3, "ArrowLeft", 1],
    ["abc", 0, "ArrowLeft", null],
    ["abc", 2, "ArrowRight", 3],
    ["abc", 3, "ArrowRight", null],
    ["one\ntwo", 6, "ArrowUp", 2],
    ["one\ntwo", 2, "ArrowUp", 0],
    ["one\ntwo", 0, "ArrowUp", null],
    ["one\ntwo", 1, "ArrowDown", 5],
    ["one\ntwo", 5, "ArrowDown", 7],
    ["one\ntwo", 7, "ArrowDown", null],
  ] as const)("Shift+arrow in %j from %i, %s, moves the selection's end to %j", (text, focus, direction, expected) => {
    expect(extendCellSelection(text, focus, direction)).toBe(expected);
  });

  it("Shift+arrows select within the cell; at its edge a selection stays and a bare caret crosses over", () => {
    const { cell } = mount("| abc | d |\n| --- | --- |\n| e | f |\n");
    const shift = (target: HTMLElement, name: string) => {
      const event = new KeyboardEvent("keydown", { key: name, shiftKey: true, bubbles: true, cancelable: true });
      target.dispatchEvent(event);
      return event.defaultPrevented;
    };
    const content = cell(0, 0);
    content.dataset.renderMode = "source";
    caretAt(content, 1);
    expect(shift(content, "ArrowRight")).toBe(true);
    shift(content, "ArrowRight");
    expect(getSelection()!.toString()).toBe("bc");
    expect(shift(content, "ArrowRight")).toBe(true);
    expect(getSelection()!.toString()).toBe("bc");
    expect(document.activeElement).toBe(content);
    shift(content, "ArrowLeft");
    shift(content, "ArrowLeft");
    shift(content, "ArrowLeft");
    expect(getSelection()!.toString()).toBe("a");
    expect(getSelection()!.focusOffset).toBe(0);
    shift(content, "ArrowUp");
    expect(getSelection()!.toString()).toBe("a");
    shift(content, "ArrowDown");
    expect(getSelection()!.toString()).toBe("bc");
    caretAt(content, 3);
    shift(content, "ArrowRight");
    expect(caret()).toEqual({ row: "0", col: "1", offset: 0 });
  });

  it("a press on a cell's padding edits its text with the caret under the pointer, or at its end", () => {
    const { cell } = mount("| **abc** | d |\n| --- | --- |\n| e | f |\n");
    const press = (target: HTMLElement) => {
      const event = new MouseEvent("mousedown", { button: 0, bubbles: true, cancelable: true, clientX: 5, clientY: 5 });
      target.dispatchEvent(event);
      return event.defaultPrevented;
    };
    const lookup = document as { caretRangeFromPoint?: (x: number, y: number) => Range };
    lookup.caretRangeFromPoint = () => {
      const range = document.createRange();
      range.setStart(cell(0, 0).firstChild!, 3);
      return range;
    };
    try {
      expect(press(cell(0, 0).parentElement!)).toBe(true);
      expect(cell(0, 0).textContent).toBe("**abc**");
      expect(caret()).toEqual({ row: "0", col: "0", offset: 3 });
    } finally {
      delete lookup.caretRangeFromPoint;
    }
    press(cell(1, 1).parentElement!);
    expect(caret()).toEqual({ row: "1", col: "1", offset: 1 });
  });

  it.each([
    // [what is dropped, the cell dropped on, the table's lines after it]
    ["text", { "text/plain": "x|y\nz" }, [1, 1], ["| a   | b       |", "| --- | ------- |", "| 1   | 2x\\|y z |"]],
    ["text on a header cell", { "text/plain": "head" }, [0, 0], ["| ahead | b   |", "| ----- | --- |", "| 1     | 2   |"]],
    ["a file", { "text/plain": "" }, [1, 1], ["| a | b |", "| --- | --- |", "| 1 | 2 |"]],
  ] as const)("%s dropped on a cell goes into that cell's text, written back at once", (_, data, [row, col], lines) => {
    const { view, cell } = mount(`${TABLE}\n\nafter`);
    const drop = new Event("drop", { bubbles: true, cancelable: true });
    const files = data["text/plain"] ? [] : [new File(["x"], "x.png", { type: "image/png" })];
    Object.defineProperty(drop, "dataTransfer", { value: { files, getData: (type: string) => (data as Record<string, string>)[type] ?? "" } });
    cell(row, col).dispatchEvent(drop);
    expect(view.state.doc.toString().split("\n").slice(0, 3)).toEqual(lines);
    if (files.length === 0) expect(document.activeElement).toBe(cell(row, col));
  });

  it("an image dropped on a cell has its link put into that cell's text, not after the table's last row", () => {
    const heads: number[] = [];
    const images = imagePasteAndDrop(() => () => heads.push(views.at(-1)!.state.selection.main.head));
    const { view, cell } = mount(`${TABLE}\n\nafter`, { extensions: [images] });
    const drop = new Event("drop", { bubbles: true, cancelable: true });
    const files = [new File(["x"], "x.png", { type: "image/png" })];
    Object.defineProperty(drop, "dataTransfer", { value: { files, items: [], getData: () => "" } });
    cell(1, 0).dispatchEvent(drop);
    expect(drop.defaultPrevented).toBe(true);
    // The link goes in right after the cell's text "1", in the table's last row.
    expect(heads).toEqual([view.state.doc.toString().indexOf("| 1 |") + 3]);
  });

  it("a right click chooses the cell: pending text is written, the cursor goes there, no browser menu", () => {
    const addColumn = keymap.of([{ key: "Mod-Shift-Alt-c", run: (view) => runTableCommand(view, "addTableColumnRight") }]);
    const { view, typeInto, cell } = mount(`${TABLE}\n\nafter`, { extensions: [addColumn] });
    typeInto(1, 0, "new");
    const press = new MouseEvent("mousedown", { button: 2, bubbles: true, cancelable: true });
    cell(1, 1).dispatchEvent(press);
    expect(press.defaultPrevented).toBe(true);
    expect(view.dom.classList.contains("cm-table-context-menu-open")).toBe(true);
    const menu = new MouseEvent("contextmenu", { button: 2, bubbles: true, cancelable: true });
    cell(1, 1).dispatchEvent(menu);
    expect(menu.defaultPrevented).toBe(true);
    // The chosen cell has the keyboard: what is typed next goes into it.
    expect(document.activeElement).toBe(cell(1, 1));
    expect(view.state.doc.line(3).text).toBe("| new | 2   |");
    const head = view.state.selection.main.head;
    expect(view.state.doc.sliceString(head, head + 1)).toBe("2");
    // The command's keys, pressed there, act on the chosen cell.
    cell(1, 1).dispatchEvent(new KeyboardEvent("keydown", { key: "C", keyCode: 67, ctrlKey: true, shiftKey: true, altKey: true, bubbles: true, cancelable: true }));
    expect(view.state.doc.line(1).text).toBe("| a   | b   |     |");
    expect(view.dom.classList.contains("cm-table-context-menu-open")).toBe(false);
  });

  // A table command pressed in a cell changes the table under it; the typing goes on in the cell
  // the command leaves the cursor in, which shows the note's text, and writes only that cell.
  const three = "| name | qty |\n| --- | --- |\n| pen | 1 |\n| ink | 2 |\n| cap | 3 |\n";
  const commandKeys = keymap.of(
    (
      [
        ["Mod-Shift-Alt-ArrowDown", "moveTableRowDown"],
        ["Mod-Shift-Alt-ArrowUp", "moveTableRowUp"],
        ["Mod-Shift-Alt-ArrowRight", "moveTableColumnRight"],
        ["Mod-Shift-Alt-]", "addTableRowBelow"],
        ["Mod-Shift-Alt-=", "addTableColumnRight"],
        ["Mod-Shift-Alt-d", "sortTableByColumnDesc"],
      ] as const
    ).map(([key, name]) => ({ key, run: (view: EditorView) => runTableCommand(view, name) })),
  );
  it.each([
    ["moving the row down", "ArrowDown", [2, 0], [3, 0], ["name | qty", "pen | 1", "cap | 3", "inkZ | 2"]],
    ["moving the row up", "ArrowUp", [2, 0], [1, 0], ["name | qty", "inkZ | 2", "pen | 1", "cap | 3"]],
    ["moving the column right", "ArrowRight", [2, 0], [2, 1], ["qty | name", "1 | pen", "2 | inkZ", "3 | cap"]],
    ["adding a row below", "]", [1, 1], [2, 1], ["name | qty", "pen | 1", "| Z", "ink | 2", "cap | 3"]],
    ["adding a column right", "=", [1, 0], [1, 1], ["name | | qty", "pen | Z | 1", "ink | | 2", "cap | | 3"]],
    ["sorting the column descending", "d", [1, 0], [1, 0], ["name | qty", "penZ | 1", "ink | 2", "cap | 3"]],
  ] as const)("after %s from a cell, typing goes into the cell the cursor went to", async (_, key, [row, col], [toRow, toCol], rows) => {
    const { view, typeInto, cell } = mount(three, { extensions: [commandKeys] });
    typeInto(row, col, cell(row, col).textContent!);
    const press = new KeyboardEvent("keydown", { key, ctrlKey: true, shiftKey: true, altKey: true, bubbles: true, cancelable: true });
    cell(row, col).dispatchEvent(press);
    expect(press.defaultPrevented).toBe(true);
    await Promise.resolve();
    expect(document.activeElement).toBe(cell(toRow, toCol));
    typeInto(toRow, toCol, `${cell(toRow, toCol).textContent}Z`);
    flushLiveTables(view);
    // The table's rows without the divider, cells as "a | b".
    const table = view.state.doc
      .toString()
      .split("\n")
      .filter((line) => line.startsWith("|") && !line.includes("---"))
      .map((line) => line.slice(1, -1).trim().replace(/ +/g, " "));
    expect(table).toEqual(rows);
  });
});

describe("editor keys pressed in a cell", () => {
  // The editor's cursor stands on "second", outside the table: a key pressed in a cell must not
  // change the note there, out of sight.
  const NOTE = "first\nsecond words\n\n| a | b |\n| --- | --- |\n| one two | x |\n| three | y |\n";
  const setUp = (row: number, col: number, offset: number, extensions: Extension[] = []) => {
    const mounted = mount(NOTE, { extensions: [keymap.of(defaultKeymap), extensions] });
    const { view, cell } = mounted;
    view.dispatch({ selection: { anchor: NOTE.indexOf("words") + 5 } });
    const content = cell(row, col);
    content.focus();
    content.dispatchEvent(new FocusEvent("focusin", { bubbles: true }));
    const range = document.createRange();
    range.setStart(content.firstChild ?? content, offset);
    getSelection()!.removeAllRanges();
    getSelection()!.addRange(range);
    return mounted;
  };
  const press = (target: HTMLElement, key: string, modifiers: KeyboardEventInit) => {
    const event = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...modifiers });
    target.dispatchEvent(event);
    return event;
  };
  const lines = (view: EditorView) => view.state.doc.toString().split("\n");

  it.each([
    // [keys, the cell pressed in and its caret, the note's lines after it]
    ["Ctrl+Backspace", "Backspace", { ctrlKey: true }, [1, 0, 3], NOTE.split("\n")],
    ["Ctrl+Delete", "Delete", { ctrlKey: true }, [1, 0, 0], NOTE.split("\n")],
    ["Ctrl+ArrowLeft", "ArrowLeft", { ctrlKey: true }, [1, 0, 3], NOTE.split("\n")],
    ["Alt+ArrowUp", "ArrowUp", { altKey: true }, [2, 0, 0], ["first", "second words", "", "| a | b |", "| --- | --- |", "| three | y |", "| one two | x |", ""]],
    ["Ctrl+Shift+K", "K", { ctrlKey: true, shiftKey: true, keyCode: 75 }, [1, 1, 0], ["first", "second words", "", "| a | b |", "| --- | --- |", "| three | y |", ""]],
    ["Ctrl+]", "]", { ctrlKey: true }, [2, 1, 0], ["first", "second words", "", "| a | b |", "| --- | --- |", "| one two | x |", "  | three | y |", ""]],
  ] as const)("%s acts in the cell's table, never on the note at the editor's own cursor", (_, key, modifiers, [row, col, offset], expected) => {
    const { view, cell } = setUp(row, col, offset);
    press(cell(row, col), key, modifiers);
    expect(lines(view)).toEqual(expected);
  });

  it("Ctrl+Shift+T in a cell puts the new table where the editor's cursor is, leaving the cell's table whole", () => {
    const insert = keymap.of([{ key: "Mod-Shift-t", run: (view) => runTableCommand(view, "insertTable") }]);
    const { view, cell } = setUp(1, 0, 3, [insert]);
    // As a keyboard sends it: each modifier is a key of its own first.
    press(cell(1, 0), "Control", { ctrlKey: true });
    press(cell(1, 0), "Shift", { ctrlKey: true, shiftKey: true });
    press(cell(1, 0), "T", { ctrlKey: true, shiftKey: true, keyCode: 84 });
    const text = view.state.doc.toString();
    expect(text).toContain("\n| a | b |\n| --- | --- |\n| one two | x |\n| three | y |\n");
    expect(text.startsWith("first\nsecond words\n| Column 1 ")).toBe(true);
  });

  it("a key's command finds the editor's selection where the cell's selection is", () => {
    const seen: string[] = [];
    const record = keymap.of([{ key: "Alt-q", run: (view) => (seen.push(view.state.sliceDoc(view.state.selection.main.from, view.state.selection.main.to)), true) }]);
    const { cell } = setUp(1, 0, 0, [record]);
    const content = cell(1, 0);
    getSelection()!.setBaseAndExtent(content.firstChild!, 4, content.firstChild!, 7);
    press(content, "q", { altKey: true });
    expect(seen).toEqual(["two"]);
  });

  it.each([
    ["Ctrl+Home", "Home", {}, 0, ""],
    ["Ctrl+End", "End", {}, 7, ""],
    ["Ctrl+Shift+Home", "Home", { shiftKey: true }, 0, "one"],
    ["Ctrl+Shift+End", "End", { shiftKey: true }, 7, " two"],
  ] as const)("%s goes to the cell text's edge and keeps the keyboard in the cell", (_, key, modifiers, focus, selected) => {
    const { view, cell } = setUp(1, 0, 3);
    const head = view.state.selection.main.head;
    const event = press(cell(1, 0), key, { ctrlKey: true, ...modifiers });
    expect(event.defaultPrevented).toBe(true);
    expect(document.activeElement).toBe(cell(1, 0));
    expect(getSelection()!.toString()).toBe(selected);
    expect(getSelection()!.focusOffset).toBe(focus);
    expect(view.state.selection.main.head).toBe(head);
  });

  it.each([
    ["PageDown", {}, 7, ""],
    ["PageUp", {}, 0, ""],
    ["Shift+PageDown", { shiftKey: true }, 7, " two"],
    ["Shift+PageUp", { shiftKey: true }, 0, "one"],
  ] as const)("%s goes to the cell text's edge and keeps the keyboard in the cell", (name, modifiers, focus, selected) => {
    const { cell } = setUp(1, 0, 3);
    const event = press(cell(1, 0), name.replace("Shift+", ""), modifiers);
    expect(event.defaultPrevented).toBe(true);
    expect(document.activeElement).toBe(cell(1, 0));
    expect(getSelection()!.toString()).toBe(selected);
    const range = document.createRange();
    range.selectNodeContents(cell(1, 0));
    range.setEnd(getSelection()!.focusNode!, getSelection()!.focusOffset);
    expect(range.toString().length).toBe(focus);
  });

  it.each([
    ["deleteContentBackward", 0, true],
    ["deleteContentBackward", 1, false],
    ["deleteWordBackward", 0, true],
    ["deleteContentForward", 7, true],
    ["deleteWordForward", 6, false],
    ["insertText", 0, false],
  ] as const)("%s with the caret at %i of the cell's text is kept out of the next cell: %s", (inputType, offset, prevented) => {
    const { cell } = setUp(1, 0, offset);
    const event = new InputEvent("beforeinput", { inputType, bubbles: true, cancelable: true });
    cell(1, 0).dispatchEvent(event);
    expect(event.defaultPrevented).toBe(prevented);
  });
});

describe("entering a table from the text", () => {
  it.each([
    ["ArrowDown from the line above", "0,0", `intro\n${TABLE}\n`, 1, "ArrowDown"],
    ["ArrowDown from above its table-cols line", "0,0", `intro\n<!-- table-cols: 120,80 -->\n${TABLE}\n`, 1, "ArrowDown"],
    ["ArrowUp from the line below", "1,0", `${TABLE}\nafter`, 4, "ArrowUp"],
    ["ArrowUp from below a table under a table-cols line", "1,0", `<!-- table-cols: 120,80 -->\n${TABLE}\nafter`, 5, "ArrowUp"],
    ["ArrowDown with a blank line between", null, `intro\n\n${TABLE}\n`, 1, "ArrowDown"],
    ["ArrowUp from the line above", null, `intro\n${TABLE}\n`, 1, "ArrowUp"],
  ] as const)("%s focuses cell %j", (_, expected, doc, lineNumber, key) => {
    const { view, cell } = mount(doc);
    view.focus();
    view.dispatch({ selection: { anchor: view.state.doc.line(lineNumber).from } });
    const event = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true });
    view.contentDOM.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(expected !== null);
    const [row, col] = (expected ?? "-1,-1").split(",").map(Number);
    if (expected !== null) expect(document.activeElement).toBe(cell(row!, col!));
    else expect(document.activeElement?.classList.contains("cm-live-table-cell-content")).toBe(false);
  });
});

describe("leaving a table for the text", () => {
  /** Presses `key` in a cell with the caret at the start of its source. */
  const pressAtCellStart = (content: HTMLElement, key: string) => {
    content.focus();
    content.dataset.renderMode = "source";
    const range = document.createRange();
    range.setStart(content.firstChild!, 0);
    getSelection()!.removeAllRanges();
    getSelection()!.addRange(range);
    content.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
  };

  it.each([
    ["ArrowUp from the header under a table-cols line goes to the end of the line above it", `intro\n<!-- table-cols: 120,80 -->\n${TABLE}\nafter`, 0, "ArrowUp", 5],
    ["ArrowDown from the last row goes to the start of the line below", `intro\n${TABLE}\nafter`, 1, "ArrowDown", `intro\n${TABLE}\n`.length],
  ] as const)("%s", (_, doc, row, key, head) => {
    const { view, cell } = mount(doc);
    pressAtCellStart(cell(row, 0), key);
    expect(view.state.selection.main.head).toBe(head);
    expect(view.state.doc.toString()).toBe(doc);
  });

  it.each([
    ["a table", `${TABLE}\nafter`],
    ["a table under a table-cols line", `<!-- table-cols: 120,80 -->\n${TABLE}\nafter`],
  ])("ArrowUp from the header of %s starting the note opens a line above it for the cursor", (_, doc) => {
    const { view, cell } = mount(doc);
    pressAtCellStart(cell(0, 0), "ArrowUp");
    expect(view.state.doc.toString()).toBe(`\n${doc}`);
    expect(view.state.selection.main.head).toBe(0);
    view.dispatch(view.state.replaceSelection("Title"));
    expect(view.state.doc.toString()).toBe(`Title\n${doc}`);
  });

  // The typing widens the table: where it ends is read after the typing is in the note.
  const typed = "| a     | b   |\n| ----- | --- |\n| wider | 2   |";
  it.each([
    ["at the end of the note gets a line of its own below the table", TABLE, `${typed}\n`, `${typed}\n`.length],
    ["with text below goes to the start of that line", `${TABLE}\nafter`, `${typed}\nafter`, `${typed}\n`.length],
    ["with a blank line below goes to that line", `${TABLE}\n\nafter`, `${typed}\n\nafter`, `${typed}\n`.length],
  ] as const)("ArrowDown from a last row just typed in, %s", (_, doc, expected, head) => {
    const { view, cell, typeInto } = mount(doc);
    typeInto(1, 0, "wider");
    const content = cell(1, 0);
    const range = document.createRange();
    range.setStart(content.firstChild!, "wider".length);
    getSelection()!.removeAllRanges();
    getSelection()!.addRange(range);
    content.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowDown", bubbles: true, cancelable: true }));
    expect(view.state.doc.toString()).toBe(expected);
    expect(view.state.selection.main.head).toBe(head);
  });

  it("ArrowUp from a header just typed in goes to the end of the line above, the typing kept", () => {
    const { view, cell, typeInto } = mount(`intro\n${TABLE}`);
    typeInto(0, 0, "head");
    const content = cell(0, 0);
    const range = document.createRange();
    range.setStart(content.firstChild!, 0);
    getSelection()!.removeAllRanges();
    getSelection()!.addRange(range);
    content.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowUp", bubbles: true, cancelable: true }));
    expect(view.state.doc.toString()).toBe("intro\n| head | b   |\n| ---- | --- |\n| 1    | 2   |");
    expect(view.state.selection.main.head).toBe("intro".length);
  });
});

describe("column groups", () => {
  it("takes widths from a table-cols line above, hiding it in the table", () => {
    const { view } = mount(`intro\n<!-- table-cols: 120,80 -->\n${TABLE}\n`);
    const cols = Array.from(view.contentDOM.querySelectorAll<HTMLElement>(".cm-live-table-wrap colgroup[data-orvex-table-cols] col"));
    expect(cols.map((col) => col.style.width)).toEqual(["120px", "80px"]);
    expect(view.contentDOM.textContent).not.toContain("table-cols");
  });

  it("fits the columns to the width by their text when asked", () => {
    const { view } = mount(`| name | a much longer heading |\n| --- | --- |\n| x | y |\n`, { fit: true });
    const widths = Array.from(view.contentDOM.querySelectorAll<HTMLElement>("colgroup[data-orvex-table-fit] col")).map((col) => parseFloat(col.style.width));
    expect(widths).toHaveLength(2);
    expect(widths[0]! + widths[1]!).toBeCloseTo(100, 3);
    expect(widths[1]!).toBeGreaterThan(widths[0]!);
    expect(mount(TABLE).view.contentDOM.querySelector("colgroup")).toBeNull();
  });

  it("writes a cell of a table under a table-cols line back into that table", () => {
    const { view, typeInto } = mount(`<!-- table-cols: 120,80 -->\n${TABLE}\n`);
    typeInto(1, 1, "z");
    flushLiveTables(view);
    expect(view.state.doc.toString()).toBe("<!-- table-cols: 120,80 -->\n| a   | b   |\n| --- | --- |\n| 1   | z   |\n");
  });
});

describe("table lines as text", () => {
  it("marks table lines, the cursor's row and its cell", () => {
    const view = new EditorView({
      state: EditorState.create({ doc: `para\n\n${TABLE}\n`, extensions: [markdown({ base: markdownBaseLanguage }), tableLineDecorations(semanticRefreshEffect)] }),
      parent: document.body,
    });
    views.push(view);
    view.dispatch({ selection: { anchor: view.state.doc.toString().indexOf("2") } });
    const lines = Array.from(view.contentDOM.querySelectorAll(".cm-line"));
    expect(lines.map((line) => line.className.includes("cm-table-line"))).toEqual([false, false, true, true, true, false]);
    expect(lines[4]!.classList.contains("cm-table-active-row")).toBe(true);
    expect(view.contentDOM.querySelector(".cm-table-active-cell")?.textContent).toBe("2");
    view.dispatch({ selection: { anchor: 0 } });
    expect(view.contentDOM.querySelector(".cm-table-active-row, .cm-table-active-cell")).toBeNull();
  });
});
