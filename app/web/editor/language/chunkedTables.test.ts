import { type MarkdownParser, Table } from "@lezer/markdown";
import { commonmarkLanguage } from "@codemirror/lang-markdown";
import { describe, expect, it } from "vitest";
import { ChunkedTable, TABLE_CHUNK_ROWS } from "./chunkedTables";

const chunked = (commonmarkLanguage.parser as MarkdownParser).configure([ChunkedTable]);
const plain = (commonmarkLanguage.parser as MarkdownParser).configure([Table]);

const rows = (count: number, from = 0) => Array.from({ length: count }, (_, i) => `| ${from + i} | *v${from + i}* |`).join("\n");
const table = (count: number) => `| n | v |\n| --- | --- |\n${rows(count)}`;

function nodes(tree: ReturnType<MarkdownParser["parse"]>, name: string) {
  const found: { from: number; to: number }[] = [];
  tree.iterate({ enter: (node) => void (node.name === name && found.push({ from: node.from, to: node.to })) });
  return found;
}

describe("tables read in pieces", () => {
  it.each([
    ["a short table", `intro\n\n${table(3)}\n\nafter`],
    ["a table ending the text", table(TABLE_CHUNK_ROWS)],
    ["a table in a quote", `> | a | b |\n> | --- | --- |\n> | 1 | 2 |`],
    ["a pipe line under a heading", `# a | b\n| c | d |\n| e | f |`],
    ["rows without pipes and escaped pipes", `| a | b |\n| - | - |\n| x \\| y | z |\nplain`],
  ])("%s parses as the table extension reads it", (_name, text) => {
    expect(chunked.parse(text).toString()).toBe(plain.parse(text).toString());
  });

  it("cuts a long table into consecutive pieces that hold every row once", () => {
    const count = TABLE_CHUNK_ROWS * 2 + 17;
    const text = `before\n\n${table(count)}\n\nafter *x*`;
    const tree = chunked.parse(text);
    const pieces = nodes(tree, "Table");
    expect(pieces).toHaveLength(3);
    expect(pieces[0]!.from).toBe(text.indexOf("| n |"));
    expect(pieces.at(-1)!.to).toBe(text.indexOf("\n\nafter"));
    for (let i = 1; i < pieces.length; i += 1) expect(pieces[i]!.from).toBe(pieces[i - 1]!.to + 1);
    expect(nodes(tree, "TableRow")).toHaveLength(count);
    expect(nodes(tree, "TableHeader")).toHaveLength(1);
    expect(nodes(tree, "Emphasis")).toHaveLength(count + 1);
    // The piece after a long table ends where the table does: the paragraph after it is still one.
    expect(nodes(tree, "Paragraph")).toHaveLength(2);
  });

  it("keeps the quote markers of a long table in a quote", () => {
    const text = `> | n | v |\n> | --- | --- |\n${rows(TABLE_CHUNK_ROWS + 5).replace(/^/gm, "> ")}`;
    const tree = chunked.parse(text);
    expect(nodes(tree, "Table")).toHaveLength(2);
    expect(nodes(tree, "QuoteMark")).toHaveLength(TABLE_CHUNK_ROWS + 7);
    expect(nodes(tree, "TableRow")).toHaveLength(TABLE_CHUNK_ROWS + 5);
  });

  it("parses a 10,000-row table in steps of one piece", () => {
    const parse = chunked.startParse(table(10_000));
    let steps = 0;
    while (!parse.advance()) steps += 1;
    expect(steps).toBeGreaterThanOrEqual(10_000 / TABLE_CHUNK_ROWS - 1);
  });
});
