// Table lint, "table-cols" width comments and column widths for rendered tables.

import { findTableBlocks, lineIndexAt, parseTableRow, splitTableLines, type TableSource } from "./tableRead";

export interface TableDiagnostic {
  from: number;
  to: number;
  severity: "error" | "warning";
  message: string;
}

export function lintMarkdownTables(source: TableSource): TableDiagnostic[] {
  const lines = splitTableLines(source);
  const diagnostics: TableDiagnostic[] = [];
  for (const { startLine, endLine } of findTableBlocks(lines)) {
    const expected = parseTableRow(lines[startLine].text)?.cells.length ?? 0;
    const divider = lines[startLine + 1];
    const dividerCount = parseTableRow(divider.text)?.cells.length ?? 0;
    if (dividerCount !== expected) {
      diagnostics.push({
        from: divider.from,
        to: divider.to,
        severity: "error",
        message: `Table divider has ${dividerCount} column(s), expected ${expected}.`,
      });
    }
    for (let i = startLine + 2; i <= endLine; i += 1) {
      const count = parseTableRow(lines[i].text)?.cells.length ?? 0;
      if (count !== expected) {
        diagnostics.push({
          from: lines[i].from,
          to: lines[i].to,
          severity: "warning",
          message: `Table row has ${count} column(s), expected ${expected}.`,
        });
      }
    }
  }
  return diagnostics;
}

// ---------------------------------------------------------------------------------------------
// "table-cols" lines: <!-- table-cols: 120,80 --> directly above a table (read, never written)

const STRICT_COLS = /^<!--\s*table-cols:\s*([\d,\s]*?)\s*-->$/;
const LENIENT_COLS = /^\s*<!--\s*table-cols:.*-->\s*$/;

export function parseTableColsLine(line: string): number[] | null {
  const match = STRICT_COLS.exec(line.trim());
  if (!match) return null;
  const widths: number[] = [];
  for (const item of match[1].split(",")) {
    const text = item.trim();
    if (!/^\d+$/.test(text)) return null;
    const value = Number(text);
    if (!(value > 0)) return null;
    widths.push(value);
  }
  return widths;
}

export function isTableColsLine(line: string): boolean {
  return LENIENT_COLS.test(line);
}

export function stripTableColsLines(text: string): string {
  if (!text.includes("table-cols:")) return text;
  return text
    .split("\n")
    .filter((line) => !isTableColsLine(line))
    .join("\n");
}

interface TableSpan {
  from: number;
}

function lineAbove(source: TableSource, table: TableSpan) {
  const lines = splitTableLines(source);
  const first = lineIndexAt(lines, table.from);
  return first > 0 ? lines[first - 1] : null;
}

export function tableColsWidthsAbove(source: TableSource, table: TableSpan): number[] | null {
  const line = lineAbove(source, table);
  return line ? parseTableColsLine(line.text) : null;
}

export function tableColsLineRangeAbove(source: TableSource, table: TableSpan): { from: number; to: number } | null {
  const line = lineAbove(source, table);
  return line && isTableColsLine(line.text) ? { from: line.from, to: line.endWithBreak } : null;
}

// ---------------------------------------------------------------------------------------------
// Width estimate (fit to width)

export function estimateCellWeight(text: string): number {
  const length = text.trim().length;
  return length === 0 ? 5 : 6 + Math.pow(Math.min(length, 240), 0.52);
}

export function estimateColumnWeights(columnCount: number, headerCells: readonly string[], bodyRows: readonly (readonly string[])[]): number[] {
  const weights: number[] = [];
  for (let c = 0; c < columnCount; c += 1) {
    let weight = 5;
    for (const row of [headerCells, ...bodyRows]) {
      if (c < row.length) weight = Math.max(weight, estimateCellWeight(row[c] ?? ""));
    }
    weights.push(weight);
  }
  return weights;
}

/** Half up to four decimals, immune to binary fractions such as 1.00005 stored as 1.0000499. */
function round4(value: number): number {
  return Math.round(value * 10000 + 1e-7) / 10000;
}

export function columnWeightsToPercentages(weights: readonly number[]): string[] {
  if (weights.length === 0) return [];
  const sum = weights.reduce((total, weight) => total + weight, 0);
  if (!(sum > 0)) return weights.map(() => `${100 / weights.length}%`);
  const rounded = weights.map((weight) => round4((weight / sum) * 100));
  const rest = 100 - rounded.reduce((total, value) => total + value, 0);
  rounded[rounded.length - 1] = round4(rounded[rounded.length - 1] + rest);
  return rounded.map((value) => `${value}%`);
}

// ---------------------------------------------------------------------------------------------
// Colgroups

export function buildTableColsColgroup(widths: readonly number[], columnCount: number): string {
  if (columnCount <= 0) return "";
  let html = '<colgroup data-orvex-table-cols="">';
  for (let c = 0; c < columnCount; c += 1) {
    const width = widths[c];
    html += Number.isFinite(width) && width > 0 ? `<col style="width: ${width}px">` : "<col>";
  }
  return `${html}</colgroup>`;
}

function fitColgroup(percentages: readonly string[]): string {
  return `<colgroup data-orvex-table-fit="">${percentages.map((p) => `<col style="width: ${p}">`).join("")}</colgroup>`;
}

const escapeAttribute = (value: string) => value.replace(/&/g, "&amp;").replace(/"/g, "&quot;");

/** Cell texts per row of a table element: direct th/td children, else descendant cells. */
function elementRows(table: Element): string[][] {
  const rows: string[][] = [];
  for (const tr of Array.from(table.querySelectorAll("tr"))) {
    let cells = Array.from(tr.children).filter((child) => child.tagName === "TH" || child.tagName === "TD");
    if (cells.length === 0) cells = Array.from(tr.querySelectorAll("th, td"));
    rows.push(cells.map((cell) => cell.textContent ?? ""));
  }
  return rows;
}

function rebuildElement(table: Element, colgroup: string): string {
  const attributes = Array.from(table.attributes)
    .map((attribute) => ` ${attribute.name}="${escapeAttribute(attribute.value)}"`)
    .join("");
  const tag = table.tagName.toLowerCase();
  return `<${tag}${attributes}>${colgroup}${table.innerHTML}</${tag}>`;
}

const ENTITIES: Record<string, string> = { nbsp: "\u00a0", apos: "'", quot: '"', amp: "&", lt: "<", gt: ">" };

function decodeEntities(text: string): string {
  return text.replace(/&(#x[0-9a-f]+|#\d+|nbsp|apos|quot|amp|lt|gt);/gi, (whole, name: string) => {
    const lower = name.toLowerCase();
    if (lower.startsWith("#x")) return safeCodePoint(parseInt(lower.slice(2), 16), whole);
    if (lower.startsWith("#")) return safeCodePoint(parseInt(lower.slice(1), 10), whole);
    return ENTITIES[lower] ?? whole;
  });
}

function safeCodePoint(code: number, fallback: string): string {
  return Number.isFinite(code) && code >= 0 && code <= 0x10ffff ? String.fromCodePoint(code) : fallback;
}

/** Cell texts per row of table HTML, by text processing (no DOM). */
function htmlRows(html: string): string[][] {
  const rows: string[][] = [];
  for (const row of html.matchAll(/<tr\b[^>]*>([\s\S]*?)<\/tr>/gi)) {
    const cells: string[] = [];
    for (const cell of row[1].matchAll(/<t[hd]\b[^>]*>([\s\S]*?)<\/t[hd]>/gi)) {
      cells.push(decodeEntities(cell[1].replace(/<[^>]*>/g, " ")).replace(/\s+/g, " ").trim());
    }
    rows.push(cells);
  }
  return rows;
}

function insertAfterStartTag(html: string, colgroup: string): string {
  const match = /<table\b[^>]*>/i.exec(html);
  if (!match) return html;
  const end = match.index + match[0].length;
  return html.slice(0, end) + colgroup + html.slice(end);
}

const longest = (rows: readonly (readonly string[])[]) => rows.reduce((most, row) => Math.max(most, row.length), 0);

function fitPercentages(rows: readonly string[][]): string[] {
  const columnCount = longest(rows);
  return columnWeightsToPercentages(estimateColumnWeights(columnCount, [], rows));
}

/** The table with a colgroup that shares its width out by the length of each column's text. */
export function fitTableElementToWidth(table: Element | string): string {
  if (typeof table === "string") {
    const percentages = fitPercentages(htmlRows(table));
    return percentages.length === 0 ? table : insertAfterStartTag(table, fitColgroup(percentages));
  }
  const percentages = fitPercentages(elementRows(table));
  return percentages.length === 0 ? table.outerHTML : rebuildElement(table, fitColgroup(percentages));
}

/** The table with a colgroup of the given pixel widths. */
export function applyTableColsToElement(table: Element | string, widths: readonly number[]): string {
  if (typeof table === "string") {
    const columnCount = longest(htmlRows(table));
    return columnCount === 0 || widths.length === 0 ? table : insertAfterStartTag(table, buildTableColsColgroup(widths, columnCount));
  }
  const columnCount = longest(elementRows(table));
  return columnCount === 0 || widths.length === 0 ? table.outerHTML : rebuildElement(table, buildTableColsColgroup(widths, columnCount));
}
