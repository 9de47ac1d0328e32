// Finding wikilinks ("[[Note#Heading|alias]]") and embeds ("![[image.png|300]]") in text. Every
// place that looks for them uses one of two rules, both kept here:
//
// - `wikilinksIn`, the line rule: "[[", a body of one or more characters that are neither "]" nor a
//   line break, "]]". The editor's link marks, markup hiding and link lint, the renderer (through
//   `wikilinkBodyUntil`), the embed widgets and the embed previews (through `embedsIn`) use it.
// - `bracketFreeWikilinksIn`, the link model's rule: "[[", one or more characters that are neither
//   "[" nor "]", "]]". The link under the cursor (clicks, the pointer over a link, following a link
//   from the keyboard) is found this way.
//
// The two differ only on a body holding "[": "[[[x]]" is the link "[x" by the line rule and "x" by
// the link model's, and "[[a[b]]" is a link only by the line rule (wikilinks.test.ts).
//
// Each rule is read in one pass over the text: an opening whose body fails to close shares its
// end with every opening inside that body, so those are skipped instead of each reading the rest
// of the line again (a line of 16,000 "![[" took a second on every key).

export interface WikilinkSpan {
  /** Offset of "[[" (of "!" for an embed). */
  from: number;
  /** Offset just after "]]". */
  to: number;
  /** The text between the brackets, untrimmed. */
  body: string;
}

interface Rule {
  open: string;
  /** Whether a character ends the body. "]" always does. */
  stops: (code: number) => boolean;
}

const LINE_RULE: Rule = { open: "[[", stops: (code) => stopsWikilinkBody(code) };
const BRACKET_FREE_RULE: Rule = { open: "[[", stops: (code) => code === 0x5b || code === 0x5d };
const EMBED: Rule = { open: "![[", stops: (code) => stopsWikilinkBody(code) };

function* spans(text: string, rule: Rule): Generator<WikilinkSpan> {
  const width = rule.open.length;
  let start = text.indexOf(rule.open);
  while (start >= 0) {
    const bodyFrom = start + width;
    let end = bodyFrom;
    while (end < text.length && !rule.stops(text.charCodeAt(end))) end += 1;
    if (end > bodyFrom && text.charCodeAt(end) === 0x5d && text.charCodeAt(end + 1) === 0x5d) {
      yield { from: start, to: end + 2, body: text.slice(bodyFrom, end) };
      start = text.indexOf(rule.open, end + 2);
    } else {
      // An opening that starts before `end - width + 1` reads its body up to the same `end`.
      start = text.indexOf(rule.open, Math.max(start + 1, end - width + 1));
    }
  }
}

/** Every wikilink of the line rule, left to right; an embed's wikilink (after "!") is included. */
export function wikilinksIn(text: string): Generator<WikilinkSpan> {
  return spans(text, LINE_RULE);
}

/** Every wikilink of the link model's rule (no "[" in the body), left to right. */
export function bracketFreeWikilinksIn(text: string): Generator<WikilinkSpan> {
  return spans(text, BRACKET_FREE_RULE);
}

/** Every embed: "!" and a wikilink of the line rule; `from` is at the "!". */
export function embedsIn(text: string): Generator<WikilinkSpan> {
  return spans(text, EMBED);
}

/** Whether a character ends a body of the line rule: "]" or a line break. */
export function stopsWikilinkBody(code: number): boolean {
  return code === 0x5d || code === 0x0a || code === 0x0d;
}

/** The body of the line rule's wikilink whose "[[" is at `open`, or null when none opens there. */
export function wikilinkBodyAt(text: string, open: number): string | null {
  return wikilinkBodyUntil(text, open, firstStop(text, open + 2));
}

/**
 * `wikilinkBodyAt` for a caller that already knows `stop`: the first offset at or after `open + 2`
 * whose character `stopsWikilinkBody` accepts, undefined when there is none.
 */
export function wikilinkBodyUntil(text: string, open: number, stop: number | undefined): string | null {
  if (text.charCodeAt(open) !== 0x5b || text.charCodeAt(open + 1) !== 0x5b) return null;
  if (stop === undefined || stop === open + 2 || text.charCodeAt(stop) !== 0x5d || text.charCodeAt(stop + 1) !== 0x5d) return null;
  return text.slice(open + 2, stop);
}

function firstStop(text: string, from: number): number | undefined {
  for (let i = from; i < text.length; i += 1) if (stopsWikilinkBody(text.charCodeAt(i))) return i;
  return undefined;
}
