// The worker that tries a find-panel pattern on a note: it says it is ready, then answers each
// request with its match count or the error. The page ends the worker when an answer is late.

import { countRegExpMatches, type RegExpScanRequest } from "./regexpScan";

const scope = self as unknown as { postMessage(message: unknown): void; onmessage: ((event: MessageEvent<RegExpScanRequest>) => void) | null };

scope.onmessage = (event) => {
  try {
    scope.postMessage({ ok: true, count: countRegExpMatches(event.data) });
  } catch (error) {
    scope.postMessage({ ok: false, error: String(error) });
  }
};
scope.postMessage({ ready: true });
