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

// The destination may hold parentheses that pair up, as markdown allows ("image (1).png").
const IMAGE = /!\[([^\]\n]*)\]\(((?:[^()\n]|\([^()\n]*\))*)\)/g;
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
  for (const match of text.matchAll(IMAGE)) {
    const url = imageUrl(match[2]!);
    if (!url) continue;
    const before = text.slice(0, match.index);
    const after = text.slice(match.index + match[0].length);
    const standalone = after.trim() === "" && (before.trim() === "" || LIST_MARKER_ONLY.test(before));
    matches.push({ kind: "image", from: lineFrom + match.index, to: lineFrom + match.index + match[0].length, alt: match[1]!.trim(), url, standalone });
  }
  return matches.sort((a, b) => a.from - b.from);
}
