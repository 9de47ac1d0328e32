// A table from the clipboard: an HTML table first, else tab-separated text. Cells become one-line
// markdown: "|" escaped and line breaks as spaces. Bounded so a huge paste cannot stall the editor.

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

export function tableFromHtml(html: string): ClipboardTable | null {
  if (!/<table[\s>]/i.test(html) || html.length > CLIPBOARD_TABLE_MAX_CHARS) return null;
  // An inert document: nothing in it loads or runs.
  const doc = new DOMParser().parseFromString(html, "text/html");
  const table = doc.querySelector("table");
  if (!table) return null;
  // Rows without a cell (an empty <tr>) are no rows of the table.
  const rows = Array.from(table.rows).filter((row) => row.cells.length > 0).slice(0, CLIPBOARD_TABLE_MAX_ROWS + 1);
  if (rows.length > CLIPBOARD_TABLE_MAX_ROWS) return null;
  return fromRows(rows.map((row) => Array.from(row.cells).map((cell) => cell.textContent ?? "")));
}

/** The table a clipboard holds: its HTML table, else its tab-separated text; null when neither. */
export function clipboardTable(data: { getData(type: string): string } | null): ClipboardTable | null {
  if (!data) return null;
  return tableFromHtml(data.getData("text/html") ?? "") ?? tableFromTsv(data.getData("text/plain") ?? "");
}
