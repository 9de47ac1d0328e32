// Image links: which targets are images, and the "![alt](url)" link under a position.

import { IMAGE_FILE } from "../../lib/documentKinds";
import { destinationUrl, type LineDocument } from "./linkModel";

export function isImagePath(href: string): boolean {
  if (typeof href !== "string") return false;
  const path = href.trim().replace(/\\/g, "/").split(/[?#]/, 1)[0];
  return IMAGE_FILE.test(path);
}

export interface ImageLink {
  alt: string;
  url: string;
  from: number;
  to: number;
}

const IMAGE_LINK = /!\[([^\]\n]*)\]\(([^)\n]*)\)/g;

export function imageLinkAt(doc: LineDocument, pos: number): ImageLink | null {
  if (!Number.isFinite(pos) || pos < 0 || pos > doc.length) return null;
  const line = doc.lineAt(pos);
  const offset = pos - line.from;
  for (const match of line.text.matchAll(IMAGE_LINK)) {
    const from = match.index;
    const to = from + match[0].length;
    if (offset < from || offset > to) continue;
    const url = destinationUrl(match[2]);
    if (!url) return null;
    return { alt: match[1].trim(), url, from: line.from + from, to: line.from + to };
  }
  return null;
}
