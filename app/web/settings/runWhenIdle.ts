// Deferring work to an idle moment of the page.

import { isNotePaintPending, whenNotePainted } from "../shell/platform";

function whenIdle(callback: () => void, timeout: number): () => void {
  if (typeof window !== "undefined" && typeof window.requestIdleCallback === "function") {
    const handle = window.requestIdleCallback(() => callback(), { timeout });
    return () => window.cancelIdleCallback(handle);
  }
  const handle = setTimeout(callback, 0);
  return () => clearTimeout(handle);
}

/**
 * Runs `callback` at the browser's next idle moment, at the latest after `timeout` ms; where no
 * idle callback exists, on a zero-delay timer. Returns the function that cancels it.
 *
 * While the window's page has yet to paint the note it starts with, the page is idle only while
 * it waits for its code to arrive, and work done then delays the note: the idle moment is looked
 * for once the note is painted (still within `timeout` ms).
 */
export function runWhenIdle(callback: () => void, timeout = 3000): () => void {
  if (!isNotePaintPending()) return whenIdle(callback, timeout);
  let done = false;
  let cancelIdle: (() => void) | null = null;
  const run = () => {
    if (done) return;
    done = true;
    clearTimeout(cap);
    callback();
  };
  const cap = setTimeout(run, timeout);
  void whenNotePainted().then(() => {
    if (!done) cancelIdle = whenIdle(run, timeout);
  });
  return () => {
    done = true;
    clearTimeout(cap);
    cancelIdle?.();
  };
}
