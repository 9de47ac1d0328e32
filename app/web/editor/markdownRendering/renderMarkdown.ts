// Markdown to sanitised HTML for the static preview, reading views, canvas cards, the editor's
// HTML-block widgets and the clipboard. Synchronous and whole-text; callers decide when to render.

import { Marked, type Tokens } from "marked";
import { parseFrontmatter } from "../../lib/frontmatter/frontmatter";
import { CALLOUT_ICON_OF, parseCallout } from "./callouts";
import { calloutIconSvg } from "./calloutIcons";
import type { EmbedPreviews } from "./embedPreview";
import { escapeHtml } from "./escapeHtml";
import { splitMarkdownChunks } from "./markdownChunks";
import { spaceRunExtension } from "./spaceRuns";
import { renderMath } from "./math";
import { mathExtension } from "./mathSyntax";
import { errorTextOf, renderMermaidSvg } from "./mermaid";
import { outputCache } from "./outputCache";
import { renderLibrariesLoaded, textNeedsDiagrams } from "./renderLibraries";
import { sanitizeHtml, sanitizeToBody } from "./sanitize";
import { applyTableColsToElement, fitTableElementToWidth, stripTableColsLines } from "./tableCheck";
import { compiledRulesTokenizer } from "./compiledRules";
import { codeLineFlags, findTableBlocks, splitTableLines } from "./tableRead";
import { parseTableColsLine } from "./tableCheck";
import { wikilinkExtension } from "./wikilinkSyntax";

export interface RenderOptions {
  markdown: string;
  resolveImageSrc?: (src: string) => string;
  embedPreviews?: EmbedPreviews | null;
  stripFrontmatter?: boolean;
  fitTablesToWidth?: boolean;
}

// Embed previews of the render under way (renders are synchronous and never nest across calls).
let currentPreviews: EmbedPreviews | null = null;

const markdown = new Marked({ gfm: true, breaks: true });
// The same rules in forms the web view compiles (the interpreted originals made parsing quadratic).
markdown.setOptions({ tokenizer: compiledRulesTokenizer() });
markdown.use(mathExtension());
markdown.use({ extensions: [wikilinkExtension(() => currentPreviews), spaceRunExtension] });
markdown.use({
  renderer: {
    code(token: Tokens.Code): string | false {
      const language = (token.lang ?? "").trim().split(/\s+/, 1)[0].toLowerCase();
      if (language === "math" || language === "latex" || language === "tex") {
        return `<div class="orvex-math-fence">${renderMath(token.text, true)}</div>\n`;
      }
      if (language === "mermaid") {
        try {
          return `<div class="mermaid-preview">${renderMermaidSvg(token.text)}</div>\n`;
        } catch (error) {
          return `<div class="mermaid-preview mermaid-fallback"><pre class="mermaid-error"><code>Trying fallback renderer: ${escapeHtml(errorTextOf(error))}</code></pre></div>\n`;
        }
      }
      return false;
    },
    blockquote(token: Tokens.Blockquote): string | false {
      const callout = parseCallout(token.raw);
      if (!callout) return false;
      const { metadata, bodyMarkdown } = callout;
      const kind = metadata.normalizedType;
      const classes = ["orvex-callout", "callout", `orvex-callout-${kind}`];
      if (metadata.isFoldable) classes.push("is-collapsible");
      if (metadata.defaultFolded) classes.push("is-collapsed");
      let attributes = `class="${classes.join(" ")}" data-callout="${escapeHtml(metadata.calloutType)}" data-callout-kind="${kind}"`;
      if (metadata.isFoldable) attributes += ` data-callout-fold="${metadata.defaultFolded ? "-" : "+"}"`;
      const titleHtml = markdown.parseInline(metadata.title, { async: false });
      const titlePart =
        `<div class="orvex-callout-icon" aria-hidden="true">${calloutIconSvg(CALLOUT_ICON_OF[kind])}</div>` +
        `<div class="orvex-callout-title-inner">${titleHtml}</div>` +
        (metadata.isFoldable ? '<div class="orvex-callout-fold" aria-hidden="true">▾</div>' : "");
      const body = bodyMarkdown ? `<div class="orvex-callout-content">${markdown.parse(bodyMarkdown, { async: false })}</div>` : "";
      if (metadata.isFoldable) {
        const open = metadata.defaultFolded ? "" : " open";
        return `<details ${attributes}${open}><summary class="orvex-callout-title">${titlePart}</summary>${body}</details>\n`;
      }
      return `<aside ${attributes}><div class="orvex-callout-title">${titlePart}</div>${body}</aside>\n`;
    },
  },
});

const LIST_ITEM = /^\s*(?:[-*+]|\d+\.)\s+\S/;
const CONTINUES_ITEM = /^(?:\s|[-*+#]|\d+\.)/;

/**
 * A list item line directly followed by a plain line gets a blank line after it, so that line
 * becomes a paragraph of its own instead of continuing the item. Fenced code is left alone.
 */
function splitListParagraphs(text: string): string {
  if (!/^\s*(?:[-*+]|\d+\.)\s/m.test(text)) return text;
  const lines = text.split("\n");
  const code = codeLineFlags(splitTableLines(text));
  const out: string[] = [];
  for (let i = 0; i < lines.length; i += 1) {
    out.push(lines[i]);
    const next = lines[i + 1];
    if (next === undefined || code[i] || code[i + 1]) continue;
    if (LIST_ITEM.test(lines[i]) && next.trim() !== "" && !CONTINUES_ITEM.test(next)) out.push("");
  }
  return out.join("\n");
}

/** The "table-cols" widths read above each pipe table, in document order (null where none). */
function tableColsWidths(text: string): (number[] | null)[] {
  if (!text.includes("table-cols:")) return [];
  const lines = splitTableLines(text);
  return findTableBlocks(lines).map(({ startLine }) => (startLine > 0 ? parseTableColsLine(lines[startLine - 1].text) : null));
}

/** Removes "table-cols" comment lines outside fenced code. */
function stripColsLines(text: string): string {
  if (!text.includes("table-cols:")) return text;
  const lines = splitTableLines(text);
  const code = codeLineFlags(lines);
  if (!code.some(Boolean)) return stripTableColsLines(text);
  return lines
    .filter((line, index) => code[index] || stripTableColsLines(line.text) === line.text)
    .map((line) => line.text)
    .join("\n");
}

const TABLE_START = /<table(?:\s[^>]*)?>/gi;
const TABLE_END = /<\/table\s*>/gi;

/**
 * Wraps tables in the HTML text before it is parsed: far cheaper than moving nodes around in a
 * large tree. The sanitiser parses the result, so stray text can do no harm.
 */
function wrapTablesInText(html: string): string {
  if (!/<table/i.test(html)) return html;
  return html.replace(TABLE_START, '<div class="orvex-table-wrap">$&').replace(TABLE_END, "$&</div>");
}

/** Tables the text pass missed (malformed markup the parser repaired) get their wrapper here. */
function wrapTables(tables: readonly Element[]): void {
  for (const table of tables) {
    const parent = table.parentElement;
    if (parent?.classList.contains("orvex-table-wrap")) continue;
    const wrapper = table.ownerDocument.createElement("div");
    wrapper.className = "orvex-table-wrap";
    table.replaceWith(wrapper);
    wrapper.appendChild(table);
  }
}

export function renderMarkdownToHtml(options: RenderOptions): string {
  const { resolveImageSrc, stripFrontmatter = true, fitTablesToWidth = false } = options;
  let text = typeof options.markdown === "string" ? options.markdown : "";
  if (stripFrontmatter) {
    const frontmatter = parseFrontmatter(text);
    if (frontmatter.exists) text = frontmatter.body;
  }
  text = splitListParagraphs(text);
  const widths = tableColsWidths(text);
  text = stripColsLines(text);

  const previews = options.embedPreviews ?? null;
  const pieces = sanitisedPieces(splitMarkdownChunks(text), previews, widths.length > 0);
  const context: PieceContext = { previews, resolveImageSrc, fitTablesToWidth, widths };
  try {
    return renderPieces(pieces, context);
  } catch {
    // The parser recurses per nesting level; absurd nesting (thousands of ">") exhausts the stack.
    return finishPieces([`<pre class="orvex-render-fallback">${escapeHtml(text)}</pre>`], context)[0];
  }
}

interface PieceContext {
  previews: EmbedPreviews | null;
  resolveImageSrc: ((src: string) => string) | undefined;
  fitTablesToWidth: boolean;
  widths: readonly (number[] | null)[];
}

interface Piece {
  chunks: readonly string[];
  /** Whether the piece's HTML may be kept and reused for the same text. */
  reusable: boolean;
}

// HTML the parser copies through as written: a tag, comment, declaration or processing
// instruction (an autolink also matches; it only makes the check stricter).
const RAW_HTML_START = /<[A-Za-z/!?]/;

/**
 * Whether a piece's HTML can be sanitised on its own with the same result as inside the whole: the
 * parser's own markup is balanced, so only raw HTML (an element left open) or a diagram's SVG could
 * reach into the next piece.
 */
const closedOnItsOwn = (chunk: string): boolean => !RAW_HTML_START.test(chunk) && !textNeedsDiagrams(chunk);

/**
 * The note's pieces for sanitising: each leading chunk that is closed on its own is a piece; the
 * rest, from the first chunk that is not, is one piece (raw HTML there may reach to the end).
 * With table-cols widths (counted over the whole note, and taken out of its text) the note is one
 * piece, never kept.
 */
function sanitisedPieces(chunks: readonly string[], previews: EmbedPreviews | null, tableCols: boolean): Piece[] {
  if (tableCols) return [{ chunks, reusable: false }];
  const reusable = (group: readonly string[]) => previews === null || !group.some((chunk) => chunk.includes("![["));
  const open = chunks.findIndex((chunk) => !closedOnItsOwn(chunk));
  const single = open < 0 ? chunks.length : open;
  const pieces: Piece[] = chunks.slice(0, single).map((chunk) => ({ chunks: [chunk], reusable: reusable([chunk]) }));
  if (single < chunks.length) pieces.push({ chunks: chunks.slice(single), reusable: reusable(chunks.slice(single)) });
  return pieces;
}

// Each piece's finished HTML (about 8 MB at most: a 1 MB note with its HTML fits), so rendering a
// note again (the preview after an edit, a second copy) redoes only the pieces that changed. Keyed
// by the piece's text and what else shapes its HTML: whether math and diagrams render yet and
// whether tables are fitted.
const pieceOutput = outputCache(4_000_000);

/** For tests: forget every kept piece. */
export function forgetRenderedPiecesForTests(): void {
  pieceOutput.clear();
}

const pieceKey = (piece: Piece, context: PieceContext): string =>
  `${renderLibrariesLoaded()}${context.fitTablesToWidth ? "F" : "-"}${piece.chunks.join("\u0000")}`;

/**
 * The kept HTML of a piece, if any. Image sources go through the caller's resolver, which may
 * answer differently next time: a piece with images is kept only as rendered without one.
 */
function keptPiece(piece: Piece, context: PieceContext): string | undefined {
  if (!piece.reusable) return undefined;
  const cached = pieceOutput.lookup(pieceKey(piece, context));
  return cached !== undefined && context.resolveImageSrc && cached.includes("<img") ? undefined : cached;
}

function keepPiece(piece: Piece, context: PieceContext, html: string): void {
  if (!piece.reusable || (context.resolveImageSrc && html.includes("<img"))) return;
  pieceOutput.store(pieceKey(piece, context), html);
}

/** The pieces' HTML joined: kept pieces reused, the others parsed and then sanitised together. */
function renderPieces(pieces: readonly Piece[], context: PieceContext): string {
  const outputs = pieces.map((piece) => keptPiece(piece, context));
  const missing = pieces.flatMap((_, index) => (outputs[index] === undefined ? [index] : []));
  if (missing.length > 0) {
    currentPreviews = context.previews;
    let parsed: string[];
    try {
      parsed = missing.map((index) => pieces[index].chunks.map((chunk) => markdown.parse(chunk, { async: false })).join(""));
    } finally {
      currentPreviews = null;
    }
    const finished = finishPieces(parsed, context);
    missing.forEach((index, at) => {
      outputs[index] = finished[at];
      keepPiece(pieces[index], context, finished[at]);
    });
  }
  return outputs.join("");
}

// Put between pieces sanitised together: an element the sanitiser keeps as it is, alone at the top
// level (every piece but the last is closed on its own), serialised as written here.
const PIECE_BREAK = '<hr class="orvex-piece-break">';

const isPieceBreak = (node: Node): boolean =>
  node.nodeType === Node.ELEMENT_NODE &&
  (node as Element).tagName === "HR" &&
  (node as Element).attributes.length === 1 &&
  (node as Element).getAttribute("class") === "orvex-piece-break";

/**
 * Sanitises the parser's HTML of several pieces in one document (a document and a serialisation
 * per piece made a long note's first render about a quarter slower in the web view), applies the
 * image and table passes and writes each piece's part. Only the last piece may hold raw HTML: raw
 * HTML can write a break of its own, but never before the real ones.
 */
function finishPieces(htmls: readonly string[], context: PieceContext): string[] {
  const { resolveImageSrc, fitTablesToWidth, widths } = context;
  const body = sanitizeToBody(wrapTablesInText(htmls.join(PIECE_BREAK)));
  if (!body) return htmls.map((html) => escapeHtml(html));

  if (resolveImageSrc) {
    for (const image of Array.from(body.querySelectorAll("img"))) {
      const src = (image.getAttribute("src") ?? "").trim();
      if (src) image.setAttribute("src", resolveImageSrc(src));
    }
  }

  const tables = Array.from(body.querySelectorAll("table"));
  const widthsOf = new Map<Element, number[] | null>();
  tables.forEach((table, index) => widthsOf.set(table, widths[index] ?? null));
  wrapTables(tables);
  const tablesRewritten = tables.length > 0 && (fitTablesToWidth || widths.some((value) => value !== null && value.length > 0));
  if (!tablesRewritten && dropTopLevelComments(body)) {
    const outputs = splitAtBreaks(body.innerHTML, htmls.length);
    if (outputs) return outputs;
  }

  const outputs: string[] = [];
  let out = "";
  for (const node of Array.from(body.childNodes)) {
    if (outputs.length < htmls.length - 1 && isPieceBreak(node)) {
      outputs.push(out);
      out = "";
      continue;
    }
    if (node.nodeType === Node.COMMENT_NODE) continue;
    if (node.nodeType === Node.TEXT_NODE) {
      out += escapeHtml(node.textContent ?? "");
      continue;
    }
    if (!(node instanceof Element)) continue;
    const table = node.classList.contains("orvex-table-wrap") && node.firstElementChild?.tagName === "TABLE" ? node.firstElementChild : null;
    if (table) {
      const tableWidths = widthsOf.get(table);
      if (tableWidths && tableWidths.length > 0) {
        out += `<div class="orvex-table-wrap">${applyTableColsToElement(table, tableWidths)}</div>`;
        continue;
      }
      if (fitTablesToWidth) {
        out += `<div class="orvex-table-wrap">${fitTableElementToWidth(table)}</div>`;
        continue;
      }
    }
    out += node.outerHTML;
  }
  outputs.push(out);
  // A break the sanitiser did not keep as written (it keeps them all): each piece on its own.
  return outputs.length === htmls.length ? outputs : htmls.map((html) => finishPieces([html], context)[0]);
}

/**
 * The serialised pieces: split at the first `count - 1` breaks (null when there are fewer). Before
 * the last piece, text and attribute values are escaped, so the break's markup there is the break.
 */
function splitAtBreaks(html: string, count: number): string[] | null {
  const outputs: string[] = [];
  let from = 0;
  while (outputs.length < count - 1) {
    const at = html.indexOf(PIECE_BREAK, from);
    if (at < 0) return null;
    outputs.push(html.slice(from, at));
    from = at + PIECE_BREAK.length;
  }
  outputs.push(html.slice(from));
  return outputs;
}

// Characters the renderer escapes in text and the HTML serialiser writes as they are (it escapes
// only & < > and the no-break space).
const ESCAPED_APART = /["'\u00a0]/;

/**
 * Removes the comments at the top level of `body` and tells whether its own serialisation now
 * equals the renderer's node by node: every top-level node an element, or text without quotes or
 * no-break spaces. False leaves the node-by-node path to write the rest.
 */
function dropTopLevelComments(body: HTMLElement): boolean {
  let node = body.firstChild;
  while (node) {
    const next = node.nextSibling;
    const type = node.nodeType;
    if (type === Node.COMMENT_NODE) node.remove();
    else if (type === Node.TEXT_NODE) {
      if (ESCAPED_APART.test(node.nodeValue ?? "")) return false;
    } else if (type !== Node.ELEMENT_NODE) return false;
    node = next;
  }
  return true;
}

/** Inline markdown only (table cells): wikilinks and embeds without previews, then sanitised. */
export function renderInlineMarkdown(text: string): string {
  const source = typeof text === "string" ? text : "";
  try {
    return sanitizeHtml(markdown.parseInline(source, { async: false }));
  } catch {
    return escapeHtml(source);
  }
}

/** For copied HTML: wikilink anchors point at "orvex:" + the (still encoded) target. */
export function rewriteWikilinkHrefs(html: string): string {
  return html.replace(/<a\s[^>]*>/gi, (tag) => {
    const href = /\shref\s*=\s*"#"/i.exec(tag);
    if (!href) return tag;
    const data = /\sdata-wikilink\s*=\s*"([^"]*)"/i.exec(tag.slice(href.index + href[0].length));
    if (!data) return tag;
    return tag.slice(0, href.index) + ` href="orvex:${data[1]}"` + tag.slice(href.index + href[0].length);
  });
}
