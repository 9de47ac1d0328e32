// Linear-time support for the renderer's inline parser extensions.
//
// The markdown parser calls an extension's tokenizer at every position where an inline token may
// start, and its `start` function every time it cuts plain text, each time with the rest of the
// paragraph. A tokenizer or `start` that scans that rest makes a long paragraph quadratic (a
// 1 MB line of "$a " stalls the page for minutes). Instead, the positions an extension looks for
// are collected once per paragraph and then found by binary search.
//
// Every `src` handed over during one paragraph is a suffix of the same text, and the parser passes
// the same `tokens` array along with it, which identifies the paragraph. A paragraph's inline
// parse can run others inside it (the text of a link or an emphasis) and resumes after them, so
// the paragraphs under way form a stack: a new paragraph starts with no tokens yet and goes on
// top, and a call for a paragraph below the top means those above it have ended. The stack is
// kept per lexer (a parse), so it holds one parse's paragraphs at most. The hooks run at every
// position, so the common case (the paragraph on top, a character no extension starts with)
// costs a comparison and allocates nothing.

export interface InlineText {
  full: string;
  lists: Map<string, number[]> | null;
}

interface Run {
  tokens: object;
  text: InlineText;
}

const runsOfLexer = new WeakMap<object, Run[]>();
let currentLexer: object | null = null;
let runs: Run[] = [];
let lastText: InlineText | null = null;

function consistent(text: InlineText, src: string): boolean {
  const at = text.full.length - src.length;
  return at >= 0 && (src.length === 0 || text.full.charCodeAt(at) === src.charCodeAt(0));
}

function runsFor(lexer: object | undefined): Run[] {
  const key = lexer ?? runsOfLexer;
  if (key !== currentLexer) {
    currentLexer = key;
    let found = runsOfLexer.get(key);
    if (!found) {
      found = [];
      runsOfLexer.set(key, found);
    }
    runs = found;
  }
  return runs;
}

/** The paragraph's run in `stack`, with the runs above it (ended) removed; null when it is not there. */
function resumedRun(stack: Run[], tokens: object): Run | null {
  const top = stack.length - 1;
  if (top >= 0 && stack[top].tokens === tokens) return stack[top];
  // A paragraph that has no tokens yet is starting.
  if ((tokens as unknown[]).length === 0) return null;
  for (let index = top - 1; index >= 0; index -= 1) {
    if (stack[index].tokens === tokens) {
      stack.length = index + 1;
      return stack[index];
    }
  }
  return null;
}

/**
 * The paragraph `src` belongs to, for a tokenizer call of `lexer`; every tokenizer calls this at
 * every position (a `start` call reads the paragraph of the latest one).
 */
export function inlineTextFor(lexer: object | undefined, tokens: object | undefined, src: string): InlineText {
  if (!tokens) {
    lastText = { full: src, lists: null };
    return lastText;
  }
  const stack = runsFor(lexer);
  const run = resumedRun(stack, tokens);
  if (run && consistent(run.text, src)) {
    lastText = run.text;
    return lastText;
  }
  const text: InlineText = { full: src, lists: null };
  if (run) run.text = text;
  else stack.push({ tokens, text });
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
  const lists = (text.lists ??= new Map());
  let list = lists.get(key);
  if (!list) {
    list = collect(text.full, text);
    lists.set(key, list);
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
