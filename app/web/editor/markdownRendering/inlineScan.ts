// Linear-time support for the renderer's inline parser extensions.
//
// The markdown parser calls an extension's tokenizer at every position where an inline token may
// start, and its `start` function every time it cuts plain text, each time with the rest of the
// paragraph. A tokenizer or `start` that scans that rest makes a long paragraph quadratic (a
// 1 MB line of "$a " stalls the page for minutes). Instead, the positions an extension looks for
// are collected once per paragraph and then found by binary search.
//
// Every `src` handed over during one paragraph is a suffix of the same text, and the parser passes
// the same `tokens` array along with it, which identifies the paragraph. The hooks run at every
// position of every paragraph, so the common case (the same paragraph as the previous call, a
// character no extension starts with) costs a comparison and allocates nothing.

export interface InlineText {
  full: string;
  lists: Map<string, number[]>;
}

const byTokens = new WeakMap<object, InlineText>();
let lastTokens: object | undefined;
let lastText: InlineText | null = null;

function consistent(text: InlineText, src: string): boolean {
  const at = text.full.length - src.length;
  return at >= 0 && (src.length === 0 || text.full.charCodeAt(at) === src.charCodeAt(0));
}

/**
 * The paragraph `src` belongs to, for a tokenizer call; every tokenizer calls this at every
 * position (a `start` call reads the paragraph of the latest one).
 */
export function inlineTextFor(tokens: object | undefined, src: string): InlineText {
  // The previous call's paragraph is the one kept for the same tokens.
  let text = tokens !== undefined && tokens === lastTokens ? lastText : tokens ? byTokens.get(tokens) : undefined;
  if (!text || !consistent(text, src)) {
    text = { full: src, lists: new Map() };
    if (tokens) byTokens.set(tokens, text);
  }
  lastTokens = tokens;
  lastText = text;
  return text;
}

/** Offset of `src` within the paragraph text. */
export function offsetIn(text: InlineText, src: string): number {
  return text.full.length - src.length;
}

/** The paragraph of the latest tokenizer call, for a `start` call; null when `src` is not part of it. */
export function lastInlineText(src: string): InlineText | null {
  return lastText && consistent(lastText, src) ? lastText : null;
}

/** A sorted list of positions in the paragraph, computed once per paragraph and key. */
export function positionsOf(text: InlineText, key: string, collect: (full: string, text: InlineText) => number[]): number[] {
  let list = text.lists.get(key);
  if (!list) {
    list = collect(text.full, text);
    text.lists.set(key, list);
  }
  return list;
}

/** Every index of `needle` in `text`, in order. */
export function indexesOf(text: string, needle: string): number[] {
  const found: number[] = [];
  for (let i = text.indexOf(needle); i >= 0; i = text.indexOf(needle, i + 1)) found.push(i);
  return found;
}

/** The first value of a sorted list that is at least `value`, or undefined. */
export function firstAtOrAfter(sorted: readonly number[], value: number): number | undefined {
  let low = 0;
  let high = sorted.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (sorted[mid] < value) low = mid + 1;
    else high = mid;
  }
  return sorted[low];
}
