// Finding the "---" fences of a YAML frontmatter block, over a plain text or over the editor's
// document. Fences are whole lines: "---" with surrounding blanks and a trailing carriage return
// allowed; a YAML document-end line ("...") never closes a block.

import type { Text } from "@codemirror/state";

export type LineEnding = "\n" | "\r\n";

export interface FenceScan {
  hasOpeningFence: boolean;
  hasClosingFence: boolean;
  /** Where the block begins: 1 after a byte-order mark, else 0. */
  frontmatterStart: number;
  /** End of the closing fence line (its line feed's index, or the text's end); null without one. */
  frontmatterEnd: number | null;
  /** The YAML between the fences, ending with the line break of its last line; null without an opening fence. */
  yamlStart: number | null;
  yamlEnd: number | null;
  bodyStart: number;
  lineEnding: LineEnding;
}

export interface TextFenceScan extends FenceScan {
  /** "\uFEFF" when the text starts with a byte-order mark, else "". */
  bomPrefix: string;
}

export const BYTE_ORDER_MARK = "\uFEFF";

/** Whether one line (without its line feed) is a fence. */
export function isFenceLine(line: string): boolean {
  const withoutCr = line.endsWith("\r") ? line.slice(0, -1) : line;
  return withoutCr.trim() === "---";
}

export function scanFrontmatterFences(text: string): TextFenceScan {
  const bomPrefix = text.startsWith(BYTE_ORDER_MARK) ? BYTE_ORDER_MARK : "";
  const start = bomPrefix.length;
  const length = text.length;
  const firstBreak = text.indexOf("\n", start);
  const firstLine = text.slice(start, firstBreak < 0 ? length : firstBreak);
  const noFence: TextFenceScan = {
    hasOpeningFence: false,
    hasClosingFence: false,
    frontmatterStart: start,
    frontmatterEnd: null,
    yamlStart: null,
    yamlEnd: null,
    bodyStart: start,
    lineEnding: "\n",
    bomPrefix,
  };
  if (!isFenceLine(firstLine)) return noFence;

  const lineEnding: LineEnding = firstBreak > start && text[firstBreak - 1] === "\r" ? "\r\n" : "\n";
  const openingOnly = (yamlStart: number): TextFenceScan => ({
    ...noFence,
    hasOpeningFence: true,
    yamlStart,
    yamlEnd: length,
    bodyStart: length,
    lineEnding,
  });
  if (firstBreak < 0) return openingOnly(length);

  const yamlStart = firstBreak + 1;
  let lineStart = yamlStart;
  while (lineStart <= length) {
    const lineBreak = text.indexOf("\n", lineStart);
    const lineEnd = lineBreak < 0 ? length : lineBreak;
    if (isFenceLine(text.slice(lineStart, lineEnd))) {
      return {
        ...noFence,
        hasOpeningFence: true,
        hasClosingFence: true,
        frontmatterEnd: lineEnd,
        yamlStart,
        yamlEnd: lineStart,
        bodyStart: lineBreak < 0 ? length : lineBreak + 1,
        lineEnding,
      };
    }
    if (lineBreak < 0) break;
    lineStart = lineBreak + 1;
  }
  return openingOnly(yamlStart);
}

/** The same scan over the editor's document (its lines and positions); no byte-order-mark prefix. */
export function scanFrontmatterFencesInDoc(doc: Text): FenceScan {
  const length = doc.length;
  const frontmatterStart = length > 0 && doc.sliceString(0, 1) === BYTE_ORDER_MARK ? 1 : 0;
  const noFence: FenceScan = {
    hasOpeningFence: false,
    hasClosingFence: false,
    frontmatterStart,
    frontmatterEnd: null,
    yamlStart: null,
    yamlEnd: null,
    bodyStart: frontmatterStart,
    lineEnding: "\n",
  };
  if (length === 0) return noFence;

  const first = doc.line(1);
  const firstText = first.text.startsWith(BYTE_ORDER_MARK) ? first.text.slice(1) : first.text;
  if (!isFenceLine(firstText)) return noFence;

  // CodeMirror splits lines at "\r\n" as one break; a lone "\r" stays in the line's text.
  const lineEnding: LineEnding = doc.sliceString(first.to, first.to + 2) === "\r\n" ? "\r\n" : "\n";
  const breakLength = (to: number) => {
    const next = doc.sliceString(to, to + 2);
    if (next === "\r\n") return 2;
    return next.length > 0 ? 1 : 0;
  };
  const yamlStart = first.to + (lineEnding === "\r\n" ? 2 : 1);
  if (yamlStart > length) {
    return { ...noFence, hasOpeningFence: true, yamlStart: length, yamlEnd: length, bodyStart: length, lineEnding };
  }
  for (let number = 2; number <= doc.lines; number += 1) {
    const line = doc.line(number);
    if (isFenceLine(line.text)) {
      return {
        ...noFence,
        hasOpeningFence: true,
        hasClosingFence: true,
        frontmatterEnd: line.to,
        yamlStart,
        yamlEnd: line.from,
        bodyStart: line.to + breakLength(line.to),
        lineEnding,
      };
    }
  }
  return { ...noFence, hasOpeningFence: true, yamlStart, yamlEnd: length, bodyStart: length, lineEnding };
}
