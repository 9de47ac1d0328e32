// Line-level patterns of the live preview: task prefixes, list prefixes, quote prefixes and
// callout markers.

/** Optional blanks, a list marker, blanks, "[", " " or "x" or "X", "]" and one blank. */
export const TASK_PREFIX = /^([ \t]*(?:[-*+]|\d+[.)])[ \t]+)(\[([ xX])\] )/;
/** Optional blanks, a list marker, blanks, and optionally a task box with one blank. */
export const LIST_PREFIX = /^[ \t]*(?:[-*+]|\d+[.)])[ \t]+(?:\[[ xX]\] )?/;
/** A line of a quote or callout as the live preview groups them: any blanks, then ">". */
export const STARTS_WITH_QUOTE = /^\s*>/;
/** Up to three blanks, ">", one optional blank. */
export const QUOTE_PREFIX = /^ {0,3}> ?/;
/** The callout marker after the quote prefix, with its fold sign and the blanks after it. */
export const CALLOUT_MARKER = /^[ \t]*(?:\[![A-Za-z0-9_-]+\]|![A-Za-z0-9_-]+)[+-]?[ \t]*/;

export interface TaskLine {
  prefix: string;
  /** The list marker with its blanks, before "[". */
  marker: string;
  checked: boolean;
}

export function taskLineOf(text: string): TaskLine | null {
  const match = TASK_PREFIX.exec(text);
  if (!match) return null;
  return { prefix: match[0], marker: match[1], checked: match[3] !== " " };
}
