// Splitting a long note into pieces the markdown parser can read one by one with the same result.
//
// The parser reads the rest of the document again at every block it finds; in the web view's
// JavaScript engine that makes a 1 MB note take minutes (a few seconds in pieces of ~16 kB). A
// piece may only end where the next line starts a new top-level block whatever came before: after
// a blank line, at a line in the first column that is not a list item, quote, table row or
// indented text, while no fenced code, math block or multi-line HTML block is open, and after a
// block that was itself in the first column (so no list or quote continues). Link reference
// definitions are document-wide: every piece gets them put in front (they render nothing).

const FENCE = /^ {0,3}(`{3,}|~{3,})/;
const MATH_FENCE = /^\s*\${1,2}\s*$/;
const LIST_OR_QUOTE = /^(?:[-*+>|]|\d{1,9}[.)])/;
const HTML_OPEN = [
  { open: /^ {0,3}<!--/, close: /-->/ },
  { open: /^ {0,3}<(?:script|pre|style|textarea)(?:\s|>|$)/i, close: /<\/(?:script|pre|style|textarea)>/i },
  { open: /^ {0,3}<\?/, close: /\?>/ },
  { open: /^ {0,3}<![A-Za-z]/, close: />/ },
  { open: /^ {0,3}<!\[CDATA\[/, close: /\]\]>/ },
];
const REFERENCE_DEFINITION = /^ {0,3}\[(?:[^\]\\\n]|\\.)+\]:/;

/**
 * Pieces of about `size` characters (the text itself when short). Without link reference
 * definitions the pieces joined are the text.
 */
export function splitMarkdownChunks(text: string, size = 16_000): string[] {
  if (text.length <= size) return [text];
  const lines = text.split("\n");
  const chunks: string[] = [];
  let chunkStart = 0;
  let offset = 0;
  let fence: { char: string; length: number } | null = null;
  let math: string | null = null;
  let html: RegExp | null = null;
  let previousBlank = false;
  let lastContentAtColumnZero = true;

  for (const line of lines) {
    const lineStart = offset;
    offset += line.length + 1;
    const blank = line.trim() === "";
    const open = fence !== null || math !== null || html !== null;
    if (
      !open &&
      previousBlank &&
      !blank &&
      lastContentAtColumnZero &&
      !/^\s/.test(line) &&
      !LIST_OR_QUOTE.test(line) &&
      lineStart - chunkStart >= size
    ) {
      chunks.push(text.slice(chunkStart, lineStart));
      chunkStart = lineStart;
    }

    if (fence) {
      const match = FENCE.exec(line);
      if (match && match[1][0] === fence.char && match[1].length >= fence.length && line.slice(match[0].length).trim() === "") fence = null;
    } else if (math) {
      if (line.trim() === math) math = null;
    } else if (html) {
      if (html.test(line)) html = null;
    } else if (!blank) {
      const fenceMatch = FENCE.exec(line);
      if (fenceMatch) fence = { char: fenceMatch[1][0], length: fenceMatch[1].length };
      else if (MATH_FENCE.test(line)) math = line.trim();
      else {
        const block = HTML_OPEN.find(({ open: start }) => start.test(line));
        if (block && !block.close.test(line.replace(block.open, ""))) html = block.close;
      }
    }
    if (!blank) lastContentAtColumnZero = !/^\s/.test(line) && !LIST_OR_QUOTE.test(line);
    previousBlank = blank;
  }
  chunks.push(text.slice(chunkStart));
  if (chunks.length === 1) return chunks;

  const definitions = collectDefinitions(lines);
  return definitions ? chunks.map((chunk) => `${definitions}\n\n${chunk}`) : chunks;
}

/** The link reference definition lines outside fenced code, or "" when there are none. */
function collectDefinitions(lines: readonly string[]): string {
  if (!lines.some((line) => REFERENCE_DEFINITION.test(line))) return "";
  const found: string[] = [];
  let fence: { char: string; length: number } | null = null;
  for (const line of lines) {
    const match = FENCE.exec(line);
    if (fence) {
      if (match && match[1][0] === fence.char && match[1].length >= fence.length) fence = null;
      continue;
    }
    if (match) fence = { char: match[1][0], length: match[1].length };
    else if (REFERENCE_DEFINITION.test(line)) found.push(line.trim());
  }
  return found.join("\n");
}
