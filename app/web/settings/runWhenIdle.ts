// Deferring work to an idle moment of the page.

/**
 * Runs `callback` at the browser's next idle moment, at the latest after `timeout` ms; where no
 * idle callback exists, on a zero-delay timer. Returns the function that cancels it.
 */
export function runWhenIdle(callback: () => void, timeout = 3000): () => void {
  if (typeof window !== "undefined" && typeof window.requestIdleCallback === "function") {
    const handle = window.requestIdleCallback(() => callback(), { timeout });
    return () => window.cancelIdleCallback(handle);
  }
  const handle = setTimeout(callback, 0);
  return () => clearTimeout(handle);
}
