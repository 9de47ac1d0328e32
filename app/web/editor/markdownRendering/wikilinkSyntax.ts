// Wikilinks ("[[Note#Heading|alias]]") and embeds ("![[image.png|300]]") as inline syntax of the
// markdown parser, so code spans and code blocks keep them as written.

import type { TokenizerAndRendererExtension, TokenizerThis, Tokens } from "marked";
import { IMAGE_EXTENSIONS } from "../../lib/documentKinds";
import { stopsWikilinkBody, wikilinkBodyUntil } from "../../lib/wikilinks";
import type { EmbedPreviews } from "./embedPreview";
import { escapeHtml } from "./escapeHtml";
import { firstAtOrAfter, indexesOf, inlineTextFor, lastInlineText, offsetIn, positionsOf, type InlineText } from "./inlineScan";
import { embedWidth, isDrawingPath, parseWikilinkBody } from "./linkModel";

const IMAGE_EMBED = new RegExp(`\\.(?:${IMAGE_EXTENSIONS.join("|")})(?:[?#].*)?$`, "i");

/** The HTML of an embed body; a note embed stays as written (escaped text). */
export function embedHtml(body: string, previews: EmbedPreviews | null): string {
  const trimmed = body.trim();
  const note = parseWikilinkBody(trimmed).note.trim();
  if (IMAGE_EMBED.test(note)) {
    const preview = previews?.get(trimmed);
    const raw = preview?.type === "image" && preview.src ? preview.src : note;
    const src = raw
      .trim()
      .replace(/\\/g, "/")
      .replace(/^(?:\.\/+)+/, "")
      .replace(/^\/+/, "");
    const width = embedWidth(trimmed);
    return `<img src="${escapeHtml(src)}"${width === null ? "" : ` width="${width}"`} alt="" loading="lazy">`;
  }
  if (isDrawingPath(note)) {
    return `<div class="markdown-excalidraw-embed" data-excalidraw-embed="${escapeHtml(encodeURIComponent(trimmed))}"></div>`;
  }
  return escapeHtml(`![[${body}]]`);
}

export function wikilinkHtml(body: string): string {
  const trimmed = body.trim();
  const parsed = parseWikilinkBody(trimmed);
  const suffix = parsed.blockId ? `#^${parsed.blockId}` : parsed.heading ? `#${parsed.heading}` : "";
  const target = (parsed.note ? parsed.note + suffix : suffix) || trimmed;
  const label = [parsed.alias, parsed.heading, parsed.blockId, parsed.note, trimmed].find((value) => value) ?? "";
  return `<a href="#" class="internal-link" data-wikilink="${escapeHtml(encodeURIComponent(target))}">${escapeHtml(label)}</a>`;
}

interface WikilinkToken extends Tokens.Generic {
  type: "orvexWikilink";
  raw: string;
  html: string;
}

/** Positions of "]" and line breaks: a body runs up to the first of them. */
function bodyStops(full: string): number[] {
  const stops: number[] = [];
  for (let i = 0; i < full.length; i += 1) {
    if (stopsWikilinkBody(full.charCodeAt(i))) stops.push(i);
  }
  return stops;
}

const opensOf = (full: string): number[] => indexesOf(full, "[[");

/** The body of the wikilink whose "[[" starts at `open`, or null. */
function bodyAt(text: InlineText, open: number): string | null {
  const full = text.full;
  if (full.charCodeAt(open) !== 0x5b || full.charCodeAt(open + 1) !== 0x5b) return null;
  return wikilinkBodyUntil(full, open, firstAtOrAfter(positionsOf(text, "wikilink-stops", bodyStops), open + 2));
}

/** The parser extension; `previews` is read at parse time (renders are synchronous). */
export function wikilinkExtension(previews: () => EmbedPreviews | null): TokenizerAndRendererExtension {
  return {
    name: "orvexWikilink",
    level: "inline",
    start(src: string) {
      const text = lastInlineText(src);
      let index: number;
      if (text) {
        const at = offsetIn(text, src);
        const next = firstAtOrAfter(positionsOf(text, "wikilink-open", opensOf), at);
        if (next === undefined) return undefined;
        index = next - at;
      } else {
        index = src.indexOf("[[");
        if (index < 0) return undefined;
      }
      return index > 0 && src.charCodeAt(index - 1) === 0x21 ? index - 1 : index;
    },
    tokenizer(this: TokenizerThis | undefined, src: string, tokens): WikilinkToken | undefined {
      const text = inlineTextFor(this?.lexer, tokens, src);
      const first = src.charCodeAt(0);
      // "[[" or "![[": anything else is no wikilink.
      if (first !== 0x5b && first !== 0x21) return undefined;
      const embed = first === 0x21;
      const body = bodyAt(text, offsetIn(text, src) + (embed ? 1 : 0));
      if (body === null) return undefined;
      const raw = `${embed ? "!" : ""}[[${body}]]`;
      return { type: "orvexWikilink", raw, html: embed ? embedHtml(body, previews()) : wikilinkHtml(body) };
    },
    renderer(token) {
      return (token as WikilinkToken).html;
    },
  };
}
