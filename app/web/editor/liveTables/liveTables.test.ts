import { markdown } from "@codemirror/lang-markdown";
import { EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { afterEach, describe, expect, it, vi } from "vitest";
import { markdownBaseLanguage } from "../language/markdownBaseLanguage";
import { semanticRefreshEffect } from "../theme/semanticRefresh";
import { runTableCommand } from "../tableCommands";
import { cellMarkdown, flushLiveTables, LIVE_TABLE_WRITE_DELAY_MS, liveTableWidgets } from "./liveTables";

const views: EditorView[] = [];
afterEach(() => {
  views.splice(0).forEach((view) => view.destroy());
  vi.useRealTimers();
});

const TABLE = "| a | b |\n| --- | --- |\n| 1 | 2 |";

function mount(doc: string, { readOnly = false } = {}) {
  const reports: string[] = [];
  const view = new EditorView({
    state: EditorState.create({
      doc,
      extensions: [
        markdown({ base: markdownBaseLanguage }),
        EditorState.readOnly.of(readOnly),
        liveTableWidgets(semanticRefreshEffect, () => readOnly),
        EditorView.updateListener.of((update) => update.docChanged && reports.push(update.state.doc.toString())),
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

  it("Tab in the last cell writes back and adds a row", () => {
    const { view, typeInto, cell } = mount(`${TABLE}\n`);
    typeInto(1, 1, "z");
    cell(1, 1).dispatchEvent(new KeyboardEvent("keydown", { key: "Tab", bubbles: true, cancelable: true }));
    expect(view.state.doc.toString()).toBe("| a   | b   |\n| --- | --- |\n| 1   | z   |\n|     |     |\n");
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
