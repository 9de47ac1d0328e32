import type { Plugin } from "vite";

/** DOMPurify 3.5.1's published `unapply`, the text the build step replaces. */
export const PUBLISHED_UNAPPLY: string;
/** DOMPurify's published module with `unapply` as in its source; null when the text is not the one checked. */
export function withRestParameters(code: string): string | null;
/** The build step that gives DOMPurify's calls their rest parameters back. */
export function dompurifyRestParameters(): Plugin;
