import { Text } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import * as engine from "./tableEngine";
import type { TableAlignment, TableEdit } from "./tableEngine";
import * as oracle from "../../test/tableEngineOracle";

// "‸" marks the cursor in the cases below (a pipe would be read as a table pipe).
function split(marked: string): { text: string; pos: number } {
  const pos = marked.indexOf("‸");
  if (pos < 0) throw new Error(`case without a cursor: ${marked}`);
  return { text: marked.slice(0, pos) + marked.slice(pos + 1), pos };
}

function apply(text: string, edit: TableEdit | null): string | null {
  if (!edit) return null;
  const next = edit.change ? text.slice(0, edit.change.from) + edit.change.insert + text.slice(edit.change.to) : text;
  return next.slice(0, edit.selection) + "‸" + next.slice(edit.selection);
}

const T = (...lines: string[]) => lines.join("\n");

// A small table with outer pipes in every row, cursor placed by the case.
const base = (cursorRow: number, cursorCol: number) => {
  const rows = [
    ["| a | b |", 2, 6],
    ["| --- | --- |", 2, 8],
    ["| 1 | 2 |", 2, 6],
    ["| 3 | 4 |", 2, 6],
  ] as const;
  return rows
    .map(([line, c0, c1], r) => (r === cursorRow ? line.slice(0, cursorCol === 0 ? c0 : c1) + "‸" + line.slice(cursorCol === 0 ? c0 : c1) : line))
    .join("\n");
};

type OperationCase = [name: string, run: (text: string, pos: number) => TableEdit | null, input: string, expected: string | null];

const cases: OperationCase[] = [
  ["format keeps the cell", engine.formatTableAt, T("a|b", "---|:---:", "x‸|y"), T("| a   | b   |", "| --- | :---: |", "| ‸x   | y   |")],
  ["insert row below", (t, p) => engine.insertTableRow(t, p), base(2, 1), T("| a   | b   |", "| --- | --- |", "| 1   | 2   |", "|     | ‸    |", "| 3   | 4   |")],
  ["insert row above", (t, p) => engine.insertTableRow(t, p, "above"), base(2, 0), T("| a   | b   |", "| --- | --- |", "| ‸    |     |", "| 1   | 2   |", "| 3   | 4   |")],
  ["insert row from the header", (t, p) => engine.insertTableRow(t, p, "above"), base(0, 0), T("| a   | b   |", "| --- | --- |", "| ‸    |     |", "| 1   | 2   |", "| 3   | 4   |")],
  ["remove row", engine.removeTableRowAt, base(2, 1), T("| a   | b   |", "| --- | --- |", "| 3   | ‸4   |")],
  ["remove last row", engine.removeTableRowAt, base(3, 0), T("| a   | b   |", "| --- | --- |", "| ‸1   | 2   |")],
  ["remove on the header", engine.removeTableRowAt, base(0, 0), null],
  ["remove the only row empties it", engine.removeTableRowAt, T("| a | b |", "|---|---|", "| ‸1 | 2 |"), T("| a   | b   |", "| --- | --- |", "| ‸    |     |")],
  ["remove empty row", engine.removeEmptyTableRow, T("| a |", "|---|", "| 1 |", "|  ‸ |"), T("| a   |", "| --- |", "| ‸1   |")],
  ["remove empty row keeps a full row", engine.removeEmptyTableRow, base(2, 0), null],
  ["remove empty row keeps the only row", engine.removeEmptyTableRow, T("| a |", "|---|", "| ‸ |"), null],
  ["duplicate row", engine.duplicateTableRowAt, base(2, 1), T("| a   | b   |", "| --- | --- |", "| 1   | 2   |", "| 1   | ‸2   |", "| 3   | 4   |")],
  ["duplicate from the header copies row 1", engine.duplicateTableRowAt, base(0, 0), T("| a   | b   |", "| --- | --- |", "| 1   | 2   |", "| ‸1   | 2   |", "| 3   | 4   |")],
  ["duplicate without body rows", engine.duplicateTableRowAt, T("| a‸ |", "|---|"), T("| a   |", "| --- |", "| ‸    |")],
  ["move row down", (t, p) => engine.moveTableRow(t, p, "down"), base(2, 0), T("| a   | b   |", "| --- | --- |", "| 3   | 4   |", "| ‸1   | 2   |")],
  ["move first row up", (t, p) => engine.moveTableRow(t, p, "up"), base(2, 0), null],
  ["move last row down", (t, p) => engine.moveTableRow(t, p, "down"), base(3, 0), null],
  ["insert column right", (t, p) => engine.insertTableColumn(t, p), base(2, 0), T("| a   |     | b   |", "| --- | --- | --- |", "| 1   | ‸    | 2   |", "| 3   |     | 4   |")],
  ["insert column left", (t, p) => engine.insertTableColumn(t, p, "left"), base(0, 0), T("| ‸    | a   | b   |", "| --- | --- | --- |", "|     | 1   | 2   |", "|     | 3   | 4   |")],
  ["remove last column", engine.removeTableColumnAt, base(2, 1), T("| a   |", "| --- |", "| ‸1   |", "| 3   |")],
  ["remove the only column", engine.removeTableColumnAt, T("| ‸a |", "|---|"), null],
  ["duplicate column", engine.duplicateTableColumnAt, T("| a | b |", "|:---|---|", "| ‸1 | 2 |"), T("| a   | a   | b   |", "| :--- | :--- | --- |", "| 1   | ‸1   | 2   |")],
  ["move column right", (t, p) => engine.moveTableColumn(t, p, "right"), T("| a | b |", "|---:|---|", "| ‸1 | 2 |"), T("| b   | a   |", "| --- | ---: |", "| 2   | ‸1   |")],
  ["move column left at the edge", (t, p) => engine.moveTableColumn(t, p, "left"), base(2, 0), null],
  ["align center", (t, p) => engine.setTableColumnAlignment(t, p, "center"), base(2, 1), T("| a   | b   |", "| --- | :---: |", "| 1   | ‸2   |", "| 3   | 4   |")],
  ["sort asc from the header", (t, p) => engine.sortTableByColumn(t, p), T("| k‸ |", "|---|", "| item 10 |", "| item 9 |", "| Item 2 |"), T("| k       |", "| ------- |", "| ‸Item 2  |", "| item 9  |", "| item 10 |")],
  ["sort desc keeps equal keys in order", (t, p) => engine.sortTableByColumn(t, p, "desc"), T("| k | v |", "|---|---|", "| a | 1 |", "| ‸b | 2 |", "| A | 3 |"), T("| k   | v   |", "| --- | --- |", "| b   | 2   |", "| ‸a   | 1   |", "| A   | 3   |")],
  ["sort needs two rows", (t, p) => engine.sortTableByColumn(t, p), T("| k |", "|---|", "| ‸a |"), null],
  ["set cells", (t, p) => engine.setTableCells(t, p, [{ row: 0, col: 1, value: "Head" }, { row: 9, col: 9, value: "x" }]), base(2, 0), T("| a   | Head |", "| --- | ---- |", "| 1   | 2    |", "| 3   | ‸x    |")],
  ["set no cells only moves", (t, p) => engine.setTableCells(t, p, []), T("| a |  b |", "|---|---|", "|1 | 2‸ |"), T("| a |  b |", "|---|---|", "|1 | ‸2 |")],
  ["select a cell", (t, p) => engine.selectTableCell(t, p, 2, 1), base(0, 0), base(3, 1)],
  ["next cell", (t, p) => engine.moveToAdjacentTableCell(t, p, "next"), base(2, 0), base(2, 1)],
  ["next cell wraps", (t, p) => engine.moveToAdjacentTableCell(t, p, "next"), base(2, 1), base(3, 0)],
  ["next cell from the last appends a row", (t, p) => engine.moveToAdjacentTableCell(t, p, "next"), base(3, 1), T("| a   | b   |", "| --- | --- |", "| 1   | 2   |", "| 3   | 4   |", "| ‸    |     |")],
  ["previous cell wraps up", (t, p) => engine.moveToAdjacentTableCell(t, p, "previous"), base(3, 0), base(2, 1)],
  ["previous from the first header cell", (t, p) => engine.moveToAdjacentTableCell(t, p, "previous"), base(0, 0), base(0, 1)],
  ["enter moves down", engine.enterTableRow, base(0, 1), base(2, 1)],
  ["enter on the last row appends", engine.enterTableRow, base(3, 1), T("| a   | b   |", "| --- | --- |", "| 1   | 2   |", "| 3   | 4   |", "|     | ‸    |")],
  ["row above", engine.moveToTableRowAbove, base(2, 1), base(0, 1)],
  ["row above stays on the header", engine.moveToTableRowAbove, base(0, 1), base(0, 1)],
  ["outside a table", engine.formatTableAt, T("plain ‸text", "", "| a |", "|---|"), null],
  ["replace rows", (t, p) => engine.replaceTableRowsAt(t, p, { header: ["x"], rows: [["1", "2"]] }), base(3, 1), T("| ‸x   |     |", "| --- | --- |", "| 1   | 2   |")],
  // A table indented under a list item keeps its indent on every line, so it stays in the item.
  [
    "set cells in a table of a numbered list item",
    (t, p) => engine.setTableCells(t, p, [{ row: 1, col: 0, value: "wide" }]),
    T("1. item", "", "   | a | b |", "   | --- | --- |", "   | ‸1 | 2 |", "", "2. next"),
    T("1. item", "", "   | a    | b   |", "   | ---- | --- |", "   | ‸wide | 2   |", "", "2. next"),
  ],
  [
    "next cell from the last appends an indented row",
    (t, p) => engine.moveToAdjacentTableCell(t, p, "next"),
    T("- x", "  | a | b |", "  | --- | --- |", "  | 1 | ‸2 |"),
    T("- x", "  | a   | b   |", "  | --- | --- |", "  | 1   | 2   |", "  | ‸    |     |"),
  ],
  ["format keeps a tab indent, cursor on the header", engine.formatTableAt, T("\t| a | ‸b |", "\t|---|---|", "\t| 1 | 2 |"), T("\t| a   | ‸b   |", "\t| --- | --- |", "\t| 1   | 2   |")],
];

describe("table operations", () => {
  it.each(cases)("%s", (_name, run, input, expected) => {
    const { text, pos } = split(input);
    expect(apply(text, run(text, pos))).toBe(expected);
  });

  it("inserts a default table on lines of its own in the middle of a line", () => {
    const edit = engine.insertDefaultTable("ab", 1);
    expect(apply("ab", edit)).toBe(
      T("a", "| Column 1 | Column 2 | Column 3 |", "| -------- | -------- | -------- |", "| ‸         |          |          |", "|          |          |          |", "b"),
    );
    expect(apply("x\n", engine.replaceRangeWithTable("x\n", 2, 2, { header: ["h"], rows: [] }))).toBe("x\n| ‸h   |\n| --- |");
  });

  it("formats the documented example with cell offsets", () => {
    const formatted = engine.formatTableModel({ header: ["Name", "Qty"], alignments: ["none", "right"], rows: [["apple", "3"]] });
    expect(formatted.text).toBe("| Name  | Qty |\n| ----- | ---: |\n| apple | 3   |");
    expect(formatted.cellOffsets).toEqual([[2, 10], [35, 43]]);
  });

  it("is idempotent and keeps escaped pipes", () => {
    const text = T("a | b \\| c", "---|---", "1|");
    const once = apply(text, engine.formatTableAt(text, 0))!.replace("‸", "");
    expect(once).toBe(T("| a   | b \\| c |", "| --- | ------ |", "| 1   |        |"));
    expect(apply(once, engine.formatTableAt(once, 0))!.replace("‸", "")).toBe(once);
  });
});

describe("reading tables", () => {
  it.each([
    [T("a | b", "--- | ---"), 1],
    [T("a | b", "-- | --"), 0],
    [T("| a |", "| :-: |", "| 1 |"), 0],
    [T("| a |", "| :---: |", "| 1 |", "", "| 2 |"), 1],
    [T("```", "| a |", "|---|", "```"), 0],
    [T("   ~~~~", "| a |", "|---|", "~~~", "| b |", "|---|", "~~~~  ", "| c |", "|---|"), 1],
    [T("    ```", "| a |", "|---|"), 1],
    [T("text", "| a |", "|---|", "| b |", "| c |", "|---|"), 1],
  ])("finds the tables of %j", (text, count) => {
    expect(engine.findMarkdownTables(text)).toHaveLength(count);
  });

  it("parses rows with escapes and outer pipes", () => {
    expect(engine.parseTableRow("  | a \\| b |  c ")).toEqual({
      cells: ["a \\| b", "c"],
      ranges: [
        { from: 3, to: 11, cursor: 4 },
        { from: 12, to: 15, cursor: 14 },
      ],
      delimiterCount: 1,
      hasOuterPipes: true,
    });
    expect(engine.parseTableRow("no pipes")).toBeNull();
    expect(engine.parseTableRow("a \\| b")).toBeNull();
    expect(engine.parseDividerCell(" :--- ")).toBe("left");
    expect(engine.parseDividerCell("--")).toBeNull();
  });

  it("reads a short divider with the header's column count", () => {
    const text = T("| a | b | c |", "|---|---|", "| 1 |");
    const table = engine.locateTable(text, text.length)!;
    expect(table).toMatchObject({ header: ["a", "b", "c"], rows: [["1", "", ""]], columnCount: 3, cursorRow: 1, cursorCol: 0 });
    expect(table.cellPositions[1]).toEqual([text.length - 3, text.length, text.length]);
    expect(engine.lintMarkdownTables(text)).toEqual([
      { from: 14, to: 23, severity: "error", message: "Table divider has 2 column(s), expected 3." },
      { from: 24, to: 29, severity: "warning", message: "Table row has 1 column(s), expected 3." },
    ]);
  });

  it("reads an editor document the same way as its text", () => {
    const text = T("intro", "| a | b |", "|---|---|", "| 1 | 2 |", "");
    const doc = Text.of(text.split("\n"));
    expect(engine.locateTable(doc, 20)).toEqual(engine.locateTable(text, 20));
    expect(engine.lintMarkdownTables(doc)).toEqual(engine.lintMarkdownTables(text));
  });

  it("answers the lines around a table", () => {
    const text = T("above", "| a |", "|---|", "below");
    const [table] = engine.findMarkdownTables(text);
    expect(engine.isLineAboveTable(text, 2, table)).toBe(true);
    expect(engine.isLineBelowTable(text, text.length, table)).toBe(true);
    expect(engine.isLineBelowTable(text, 8, table)).toBe(false);
    expect(engine.endOfLineAboveTable(text, table)).toBe(5);
    expect(engine.positionAfterTable(text, table)).toEqual({ kind: "move", anchor: 18 });
    const last = T("| a |", "|---|");
    expect(engine.positionAfterTable(last, engine.findMarkdownTables(last)[0])).toEqual({ kind: "insert", from: 11, insert: "\n", anchor: 12 });
    expect(engine.endOfLineAboveTable(last, engine.findMarkdownTables(last)[0])).toBe(0);
  });
});

describe("table-cols and widths", () => {
  it.each([
    ["<!-- table-cols: 120, 80 -->", [120, 80], true],
    ["  <!--table-cols:120,80-->  ", [120, 80], true],
    ["<!-- table-cols: 120,0 -->", null, true],
    ["<!-- table-cols: 120px -->", null, true],
    ["<!-- table-cols: wide -->", null, true],
    ["<!-- table-cols: -->", null, true],
    ["<!-- cols: 1 -->", null, false],
  ])("%j", (line, widths, lenient) => {
    expect(engine.parseTableColsLine(line)).toEqual(widths);
    expect(engine.isTableColsLine(line)).toBe(lenient);
  });

  it("reads the line above a table and strips them all", () => {
    const text = T("<!-- table-cols: 120,80 -->", "| a | b |", "|---|---|", "<!-- table-cols: x -->");
    const [table] = engine.findMarkdownTables(text);
    expect(engine.tableColsWidthsAbove(text, table)).toEqual([120, 80]);
    expect(engine.tableColsLineRangeAbove(text, table)).toEqual({ from: 0, to: 28 });
    expect(engine.stripTableColsLines(text)).toBe(T("| a | b |", "|---|---|"));
  });

  it("estimates weights and percentages", () => {
    const weights = ["", "x".repeat(10), "y".repeat(300)].map(engine.estimateCellWeight);
    expect(weights.map((w) => w.toFixed(4))).toEqual(["5.0000", "9.3113", "23.2866"]);
    expect(engine.columnWeightsToPercentages(weights)).toEqual(["13.2986%", "24.7655%", "61.9359%"]);
    expect(engine.columnWeightsToPercentages([])).toEqual([]);
    expect(engine.columnWeightsToPercentages([0, 0])).toEqual(["50%", "50%"]);
    expect(engine.estimateColumnWeights(2, ["a"], [["", "abc"]])[1]).toBeCloseTo(6 + Math.pow(3, 0.52));
  });

  it("builds colgroups the same way with and without a DOM", () => {
    expect(engine.buildTableColsColgroup([120, 0], 3)).toBe('<colgroup data-orvex-table-cols=""><col style="width: 120px"><col><col></colgroup>');
    expect(engine.buildTableColsColgroup([1], 0)).toBe("");
    const html = '<table class="t"><thead><tr><th>A &amp; b</th><th></th></tr></thead><tbody><tr><td><em>long</em> text here</td><td>x</td></tr></tbody></table>';
    const element = new DOMParser().parseFromString(html, "text/html").querySelector("table")!;
    const fitted = engine.fitTableElementToWidth(element);
    expect(fitted).toBe(engine.fitTableElementToWidth(html));
    expect(fitted).toMatch(/^<table class="t"><colgroup data-orvex-table-fit=""><col style="width: \d+(\.\d+)?%"><col style="width: \d+(\.\d+)?%"><\/colgroup><thead>/);
    expect(engine.applyTableColsToElement(element, [50])).toBe(engine.applyTableColsToElement(html, [50]));
    expect(engine.applyTableColsToElement(element, [])).toBe(element.outerHTML);
  });
});

// Generated notes read and rewritten by the engine and by the straightforward oracle it replaced:
// every answer, applied to the note, must give the same bytes and the same cursor.
describe("the engine against the straightforward oracle", () => {
  const random = (seed: number) => () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const CELLS = [
    "", "", "a", "long words here", "item 9", "Item 10", "item 010", "3", "-2.5", "漢字の表", "😀 face", "x \\| y", "\\|",
    "**bold** and `code`", "[[page|alias]]", "\u00a0pad\u00a0", "\u3000wide space", "\ttab", "---", ":-:", "a\\", "é", "E",
  ];
  const DIVIDERS = ["---", ":---", "---:", ":---:", "-----", " --- ", "--", ":-", "-:-", "---x"];

  function makeNote(next: () => number): string {
    const pick = <T,>(list: readonly T[]) => list[Math.floor(next() * list.length)]!;
    const row = (count: number) => {
      const cells = Array.from({ length: count }, () => (next() < 0.2 ? ` ${pick(CELLS)}  ` : pick(CELLS)));
      const lead = next() < 0.8 ? pick(["|", " |", "| ", "  |"]) : "";
      const trail = next() < 0.75 ? pick(["|", "| ", " |", "\\|"]) : "";
      return lead + cells.join(pick(["|", " | ", "  |"])) + trail;
    };
    const divider = (count: number) => {
      const cells = Array.from({ length: count }, () => (next() < 0.93 ? pick(DIVIDERS.slice(0, 6)) : pick(DIVIDERS)));
      return (next() < 0.8 ? "|" : "") + cells.join("|") + (next() < 0.8 ? "|" : "");
    };
    const table = () => {
      const columns = 1 + Math.floor(next() * 4);
      const lines = [row(columns), divider(next() < 0.85 ? columns : Math.max(1, columns + pick([-1, 1])))];
      const rows = Math.floor(next() * 8);
      for (let r = 0; r < rows; r += 1) lines.push(row(next() < 0.7 ? columns : 1 + Math.floor(next() * 5)));
      return lines;
    };
    const lines: string[] = [];
    const parts = 1 + Math.floor(next() * 4);
    for (let p = 0; p < parts; p += 1) {
      const kind = next();
      if (kind < 0.55) lines.push(...table());
      else if (kind < 0.65) lines.push(pick(["```", "   ~~~~", "    ```"]), ...table(), pick(["```", "~~~", "~~~~  ", "````"]));
      else if (kind < 0.8) lines.push(pick(["plain text", "a | b", "# heading", "no \\| pipe", "<!-- table-cols: 80,40 -->"]));
      else lines.push("");
    }
    const text = lines.join("\n");
    return next() < 0.1 ? text.replace(/\n/g, "\r\n") : next() < 0.5 ? text + "\n" : text;
  }

  // Deep equality only where the cheap comparison differs, for its readable difference.
  const same = (actual: unknown, expected: unknown, where: string) => {
    if (JSON.stringify(actual) !== JSON.stringify(expected)) expect(actual, where).toEqual(expected);
  };
  const outcome = (text: string, edit: TableEdit | null) =>
    edit && { text: edit.change ? text.slice(0, edit.change.from) + edit.change.insert + text.slice(edit.change.to) : text, selection: edit.selection };

  it("gives the same tables, the same edits and the same cursor on 150 generated notes", () => {
    const next = random(13);
    let tablesSeen = 0;
    for (let n = 0; n < 150; n += 1) {
      const text = makeNote(next);
      const lines = oracle.splitLines(text);
      const blocks = oracle.findTableBlocks(lines);
      same(engine.findTableBlocks(engine.splitTableLines(text)), blocks, JSON.stringify(text));
      same(engine.findTableSpans(text), blocks.map((block) => ({ from: lines[block.startLine].from, to: lines[block.endLine].to })), JSON.stringify(text));
      const positions = new Set<number>([0, text.length]);
      for (const line of lines) for (const at of [line.from, (line.from + line.to) >> 1, line.to]) positions.add(Math.max(0, at));
      for (const position of positions) {
        const expected = oracle.locateTable(text, position);
        const located = engine.locateTable(text, position);
        const where = `${JSON.stringify(text)} at ${position}`;
        same(located, expected, where);
        if (!expected) continue;
        tablesSeen += 1;
        const cells = [{ row: Math.floor(next() * 4), col: Math.floor(next() * 3), value: pick2(next, ["x", "", "wider 漢字 text", "a | b", "  spaced  "]) }];
        const pairs: [TableEdit | null, TableEdit | null][] = [
          [engine.formatTableAt(text, position), oracle.formatTableAt(text, position)],
          [engine.sortTableByColumn(text, position, "asc"), oracle.sortTableByColumn(text, position, "asc")],
          [engine.sortTableByColumn(text, position, "desc"), oracle.sortTableByColumn(text, position, "desc")],
          [engine.setTableCells(text, position, cells), oracle.setTableCells(text, position, cells)],
          [engine.setTableCells(text, position, []), oracle.setTableCells(text, position, [])],
        ];
        for (const [actual, wanted] of pairs) same(outcome(text, actual), outcome(text, wanted), where);
      }
    }
    expect(tablesSeen).toBeGreaterThan(2000);
  });

  it("sorts columns of whole numbers as the collator does: leading zeros, repeats, long numbers, a stray word", () => {
    const next = random(7);
    const number = () => {
      const digits = 1 + Math.floor(next() * 15);
      return Array.from({ length: digits }, () => (next() < 0.25 ? "0" : String(Math.floor(next() * 10)))).join("");
    };
    const columns: string[][] = [
      Array.from({ length: 300 }, number),
      Array.from({ length: 300 }, () => String(Math.floor(next() * 20)).padStart(1 + Math.floor(next() * 3), "0")),
      [...Array.from({ length: 50 }, number), "1234567890123456", "99999999999999999"],
      [...Array.from({ length: 50 }, number), "12a", "", " 7"],
    ];
    for (const column of columns) {
      const text = ["| n | row |", "|---|---|", ...column.map((key, row) => `| ${key} | ${row} |`)].join("\n");
      const position = text.indexOf("| n") + 2;
      for (const direction of ["asc", "desc"] as const) {
        same(outcome(text, engine.sortTableByColumn(text, position, direction)), outcome(text, oracle.sortTableByColumn(text, position, direction)), `${direction} ${column.slice(0, 5).join(",")}`);
      }
    }
  });

  it("sorts text in exactly the collator's order, ties in their first order, in many locales", () => {
    const next = random(21);
    // Pieces a key is made of: case, accents (precomposed and combining), digits with leading
    // zeros and in other scripts, punctuation, spaces, letters other locales order their own way.
    const PIECES = [
      "a", "A", "b", "B", "e", "é", "É", "e\u0301", "i", "I", "ı", "İ", "o", "ö", "Ö", "ø", "å", "aa", "Aa", "ch", "ll", "ñ", "n",
      "y", "z", "Z", "ß", "ss", "th", "þ", "0", "00", "007", "1", "9", "10", "2", "12", "099", "3.5", "1,5", "٣", "١٢", "３", "１０", "३",
      "-", "_", ".", "'", "*", "(", "#", "~", "$", "/", "\\", "`", "^", " ", "  ", "漢", "字", "あ", "ア", "😀", "Ω", "ω", "д", "Д",
    ];
    // A run of digits mixing scripts ("１０٣") is left out: ICU compares such runs inconsistently
    // (a < b < c < a), so no order of them is the collator's.
    const digitScript = (char: string | undefined) => (char && /\p{Nd}/u.test(char) ? char.charCodeAt(0) >> 4 : -1);
    const key = () => {
      const length = Math.floor(next() * 5);
      let text = "";
      for (let i = 0; i < length; i += 1) {
        const piece = pick2(next, PIECES);
        const [before, after] = [digitScript(text[text.length - 1]), digitScript(piece[0])];
        text += (before >= 0 && after >= 0 && before !== after ? "-" : "") + piece;
      }
      return text;
    };
    const collators = [
      ...["en", "en-US-u-va-posix", "da", "sv", "lt", "tr", "de-u-co-phonebk", "es-u-co-trad", "ja", "zh", "cs", "fi"].map(
        (locale) => new Intl.Collator(locale, { numeric: true, sensitivity: "base" }),
      ),
      new Intl.Collator(undefined, { numeric: true, sensitivity: "base" }),
      new Intl.Collator("en", { sensitivity: "variant" }),
      new Intl.Collator("en", { numeric: true, sensitivity: "accent", caseFirst: "upper" }),
      new Intl.Collator("en", { sensitivity: "base", ignorePunctuation: true }),
    ];
    let checked = 0;
    for (const collator of collators) {
      for (let round = 0; round < 25; round += 1) {
        // Some columns repeat a few keys many times, some hardly repeat.
        const pool = Array.from({ length: 1 + Math.floor(next() * (round % 2 ? 8 : 200)) }, key);
        const keys = Array.from({ length: Math.floor(next() * 120) }, () => pick2(next, pool));
        for (const sign of [1, -1] as const) {
          const expected = keys.map((_, index) => index).sort((a, b) => sign * collator.compare(keys[a], keys[b]));
          const actual = engine.collatorSortOrder(keys, collator, sign);
          if (JSON.stringify(actual) !== JSON.stringify(expected)) {
            expect(actual.map((index) => `${index}:${keys[index]}`), `${collator.resolvedOptions().locale} ${sign}`).toEqual(expected.map((index) => `${index}:${keys[index]}`));
          }
          checked += 1;
        }
      }
    }
    expect(checked).toBe(collators.length * 50);
  });

  it("formats models the same way", () => {
    const next = random(7);
    for (let n = 0; n < 300; n += 1) {
      const columns = Math.floor(next() * 5);
      const cells = () => Array.from({ length: Math.floor(next() * (columns + 2)) }, () => pick2(next, ["", " a ", "漢字", "😀😀", "x \\| y", "long text", "a cell wider than the padding kept ready ".repeat(5)]));
      const model = {
        header: cells(),
        alignments: Array.from({ length: columns }, () => pick2(next, ["left", "right", "center", "none", "bogus"] as const)) as TableAlignment[],
        rows: Array.from({ length: Math.floor(next() * 6) }, cells),
      };
      same(engine.formatTableModel(model), oracle.formatTableModel(model), JSON.stringify(model));
    }
  });
});

function pick2<T>(next: () => number, list: readonly T[]): T {
  return list[Math.floor(next() * list.length)]!;
}
