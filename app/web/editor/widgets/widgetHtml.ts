// Widget contents built from note text always pass the renderer's sanitiser.

import { sanitizeToFragment } from "../markdownRendering/sanitize";

/** Replaces the element's content by the sanitised `html`; escaped text when no sanitiser can run. */
export function setSanitizedHtml(element: HTMLElement, html: string): void {
  const fragment = sanitizeToFragment(html);
  if (fragment) element.replaceChildren(fragment);
  else element.textContent = html;
}
