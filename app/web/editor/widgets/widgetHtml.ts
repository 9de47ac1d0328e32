// Widget contents built from note text always pass the renderer's sanitiser.

import { sanitizeToFragment } from "../markdownRendering/sanitize";

/** Replaces the content of `target` (an element or a shadow root) by the sanitised `html`; escaped text when no sanitiser can run. */
export function setSanitizedHtml(target: Element | ShadowRoot, html: string): void {
  const fragment = sanitizeToFragment(html);
  if (fragment) target.replaceChildren(fragment);
  else target.textContent = html;
}
