// The one sanitiser every piece of HTML built from note text passes through before it reaches the
// page. DOMPurify with its HTML, SVG and MathML profiles plus the MathML parts KaTeX emits; no
// <style> elements (a note must not restyle the program) and no forms (a note must not send
// anything anywhere). Where DOMPurify cannot run, the HTML comes back as escaped text: a
// regular-expression filter is never a sanitiser.

import DOMPurify, { type Config } from "dompurify";
import { escapeHtml } from "./escapeHtml";

/**
 * DOMPurify's own URL rule plus the shell's "asset:" scheme, under which local images are shown
 * (the shell serves only files inside its scope there).
 */
const ALLOWED_URI_REGEXP = /^(?:(?:(?:f|ht)tps?|mailto|tel|callto|sms|cid|xmpp|matrix|asset):|[^a-z]|[a-z+.\-]+(?:[^a-z+.\-:]|$))/i;

/** The sanitiser's settings (for tests that compare sanitisers). */
export const SANITIZER_CONFIG: Readonly<Config> = {
  ALLOWED_URI_REGEXP,
  USE_PROFILES: { html: true, svg: true, mathMl: true },
  ADD_TAGS: ["semantics", "annotation"],
  ADD_ATTR: ["encoding", "accent", "accentunder"],
  FORBID_TAGS: ["style", "form"],
  FORBID_ATTR: ["action", "formaction"],
};

type Purifier = ReturnType<typeof DOMPurify>;

/** One instance per output kind, each configured once. */
interface Purifiers {
  text: Purifier;
  fragment: Purifier;
  body: Purifier;
}

let purifiers: Purifiers | null | undefined;

function configured(output: "text" | "fragment" | "body"): Purifier | null {
  const instance = DOMPurify(window);
  if (!instance || typeof instance.sanitize !== "function" || !instance.isSupported) return null;
  // Set once: given with each call, DOMPurify reads the whole configuration (hundreds of tags and
  // attributes) again every time, which costs more than sanitising a table cell.
  instance.setConfig({ ...SANITIZER_CONFIG, RETURN_DOM: output === "body", RETURN_DOM_FRAGMENT: output === "fragment" });
  return instance;
}

function getPurifiers(): Purifiers | null {
  if (purifiers !== undefined) return purifiers;
  try {
    const text = typeof window === "undefined" ? null : configured("text");
    const fragment = text && configured("fragment");
    const body = fragment && configured("body");
    purifiers = text && fragment && body ? { text, fragment, body } : null;
  } catch {
    purifiers = null;
  }
  return purifiers;
}

/** Sanitised HTML text; escaped text when no sanitiser can run. */
export function sanitizeHtml(html: string): string {
  const instances = getPurifiers();
  if (!instances) return escapeHtml(html);
  return instances.text.sanitize(html) as unknown as string;
}

/**
 * Sanitised HTML as a fragment of the page's document, for callers that go on working on the
 * nodes (saves serialising and parsing the result again); null when no sanitiser can run.
 */
export function sanitizeToFragment(html: string): DocumentFragment | null {
  const instances = getPurifiers();
  if (!instances) return null;
  return instances.fragment.sanitize(html) as unknown as DocumentFragment;
}

/**
 * Sanitised HTML as the body element of a document of its own (not the page's), for callers that
 * adjust a few nodes and then serialise the whole: no nodes are moved into a fragment. Null when
 * no sanitiser can run.
 */
export function sanitizeToBody(html: string): HTMLElement | null {
  const instances = getPurifiers();
  if (!instances) return null;
  return instances.body.sanitize(html) as unknown as HTMLElement | null;
}

/** For tests: forget the cached instance (the next call builds a new one). */
export function resetSanitizerForTests(replacement?: Purifier | null): void {
  purifiers = replacement ? { text: replacement, fragment: replacement, body: replacement } : replacement;
}
