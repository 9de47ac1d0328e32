// GFM pipe tables for the editor's parser, read in pieces of at most TABLE_CHUNK_ROWS body rows.
// The parser reads a table in one uninterruptible step, so a table of 10,000 rows held the page
// for a second whenever it was parsed (on opening, after every write-back). Here a long table
// becomes several consecutive "Table" nodes: the first holds the header, the divider and the first
// rows, each following one only rows. Tables up to that length parse exactly as before.

import type { BlockContext, BlockParser, Element, LeafBlock, LeafBlockParser, Line, MarkdownConfig } from "@lezer/markdown";
import { Table } from "@lezer/markdown";

export const TABLE_CHUNK_ROWS = 200;

const builtIn = (Table as { parseBlock: BlockParser[] }).parseBlock[0]!;

/** The cells of one row, as the table extension reads them (escaped pipes stay in the cell). */
function rowElements(cx: BlockContext, line: string, startI: number, offset: number): Element[] {
  const elements: Element[] = [];
  let cellStart = -1;
  let cellEnd = -1;
  let escaped = false;
  const addCell = () => {
    elements.push(cx.elt("TableCell", offset + cellStart, offset + cellEnd, cx.parser.parseInline(line.slice(cellStart, cellEnd), offset + cellStart)));
  };
  for (let i = startI; i < line.length; i += 1) {
    const next = line.charCodeAt(i);
    if (next === 124 && !escaped) {
      if (cellStart > -1) addCell();
      elements.push(cx.elt("TableDelimiter", i + offset, i + offset + 1));
      cellStart = cellEnd = -1;
    } else if (escaped || (next !== 32 && next !== 9)) {
      if (cellStart < 0) cellStart = i;
      cellEnd = i + 1;
    }
    escaped = !escaped && next === 92;
  }
  if (cellStart > -1) addCell();
  return elements;
}

interface InternalContext {
  block?: { from: number; children: { type: { name: string }; length: number }[]; positions: number[] };
}

/** Whether the block just before `start` is a table piece ending on the line directly above. */
function continuesTable(cx: BlockContext, start: number): boolean {
  const block = (cx as unknown as InternalContext).block;
  if (!block) return false;
  // Quote markers of this line come first; the piece is the node before them.
  let last = block.children.length - 1;
  while (last >= 0 && block.from + block.positions[last]! >= cx.lineStart) last -= 1;
  if (last < 0) return false;
  const child = block.children[last]!;
  return child.type.name === "Table" && block.from + block.positions[last]! + child.length === cx.lineStart - 1 && start >= cx.lineStart;
}

const hasPipe = (text: string) => text.includes("|");

/** Ends the piece at the current line once it holds TABLE_CHUNK_ROWS rows. */
function cutPiece(cx: BlockContext, line: Line, leaf: LeafBlock, rows: Element[]): boolean {
  // The quote markers of the last line, which the leaf has not taken in yet.
  for (const mark of line.markers) (leaf as unknown as { marks: Element[] }).marks.push(mark);
  cx.addLeafElement(leaf, cx.elt("Table", leaf.start, cx.lineStart + line.text.length, rows));
  cx.nextLine();
  return true;
}

/** The first piece: the table extension's own reading, cut after TABLE_CHUNK_ROWS rows. */
class FirstPiece implements LeafBlockParser {
  constructor(private readonly inner: LeafBlockParser & { rows: Element[] | false | null }) {}

  nextLine(cx: BlockContext, line: Line, leaf: LeafBlock): boolean {
    this.inner.nextLine(cx, line, leaf);
    const rows = this.inner.rows;
    // Header and divider come first.
    if (rows && rows.length >= TABLE_CHUNK_ROWS + 2) return cutPiece(cx, line, leaf, rows);
    return false;
  }

  finish(cx: BlockContext, leaf: LeafBlock): boolean {
    return this.inner.finish(cx, leaf);
  }
}

/** A following piece: rows only, from the leaf's first line on. */
class FollowingPiece implements LeafBlockParser {
  private readonly rows: Element[];

  constructor(cx: BlockContext, leaf: LeafBlock) {
    this.rows = [cx.elt("TableRow", leaf.start, leaf.start + leaf.content.length, rowElements(cx, leaf.content, 0, leaf.start))];
  }

  nextLine(cx: BlockContext, line: Line, leaf: LeafBlock): boolean {
    this.rows.push(cx.elt("TableRow", cx.lineStart + line.pos, cx.lineStart + line.text.length, rowElements(cx, line.text, line.pos, cx.lineStart)));
    return this.rows.length >= TABLE_CHUNK_ROWS ? cutPiece(cx, line, leaf, this.rows) : false;
  }

  finish(cx: BlockContext, leaf: LeafBlock): boolean {
    cx.addLeafElement(leaf, cx.elt("Table", leaf.start, leaf.start + leaf.content.length, this.rows));
    return true;
  }
}

export const ChunkedTable: MarkdownConfig = {
  defineNodes: Table.defineNodes,
  parseBlock: [
    {
      name: "Table",
      leaf(cx, leaf) {
        if (!hasPipe(leaf.content)) return null;
        if (continuesTable(cx, leaf.start)) return new FollowingPiece(cx, leaf);
        const inner = builtIn.leaf!(cx, leaf);
        return inner ? new FirstPiece(inner as LeafBlockParser & { rows: Element[] | false | null }) : null;
      },
      endLeaf(cx, line, leaf) {
        if (leaf.parsers.some((parser) => parser instanceof FirstPiece || parser instanceof FollowingPiece)) return false;
        return builtIn.endLeaf!(cx, line, leaf);
      },
    },
  ],
};
