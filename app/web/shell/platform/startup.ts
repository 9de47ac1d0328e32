// The page's side of start-up: named moments for the start-up benchmark's timeline (performance
// marks, read by the host only when it measures), and the signal that the note a window opens is
// on screen. Until that signal the host draws the note itself over the page; it watches the root
// element's `data-note-painted` attribute, which is set once and never removed.

export const NOTE_PAINTED_ATTRIBUTE = "data-note-painted";

export function markStartup(name: string): void {
  try {
    performance.mark(`orvex:${name}`);
  } catch {
    // No performance timeline (tests): nothing to measure.
  }
}

let notePainted: () => void = () => {};
let notePaintExpected = false;
const painted = new Promise<void>((resolve) => {
  notePainted = resolve;
});

/** Says this page starts by painting a note: work that can wait should wait for it. */
export function expectNotePaint(): void {
  notePaintExpected = true;
}

/** Whether this page has yet to paint the note it starts with. */
export function isNotePaintPending(): boolean {
  return notePaintExpected && !document.documentElement.hasAttribute(NOTE_PAINTED_ATTRIBUTE);
}

/** Settles once the page has said its note is painted (or that there is none to wait for). */
export function whenNotePainted(): Promise<void> {
  return painted;
}

/** Says the note's text is in the page's painted frame; later calls do nothing. */
export function markNotePainted(root: HTMLElement = document.documentElement): void {
  if (root.hasAttribute(NOTE_PAINTED_ATTRIBUTE)) return;
  root.setAttribute(NOTE_PAINTED_ATTRIBUTE, "true");
  markStartup("note-painted");
  notePainted();
}
