// Finding embeds ("![[body]]") and markdown images ("![alt](url)") on a line, pure.

import { embedsIn } from "../../lib/wikilinks";

export interface EmbedMatch {
  kind: "embed";
  from: number;
  to: number;
  target: string;
}

export interface ImageMatch {
  kind: "image";
  from: number;
  to: number;
  alt: string;
  url: string;
  standalone: boolean;
}

export type MediaMatch = EmbedMatch | ImageMatch;

// "(", a destination that may hold parentheses that pair up, as markdown allows ("image (1).png"), ")".
const DESTINATION = /\(((?:[^()\n]|\([^()\n]*\))*)\)/y;

/**
 * Every "![", alt text (no "]" or line break), "]", destination in parentheses, left to right.
 * Read in one pass: the "![" that open inside an alt text that finds no destination end where it
 * ends and are skipped (a pattern read the rest of the line from each of them, and a line of
 * 25,000 "![" took most of a second on every key and cursor move).
 */
export function* imagesIn(text: string): Generator<{ from: number; to: number; alt: string; destination: string }> {
  let start = text.indexOf("![");
  while (start >= 0) {
    let close = start + 2;
    while (close < text.length && text.charCodeAt(close) !== 0x5d && text.charCodeAt(close) !== 0x0a) close += 1;
    if (close < text.length && text.charCodeAt(close) === 0x5d) {
      DESTINATION.lastIndex = close + 1;
      const destination = DESTINATION.exec(text);
      if (destination) {
        yield { from: start, to: DESTINATION.lastIndex, alt: text.slice(start + 2, close), destination: destination[1]! };
        start = text.indexOf("![", DESTINATION.lastIndex);
        continue;
      }
    }
    start = text.indexOf("![", Math.max(start + 1, close));
  }
}
const LIST_MARKER_ONLY = /^\s*[-*+]?\s*$/;

/** The destination's URL: an angle-bracketed one whole (it may hold spaces), else its first word. */
function imageUrl(destination: string): string {
  const text = destination.trim();
  const bracketed = /^<([^<>]*)>/.exec(text);
  if (bracketed) return bracketed[1]!.trim();
  return text.split(/\s+/)[0] ?? "";
}

/** The embeds and images of one line, with positions offset by `lineFrom`, in line order. */
export function mediaOnLine(text: string, lineFrom: number): MediaMatch[] {
  const matches: MediaMatch[] = [];
  if (!text.includes("![")) return matches;
  for (const embed of embedsIn(text)) {
    const target = embed.body.trim();
    if (target) matches.push({ kind: "embed", from: lineFrom + embed.from, to: lineFrom + embed.to, target });
  }
  for (const image of imagesIn(text)) {
    const url = imageUrl(image.destination);
    if (!url) continue;
    const before = text.slice(0, image.from);
    const after = text.slice(image.to);
    const standalone = after.trim() === "" && (before.trim() === "" || LIST_MARKER_ONLY.test(before));
    matches.push({ kind: "image", from: lineFrom + image.from, to: lineFrom + image.to, alt: image.alt.trim(), url, standalone });
  }
  return matches.sort((a, b) => a.from - b.from);
}
