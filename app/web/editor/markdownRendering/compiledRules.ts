// Markdown parser rules the web view's regular-expression compiler accepts.
//
// WebKit's JavaScript engine leaves some patterns to its regex interpreter: a group repeated with a
// non-zero minimum (`(?:-[ \t]*){3,}`, `(?:x)+`) and any lookbehind. The parser tries its block
// rules at every block with the rest of the document as input, and an interpreted pattern anchored
// with "^" still costs time in proportion to that input, so a long note took seconds to minutes to
// parse in the program where Node takes milliseconds. This module hands the parser the same rules
// written in forms the compiler takes:
//  - `(?:x){n,}` and `(?:x)+` are unrolled to n copies of the group and `(?:x)*` (same matches, same
//    order of preference), for groups without captures;
//  - the inline text rule's two lookbehinds become one-character alternatives of the lazy loop
//    (only the whole match is used, so the match is unchanged);
//  - the inline "block skip" rule keeps its lookbehind in code: a candidate code span that starts
//    right after a backtick is refused and the scan goes on one character later, as the engine does;
//  - the setext heading rules walk their lazy loop (`((?:.|\n(?!stops))+?)underline`) in code, a
//    line at a time: compiled, a lazy loop over a group still falls back to the interpreter after a
//    few dozen steps, at a cost that grows with the rest of the document;
//  - the inline link rule is matched in parts (up to the destination, the destination, the title
//    and closing parenthesis): whole, the engine falls back to its interpreter at run time, about a
//    millisecond a link. When a part does not match where the previous one ended, the whole rule
//    decides (a malformed link, rare);
//  - the link label (`[label]` of links and reference links) and the reference name
//    (`[ref]`, `[label][ref]`, `[ref]: …`) take a run of plain characters in one step instead of a
//    loop step per character: the engine's compiled code gives up after some 40 loop steps and
//    runs the rest in the interpreter, about a millisecond per 100 characters of label;
//  - the reference-link search (a global pattern run over every paragraph with a "[") is a
//    scanner: the engine does not compile the whole pattern, and its interpreter takes time in
//    proportion to the rest of the paragraph at every "[".
// When the parser is upgraded and a rule no longer has the shape read here, the rule is kept as
// the parser wrote it (slower, never different); the tests of this module then fail.

import { Tokenizer, type MarkedOptions } from "marked";

type RuleSet = Record<string, unknown>;
interface Rules {
  other: RuleSet;
  block: RuleSet;
  inline: RuleSet;
}

// ---- unrolling repeated groups -------------------------------------------------------------

interface RawNode {
  kind: "raw";
  text: string;
}
interface GroupNode {
  kind: "group";
  open: string;
  children: PatternNode[];
  quantifier: string;
}
type PatternNode = RawNode | GroupNode;

const GROUP_OPEN = /^\(\?(?::|=|!|<=|<!|<[A-Za-z_$][\w$]*>)/;
const QUANTIFIER = /^(?:[*+?]|\{\d+(?:,\d*)?\})\??/;

function parseSequence(source: string, start: number): { nodes: PatternNode[]; end: number } {
  const nodes: PatternNode[] = [];
  let i = start;
  while (i < source.length && source[i] !== ")") {
    const char = source[i];
    if (char === "\\") {
      nodes.push({ kind: "raw", text: source.slice(i, i + 2) });
      i += 2;
    } else if (char === "[") {
      let j = i + 1;
      if (source[j] === "^") j += 1;
      if (source[j] === "]") j += 1;
      while (j < source.length && source[j] !== "]") j += source[j] === "\\" ? 2 : 1;
      nodes.push({ kind: "raw", text: source.slice(i, j + 1) });
      i = j + 1;
    } else if (char === "(") {
      const open = GROUP_OPEN.exec(source.slice(i, i + 64))?.[0] ?? "(";
      const inner = parseSequence(source, i + open.length);
      if (source[inner.end] !== ")") return { nodes, end: -1 };
      i = inner.end + 1;
      const quantifier = QUANTIFIER.exec(source.slice(i, i + 32))?.[0] ?? "";
      i += quantifier.length;
      nodes.push({ kind: "group", open, children: inner.nodes, quantifier });
    } else {
      nodes.push({ kind: "raw", text: char });
      i += 1;
    }
  }
  return { nodes, end: i };
}

function isCapturing(open: string): boolean {
  return !open.startsWith("(?") || (open.startsWith("(?<") && !open.startsWith("(?<=") && !open.startsWith("(?<!"));
}

function hasCapture(nodes: readonly PatternNode[]): boolean {
  return nodes.some((node) => node.kind === "group" && (isCapturing(node.open) || hasCapture(node.children)));
}

const AT_LEAST = /^(?:\+|\{(\d+),\})(\??)$/;

function emit(nodes: readonly PatternNode[]): string {
  let out = "";
  for (const node of nodes) {
    if (node.kind === "raw") {
      out += node.text;
      continue;
    }
    const body = emit(node.children);
    const atLeast = AT_LEAST.exec(node.quantifier);
    const minimum = atLeast ? (atLeast[1] === undefined ? 1 : Number(atLeast[1])) : 0;
    if (atLeast && minimum >= 1 && minimum <= 8 && node.open === "(?:" && !hasCapture(node.children)) {
      const group = `(?:${body})`;
      out += group.repeat(minimum) + group + "*" + atLeast[2];
    } else {
      out += node.open + body + ")" + node.quantifier;
    }
  }
  return out;
}

/**
 * The pattern with every capture-free group repeated "at least n times" (n from 1 to 8) written as
 * n copies and a starred copy. Returns the source unchanged when it cannot be read.
 */
export function unrollRepeatedGroups(source: string): string {
  const { nodes, end } = parseSequence(source, 0);
  if (end !== source.length) return source;
  return emit(nodes);
}

// ---- link labels and reference names --------------------------------------------------------

const BACKTICK = "`";
const ESCAPED = String.raw`\\[\s\S]`;
const CODE_SPAN = `${BACKTICK}+(?!${BACKTICK})[^${BACKTICK}]*?${BACKTICK}+(?!${BACKTICK})`;
const BACKTICKS_BEFORE_CLOSE = String.raw`${BACKTICK}${BACKTICK}+(?=\])`;
const NOT_BRACKET = String.raw`[^\[\]\\]`;

/** The link label as the parser writes it: a lazy loop taking one character or one construct a step. */
export const PARSER_LINK_LABEL =
  String.raw`(?:\[(?:\[(?:${ESCAPED}|${NOT_BRACKET})*\]|${ESCAPED}|${NOT_BRACKET})*\]|${ESCAPED}|` +
  `${CODE_SPAN}|${BACKTICKS_BEFORE_CLOSE}|` +
  String.raw`[^\[\]\\${BACKTICK}])*?`;

/**
 * The same label with each run of plain characters taken greedily before a construct. A plain
 * character is none of "[", "]", "\\" and the backtick, so every construct starts where a run ends:
 * the original could only step through the run one character at a time, trying "]" (which a plain
 * character is not) before each step, and reaches each construct and the closing "]" in the same
 * order. Inside nested brackets the escape-or-character loops become a run and escapes each
 * followed by a run, which is the same greedy choice.
 */
export const LINEAR_LINK_LABEL = (() => {
  const plain = String.raw`[^\[\]\\${BACKTICK}]`;
  const inner = `${NOT_BRACKET}*(?:${ESCAPED}${NOT_BRACKET}*)*`;
  const nested = String.raw`\[${NOT_BRACKET}*(?:(?:\[${inner}\]|${ESCAPED})${NOT_BRACKET}*)*\]`;
  return `(?:${plain}*(?:${nested}|${ESCAPED}|${CODE_SPAN}|${BACKTICKS_BEFORE_CLOSE}))*?${plain}*`;
})();

const REF_BREAK = String.raw`\n(?![ \t]*\n)`;
const REF_PLAIN = String.raw`[^\[\]\\\n]`;

/** A reference name as the parser writes it: one escape, character or single line break a step. */
export const PARSER_REFERENCE_NAME = String.raw`(?:${ESCAPED}|${REF_PLAIN}|${REF_BREAK})+`;

/** The same name as its first step, then runs of characters, each after an escape or line break. */
export const LINEAR_REFERENCE_NAME = String.raw`(?:${ESCAPED}|${REF_PLAIN}|${REF_BREAK})${REF_PLAIN}*(?:(?:${ESCAPED}|${REF_BREAK})${REF_PLAIN}*)*`;

/** The source with every link label and reference name in the linear forms. */
export function withLinearLabels(source: string): string {
  return source.split(PARSER_LINK_LABEL).join(LINEAR_LINK_LABEL).split(PARSER_REFERENCE_NAME).join(LINEAR_REFERENCE_NAME);
}

const compiledOf = new WeakMap<RegExp, RegExp>();

function compiled(rule: RegExp): RegExp {
  let result = compiledOf.get(rule);
  if (!result) {
    const source = unrollRepeatedGroups(withLinearLabels(rule.source));
    result = source === rule.source ? rule : new RegExp(source, rule.flags);
    compiledOf.set(rule, result);
  }
  return result;
}

// ---- the inline text rule ------------------------------------------------------------------

const PROTOCOL_LOOKBEHIND = "(?<![a-zA-Z])";
const WWW_LOOKBEHIND = "(?<![^\\s*_~(])www\\.";
const FIRST_CHAR = "(`+|~+|[^`~])";

/**
 * The inline text rule without its lookbehinds. At each step of the lazy loop the original stops
 * before a protocol that follows a non-letter, or before "www." that follows a blank or one of
 * "*_~(". The same end is reached one step earlier by consuming that preceding character and
 * looking ahead; right after the first character the condition is on that character, so two
 * branches in front of the first-character branch cover it. Returns null when the rule does not
 * have the expected shape.
 */
export function textRuleWithoutLookbehind(rule: RegExp): RegExp | null {
  const source = rule.source;
  const protocolAt = source.indexOf(PROTOCOL_LOOKBEHIND);
  const wwwAt = source.indexOf(WWW_LOOKBEHIND);
  const firstAt = source.indexOf(FIRST_CHAR);
  if (protocolAt < 0 || wwwAt < 0 || firstAt < 0 || source.indexOf("(?<", wwwAt + 1) >= 0) return null;
  // The protocol alternative: "(?<![a-zA-Z])" followed by one group, up to its closing parenthesis and "://".
  const protocolStart = protocolAt + PROTOCOL_LOOKBEHIND.length;
  const protocolEnd = source.indexOf(":\\/\\/", protocolStart);
  if (protocolEnd < 0) return null;
  const protocol = source.slice(protocolStart, protocolEnd + ":\\/\\/".length);
  if (!source.slice(wwwAt - 1, wwwAt).includes("|")) return null;
  if (source.slice(protocolAt - 1, protocolAt) !== "|") return null;
  // The lookahead group of the lazy loop is "(?=...|PROTOCOL_ALT|WWW_ALT|$)": drop both alternatives.
  let rewritten =
    source.slice(0, protocolAt - 1) +
    source.slice(protocolStart + protocol.length, wwwAt - 1) +
    source.slice(wwwAt + WWW_LOOKBEHIND.length);
  // The rule ends by closing the lazy loop's alternatives, the first-character branch and the
  // whole rule: add the consuming alternatives at the end of the first of those.
  if (!rewritten.endsWith("))))")) return null;
  const loopEnd = rewritten.length - 3;
  rewritten =
    rewritten.slice(0, loopEnd) + `|[^a-zA-Z](?=${protocol})|[\\s*_~(](?=www\\.)` + rewritten.slice(loopEnd);
  const first = rewritten.indexOf(FIRST_CHAR);
  rewritten =
    rewritten.slice(0, first) +
    `(?:\`+|~+|[^\`~a-zA-Z])(?=${protocol})|(?:~+|[\\s*_(])(?=www\\.)|` +
    rewritten.slice(first);
  try {
    const result = new RegExp(rewritten, rule.flags);
    return result;
  } catch {
    return null;
  }
}

// ---- the inline block-skip rule ------------------------------------------------------------

const NOT_AFTER_BACKTICK = "(?<!`)()";

/** A global pattern whose code-span alternative may not start right after a backtick. */
class CodeSpanAfterBacktickRefused extends RegExp {
  override exec(text: string): RegExpExecArray | null {
    for (;;) {
      const match = super.exec(text);
      if (!match) return null;
      const codeSpan = match.groups?.b !== undefined;
      if (!codeSpan || match.index === 0 || text.charCodeAt(match.index - 1) !== 0x60) return match;
      this.lastIndex = match.index + 1;
    }
  }
}

/** The block-skip rule with its lookbehind checked in code, or null when its shape is unknown. */
export function blockSkipWithoutLookbehind(rule: RegExp): RegExp | null {
  const source = rule.source;
  const at = source.indexOf(NOT_AFTER_BACKTICK);
  if (at < 0 || !rule.global || !source.includes("(?<b>") || source.indexOf("(?<!", at + 1) >= 0 || source.indexOf("(?<=") >= 0) return null;
  // The empty group keeps the group numbers of the original.
  const rewritten = source.slice(0, at) + "()" + source.slice(at + NOT_AFTER_BACKTICK.length);
  return new CodeSpanAfterBacktickRefused(rewritten, rule.flags);
}

// ---- the setext heading rules -------------------------------------------------------------

/** Line terminators the "." of a pattern does not match. */
const LINE_TERMINATOR = /[\n\r\u2028\u2029]/g;

/**
 * `^(?!lead)((?:.|\n(?!stops))+?)suffix` matched the way the engine backtracks it: the shortest
 * run of lines, each new line allowed only where `stops` does not match, after which `suffix`
 * (starting with a line break) matches. Group 1 is the run; the suffix's groups follow.
 */
class LazyLinesRule extends RegExp {
  constructor(
    source: string,
    flags: string,
    private readonly lead: RegExp,
    private readonly stops: RegExp,
    private readonly suffix: RegExp,
  ) {
    super(source, flags);
  }

  override exec(text: string): RegExpExecArray | null {
    if (this.lead.test(text)) return null;
    const length = text.length;
    // The loop takes at least one unit, and a suffix can only start at a line break.
    let at = 0;
    for (;;) {
      if (at >= length) return null;
      if (text.charCodeAt(at) === 0x0a) {
        if (at > 0) {
          this.suffix.lastIndex = at;
          const end = this.suffix.exec(text);
          if (end) {
            const result = [text.slice(0, at + end[0].length), text.slice(0, at), ...end.slice(1)] as unknown as RegExpExecArray;
            result.index = 0;
            result.input = text;
            return result;
          }
        }
        this.stops.lastIndex = at + 1;
        if (this.stops.test(text)) return null;
        at += 1;
        continue;
      }
      LINE_TERMINATOR.lastIndex = at;
      const next = LINE_TERMINATOR.exec(text);
      if (next?.index === at) return null; // "\r", U+2028 or U+2029: neither alternative takes it
      at = next ? next.index : length;
    }
  }
}

/** The setext rule as a line walk, or null when its shape is unknown. */
export function lazyLinesRule(rule: RegExp): RegExp | null {
  if (rule.flags !== "") return null;
  const { nodes, end } = parseSequence(rule.source, 0);
  if (end !== rule.source.length || nodes.length < 4) return null;
  const [anchor, lead, run, ...rest] = nodes;
  if (anchor.kind !== "raw" || anchor.text !== "^" || lead.kind !== "group" || lead.open !== "(?!" || lead.quantifier) return null;
  if (run.kind !== "group" || run.open !== "(" || run.quantifier || run.children.length !== 1) return null;
  const loop = run.children[0];
  if (loop.kind !== "group" || loop.open !== "(?:" || loop.quantifier !== "+?") return null;
  const [dot, bar, newline, stops, ...extra] = loop.children;
  if (extra.length || dot.kind !== "raw" || dot.text !== "." || bar.kind !== "raw" || bar.text !== "|") return null;
  if (newline.kind !== "raw" || newline.text !== "\\n" || stops.kind !== "group" || stops.open !== "(?!" || stops.quantifier) return null;
  const suffix = emit(rest);
  if (!suffix.startsWith("\\n")) return null;
  try {
    return new LazyLinesRule(
      rule.source,
      rule.flags,
      new RegExp(`^(?:${unrollRepeatedGroups(emit(lead.children))})`),
      new RegExp(`(?:${unrollRepeatedGroups(emit(stops.children))})`, "y"),
      new RegExp(unrollRepeatedGroups(suffix), "y"),
    );
  } catch {
    return null;
  }
}

// ---- rules matched in parts ----------------------------------------------------------------

/**
 * An anchored rule matched as consecutive parts, each from where the previous one ended; when a
 * part does not match there, the whole rule decides. The whole rule explores its paths in the
 * same order, so the parts' first matches, when they all match, are the whole rule's first match.
 */
class PartsRule extends RegExp {
  constructor(
    source: string,
    flags: string,
    private readonly parts: readonly RegExp[],
    private readonly whole: RegExp,
  ) {
    super(source, flags);
  }

  override exec(text: string): RegExpExecArray | null {
    const first = this.parts[0].exec(text);
    if (!first) return null;
    let matched = first[0];
    const groups = first.slice(1);
    for (let index = 1; index < this.parts.length; index += 1) {
      const part = this.parts[index];
      part.lastIndex = matched.length;
      const next = part.exec(text);
      if (!next) return this.whole.exec(text);
      matched += next[0];
      groups.push(...next.slice(1));
    }
    const result = [matched, ...groups] as unknown as RegExpExecArray;
    result.index = 0;
    result.input = text;
    return result;
  }
}

// The link destination as the parser writes it: "<…>", or a run of characters without blanks
// where parentheses nest three deep, or nothing before ")".
const ESCAPE_OR_PLAIN = String.raw`\\[^ \t\n\x00-\x1f]|\\(?=[ \t\n])|[^ \t\n\x00-\x1f\\()]`;
const NESTED = (depth: number): string =>
  depth === 0 ? `(?:${ESCAPE_OR_PLAIN})*` : `(?:${ESCAPE_OR_PLAIN}|\\(${NESTED(depth - 1)}\\))*`;
const DESTINATION_SOURCE = String.raw`(<(?:\\.|[^\n<>\\])*>|(?!<)(?:${ESCAPE_OR_PLAIN}|\(${NESTED(2)}\))+|(?=\)))`;

/** A blank, tab, line feed or control character: what a destination never holds unescaped. */
function isBlankOrControl(code: number): boolean {
  return code <= 0x20;
}

function isLineTerminator(code: number): boolean {
  return code === 0x0a || code === 0x0d || code === 0x2028 || code === 0x2029;
}

/** One item of the destination's loop at `at`, with `depth` more levels of parentheses allowed; the end or -1. */
function destinationItem(text: string, at: number, depth: number): number {
  if (at >= text.length) return -1;
  const code = text.charCodeAt(at);
  if (code === 0x5c) {
    if (at + 1 >= text.length) return -1;
    const next = text.charCodeAt(at + 1);
    if (!isBlankOrControl(next)) return at + 2;
    return next === 0x20 || next === 0x09 || next === 0x0a ? at + 1 : -1;
  }
  if (code === 0x28) {
    if (depth === 0) return -1;
    let inner = at + 1;
    for (let end = destinationItem(text, inner, depth - 1); end >= 0; end = destinationItem(text, inner, depth - 1)) inner = end;
    return text.charCodeAt(inner) === 0x29 ? inner + 1 : -1;
  }
  if (code === 0x29 || isBlankOrControl(code)) return -1;
  return at + 1;
}

/**
 * The destination group matched by a scanner: the engine's compiled form of it falls back to the
 * interpreter after about twenty characters, at about a millisecond a link.
 */
class DestinationPart extends RegExp {
  constructor() {
    super(DESTINATION_SOURCE, "y");
  }

  override exec(text: string): RegExpExecArray | null {
    const start = this.lastIndex;
    const end = this.scan(text, start);
    if (end < 0) {
      this.lastIndex = 0;
      return null;
    }
    this.lastIndex = end;
    const matched = text.slice(start, end);
    const result = [matched, matched] as unknown as RegExpExecArray;
    result.index = start;
    result.input = text;
    return result;
  }

  private scan(text: string, start: number): number {
    if (text.charCodeAt(start) === 0x3c) {
      let at = start + 1;
      while (at < text.length) {
        const code = text.charCodeAt(at);
        if (code === 0x5c && at + 1 < text.length && !isLineTerminator(text.charCodeAt(at + 1))) at += 2;
        else if (code !== 0x0a && code !== 0x3c && code !== 0x3e && code !== 0x5c) at += 1;
        else break;
      }
      return text.charCodeAt(at) === 0x3e ? at + 1 : -1;
    }
    let at = start;
    for (let end = destinationItem(text, at, 3); end >= 0; end = destinationItem(text, at, 3)) at = end;
    if (at > start) return at;
    return text.charCodeAt(start) === 0x29 ? start : -1;
  }
}

/**
 * The anchored link rule in three parts: up to its destination, the destination (its second
 * top-level group), and the optional title with the closing parenthesis. Null when its shape is
 * unknown.
 */
export function linkRuleInParts(rule: RegExp): RegExp | null {
  if (rule.flags !== "" || !rule.source.startsWith("^")) return null;
  const source = withLinearLabels(rule.source);
  const { nodes, end } = parseSequence(source, 0);
  if (end !== source.length) return null;
  const captureIndexes = nodes.flatMap((node, index) => (node.kind === "group" && isCapturing(node.open) ? [index] : []));
  const destination = captureIndexes[1];
  if (destination === undefined || destination + 1 >= nodes.length) return null;
  try {
    return new PartsRule(
      rule.source,
      rule.flags,
      [
        new RegExp(unrollRepeatedGroups(emit(nodes.slice(0, destination)))),
        emit(nodes.slice(destination, destination + 1)) === unrollRepeatedGroups(DESTINATION_SOURCE)
          ? new DestinationPart()
          : new RegExp(unrollRepeatedGroups(emit(nodes.slice(destination, destination + 1))), "y"),
        new RegExp(unrollRepeatedGroups(emit(nodes.slice(destination + 1))), "y"),
      ],
      compiled(rule),
    );
  } catch {
    return null;
  }
}

// ---- the reference-link search --------------------------------------------------------------

/** The parser's global search for reference links, as it writes it (each half compiles, the whole does not). */
export const PARSER_REFLINK_SEARCH =
  String.raw`!?\[((?:[^\[\]\\${BACKTICK}]*(?:\[(?:\[(?:\\[\s\S]|[^\[\]\\])*\]|\\[\s\S]|[^\[\]\\])*\]|\\[\s\S]|${BACKTICK}+(?!${BACKTICK})[^${BACKTICK}]*?${BACKTICK}+(?!${BACKTICK})|${BACKTICK}${BACKTICK}+(?=\]))){0,999}?[^\[\]\\${BACKTICK}]*?)\]\[((?!\s*\])(?:\\[\s\S]|[^\[\]\\]){1,999})\]` +
  String.raw`|!?\[((?!\s*\])(?:\\[\s\S]|[^\[\]\\]){1,999})\](?:\[\])?(?!\()`;

const MAX_REPEATS = 999;
const OPEN = 0x5b;
const CLOSE = 0x5d;
const BACKSLASH = 0x5c;
const TICK = 0x60;

/** What "\s" matches. */
function isSpace(code: number): boolean {
  return (
    code === 0x20 ||
    (code >= 0x09 && code <= 0x0d) ||
    code === 0xa0 ||
    code === 0x1680 ||
    (code >= 0x2000 && code <= 0x200a) ||
    code === 0x2028 ||
    code === 0x2029 ||
    code === 0x202f ||
    code === 0x205f ||
    code === 0x3000 ||
    code === 0xfeff
  );
}

/**
 * `(?!\s*\])(?:\\[\s\S]|[^\[\]\\]){1,999}\]` from `at`: the index of the closing "]", or -1. The
 * loop is greedy and each step ends before a "]" it could stop at, so giving steps back never helps.
 */
function referenceNameClose(text: string, at: number): number {
  let i = at;
  while (i < text.length && isSpace(text.charCodeAt(i))) i += 1;
  if (text.charCodeAt(i) === CLOSE) return -1;
  let steps = 0;
  i = at;
  while (steps < MAX_REPEATS && i < text.length) {
    const code = text.charCodeAt(i);
    if (code === BACKSLASH) {
      if (i + 1 >= text.length) break;
      i += 2;
    } else if (code === OPEN || code === CLOSE) break;
    else i += 1;
    steps += 1;
  }
  return steps > 0 && text.charCodeAt(i) === CLOSE ? i : -1;
}

/** The first index from `at` that is not a plain label character (`[^\[\]\\`]`). */
function plainRunEnd(text: string, at: number): number {
  let i = at;
  while (i < text.length) {
    const code = text.charCodeAt(i);
    if (code === OPEN || code === CLOSE || code === BACKSLASH || code === TICK) break;
    i += 1;
  }
  return i;
}

/** `\[(?:\[(?:\\[\s\S]|[^\[\]\\])*\]|\\[\s\S]|[^\[\]\\])*\]` at `at` (a "["): its end, or -1. Each loop takes what it can and cannot give back to a "]". */
function nestedBracketsEnd(text: string, at: number): number {
  let i = at + 1;
  while (i < text.length) {
    const code = text.charCodeAt(i);
    if (code === OPEN) {
      let j = i + 1;
      while (j < text.length) {
        const inner = text.charCodeAt(j);
        if (inner === BACKSLASH) {
          if (j + 1 >= text.length) break;
          j += 2;
        } else if (inner === OPEN || inner === CLOSE) break;
        else j += 1;
      }
      if (text.charCodeAt(j) !== CLOSE) break;
      i = j + 1;
    } else if (code === BACKSLASH) {
      if (i + 1 >= text.length) break;
      i += 2;
    } else if (code === CLOSE) break;
    else i += 1;
  }
  return text.charCodeAt(i) === CLOSE ? i + 1 : -1;
}

/** The end of the backtick run at `at`. */
function backtickRunEnd(text: string, at: number): number {
  let i = at;
  while (text.charCodeAt(i) === TICK) i += 1;
  return i;
}

interface FullReference {
  labelEnd: number;
  nameClose: number;
}

/** `\]\[name\]` at `at`, or null. */
function referenceTail(text: string, at: number): FullReference | null {
  if (text.charCodeAt(at) !== CLOSE || text.charCodeAt(at + 1) !== OPEN) return null;
  const nameClose = referenceNameClose(text, at + 2);
  return nameClose < 0 ? null : { labelEnd: at, nameClose };
}

/**
 * The label of `![label][name]` from `at` after `steps` steps of its lazy loop, explored in the
 * engine's order: first the end of the label (plain characters, then "][name]"), then one more
 * step (plain characters, then a nested bracket, an escape, a code span or, failing that, a run
 * of backticks before "]"). Only a backtick run offers two steps, and the second ends before "]".
 */
function fullReferenceFrom(text: string, at: number, steps: number): FullReference | null {
  for (;;) {
    const stop = plainRunEnd(text, at);
    const tail = referenceTail(text, stop);
    if (tail) return tail;
    if (steps >= MAX_REPEATS) return null;
    const code = text.charCodeAt(stop);
    if (code === OPEN) {
      at = nestedBracketsEnd(text, stop);
      if (at < 0) return null;
    } else if (code === BACKSLASH) {
      if (stop + 1 >= text.length) return null;
      at = stop + 2;
    } else if (code === TICK) {
      const open = backtickRunEnd(text, stop);
      const closeStart = text.indexOf(BACKTICK, open);
      if (closeStart >= 0) {
        const found = fullReferenceFrom(text, backtickRunEnd(text, closeStart), steps + 1);
        if (found) return found;
      }
      // Two or more backticks before "]": the label can only end there.
      if (open - stop < 2 || text.charCodeAt(open) !== CLOSE || steps + 1 > MAX_REPEATS) return null;
      return referenceTail(text, open);
    } else return null;
    steps += 1;
  }
}

/**
 * The parser's reference-link search, matched by a scanner: the engine compiles each half of the
 * pattern but not the whole, and its interpreter takes time in proportion to the rest of the
 * paragraph at every "[" (about 15 µs for a paragraph of 200 characters, 10 ms for 2 KB). The
 * search runs on every paragraph with a "[". At each "[" (or "![") it tries `![label][name]`, then
 * `![name]` or `![name][]` not followed by "(", as the pattern's two alternatives do.
 */
class ReferenceLinkSearch extends RegExp {
  constructor(source: string | RegExp = PARSER_REFLINK_SEARCH, flags = "g") {
    super(source, flags);
  }

  override exec(input: string): RegExpExecArray | null {
    const text = String(input);
    const from = this.global || this.sticky ? this.lastIndex : 0;
    for (let open = text.indexOf("[", from); open >= 0; open = text.indexOf("[", open + 1)) {
      const start = open > from && text.charCodeAt(open - 1) === 0x21 ? open - 1 : open;
      if (this.sticky && start !== from) break;
      const full = fullReferenceFrom(text, open + 1, 0);
      let result: (string | undefined)[] | null = null;
      let end = 0;
      if (full) {
        end = full.nameClose + 1;
        result = [text.slice(start, end), text.slice(open + 1, full.labelEnd), text.slice(full.labelEnd + 2, full.nameClose), undefined];
      } else {
        const close = referenceNameClose(text, open + 1);
        if (close >= 0) {
          end = close + 1;
          if (text.charCodeAt(end) === OPEN && text.charCodeAt(end + 1) === CLOSE && text.charCodeAt(end + 2) !== 0x28) end += 2;
          else if (text.charCodeAt(end) === 0x28) end = -1;
          if (end >= 0) result = [text.slice(start, end), undefined, undefined, text.slice(open + 1, close)];
        }
      }
      if (result) {
        if (this.global || this.sticky) this.lastIndex = end;
        const match = result as unknown as RegExpExecArray;
        match.index = start;
        match.input = text;
        match.groups = undefined;
        return match;
      }
    }
    if (this.global || this.sticky) this.lastIndex = 0;
    return null;
  }
}

/** The reference-link search as a scanner, or null when the parser writes it differently. */
export function referenceLinkSearch(rule: RegExp): RegExp | null {
  if (rule.source !== PARSER_REFLINK_SEARCH || rule.flags !== "g") return null;
  return new ReferenceLinkSearch();
}

// ---- the rule sets -------------------------------------------------------------------------

const compiledSets = new WeakMap<RuleSet, RuleSet>();

function compileSet(set: RuleSet, special: Record<string, (rule: RegExp) => RegExp | null>): RuleSet {
  const cached = compiledSets.get(set);
  if (cached) return cached;
  const out: RuleSet = {};
  for (const [name, value] of Object.entries(set)) {
    if (value instanceof RegExp) {
      out[name] = special[name]?.(value) ?? compiled(value);
    } else if (typeof value === "function") {
      const make = value as (...args: unknown[]) => unknown;
      const made = new Map<unknown, unknown>();
      // Called for every line of a list item: the parser's rule makers take one argument.
      out[name] = (...args: unknown[]) => {
        const key = args.length === 1 ? args[0] : args.map(String).join("\u0000");
        let result = made.get(key);
        if (result === undefined) {
          const rule = make(...args);
          result = rule instanceof RegExp ? compiled(rule) : rule;
          made.set(key, result);
        }
        return result;
      };
    } else {
      out[name] = value;
    }
  }
  compiledSets.set(set, out);
  return out;
}

const INLINE_SPECIAL = {
  text: textRuleWithoutLookbehind,
  blockSkip: blockSkipWithoutLookbehind,
  link: linkRuleInParts,
  reflinkSearch: referenceLinkSearch,
};
const BLOCK_SPECIAL = { lheading: lazyLinesRule, lheadingAfterDef: lazyLinesRule };

/** The parser's rule sets in compiled-friendly forms (cached per original set). */
export function compiledRules(rules: Rules): Rules {
  return {
    other: compileSet(rules.other, {}),
    block: compileSet(rules.block, BLOCK_SPECIAL),
    inline: compileSet(rules.inline, INLINE_SPECIAL),
  };
}

/**
 * A tokenizer that gives every lexer the compiled-friendly rules. The lexer assigns `rules` on
 * each run; the accessor swaps in the compiled sets.
 */
export function compiledRulesTokenizer(options?: MarkedOptions): Tokenizer {
  const tokenizer = new Tokenizer(options);
  let current: Rules | undefined;
  Object.defineProperty(tokenizer, "rules", {
    configurable: true,
    enumerable: true,
    get: () => current,
    set: (rules: Rules) => {
      current = compiledRules(rules);
    },
  });
  return tokenizer;
}
