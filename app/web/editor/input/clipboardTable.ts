// A table from the clipboard: an HTML table first, else tab-separated text. Cells become one-line
// markdown: "|" escaped and line breaks as spaces. Bounded so a huge paste cannot stall the editor.

import { findTableSpans } from "../markdownRendering/tableRead";

export interface ClipboardTable {
  header: string[];
  rows: string[][];
}

/** Rows beyond this are not pasted as a table (the text pastes as it is). */
export const CLIPBOARD_TABLE_MAX_ROWS = 20_000;
export const CLIPBOARD_TABLE_MAX_CHARS = 5_000_000;

export function cellText(text: string): string {
  // A run of line breaks ("\r\n" included) becomes one space.
  return text.replace(/[\r\n]+/g, " ").replace(/\|/g, "\\|").trim();
}

function fromRows(rows: string[][]): ClipboardTable | null {
  const width = rows.reduce((most, row) => Math.max(most, row.length), 0);
  // A single column is no table: it pastes as the text it is.
  if (width < 2) return null;
  const pad = (row: string[]) => [...row, ...Array<string>(width - row.length).fill("")];
  const [header, ...body] = rows.map((row) => pad(row.map(cellText)));
  return { header: header!, rows: body };
}

export function tableFromTsv(text: string): ClipboardTable | null {
  if (!text.includes("\t") || text.length > CLIPBOARD_TABLE_MAX_CHARS) return null;
  const lines = text.replace(/\r\n?/g, "\n").replace(/\n+$/, "").split("\n");
  if (lines.length > CLIPBOARD_TABLE_MAX_ROWS) return null;
  return fromRows(lines.map((line) => line.split("\t")));
}

/** Markup that shows no text: an office program's styles beside its table, say. */
const SHOWS_NO_TEXT = "style, script, template, title, meta, link";

/** Whether the page shows text outside `table`. */
function textBeside(doc: Document, table: Element): boolean {
  const walker = doc.createTreeWalker(doc.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (table.contains(node) || node.parentElement?.closest(SHOWS_NO_TEXT)) continue;
    if ((node.textContent ?? "").trim()) return true;
  }
  return false;
}

/** The HTML's first table; with `alone`, only when the HTML shows nothing but that table. */
export function tableFromHtml(html: string, { alone = false }: { alone?: boolean } = {}): ClipboardTable | null {
  if (!/<table[\s>]/i.test(html) || html.length > CLIPBOARD_TABLE_MAX_CHARS) return null;
  // An inert document: nothing in it loads or runs.
  const doc = new DOMParser().parseFromString(html, "text/html");
  const table = doc.querySelector("table");
  if (!table || (alone && textBeside(doc, table))) return null;
  // Rows without a cell (an empty <tr>) are no rows of the table.
  const rows = Array.from(table.rows).filter((row) => row.cells.length > 0).slice(0, CLIPBOARD_TABLE_MAX_ROWS + 1);
  if (rows.length > CLIPBOARD_TABLE_MAX_ROWS) return null;
  return fromRows(rows.map((row) => Array.from(row.cells).map((cell) => cell.textContent ?? "")));
}

/**
 * The table a clipboard holds: its HTML table, else its tab-separated text; null when neither.
 * With `newTable` (the paste makes a new table rather than replacing one) a copied passage is no
 * table: HTML that shows text beside its table, or plain text that already is markdown with a
 * table (a copy from a note, its cells' markup and alignments in it) pastes as the text it is.
 */
export function clipboardTable(data: { getData(type: string): string } | null, { newTable = false }: { newTable?: boolean } = {}): ClipboardTable | null {
  if (!data) return null;
  const plain = data.getData("text/plain") ?? "";
  if (newTable && plain.includes("|") && plain.length <= CLIPBOARD_TABLE_MAX_CHARS && findTableSpans(plain).length > 0) return null;
  const html = data.getData("text/html") ?? "";
  const table = tableFromHtml(html, { alone: newTable });
  if (table) return table;
  // A page that holds a table with text beside it: its plain text is that passage, not a sheet.
  if (newTable && tableFromHtml(html)) return null;
  return tableFromTsv(plain);
}
