// The one place where the front end's failures end up when nobody is waiting for them: a promise
// started from a click or an effect, a part of a window that failed to draw, an error thrown
// outside React. Each report names what was being done, so the web inspector's console (and the
// program's output in test builds) reads as a list of failed actions instead of bare stack traces.

export interface ErrorReport {
  /** What was being done, in the user's words ("open the settings window"). */
  what: string;
  error: unknown;
}

type Listener = (report: ErrorReport) => void;

const listeners = new Set<Listener>();

/** The message of a failure, for people: an error's message, a string as it is, anything else as JSON. */
export function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message || error.name;
  if (typeof error === "string") return error;
  try {
    return JSON.stringify(error) ?? String(error);
  } catch {
    return String(error);
  }
}

/** Records a failure nobody else handles. Never throws. */
export function reportError(what: string, error: unknown): void {
  try {
    console.error(`orvex: could not ${what}: ${messageOf(error)}`, error);
  } catch {
    // A console that throws must not turn one failure into two.
  }
  for (const listener of [...listeners]) {
    try {
      listener({ what, error });
    } catch {
      // A listener that fails is not reported again, or one fault would loop.
    }
  }
}

/** A rejection handler for a promise nobody awaits: `void save().catch(reportTo("save the note"))`. */
export const reportTo =
  (what: string) =>
  (error: unknown): void =>
    reportError(what, error);

/**
 * Waits for a promise to settle when its failure is handled where it was started (a save shows
 * its own error in its tab): the waiter only needs to know that it is over.
 */
export const whenSettled = (promise: Promise<unknown>): Promise<void> =>
  promise.then(
    () => undefined,
    () => undefined,
  );

/** Listens for every report (tests, and a status line that wants to show the latest one). */
export function onErrorReport(listener: Listener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

/**
 * Sends errors thrown outside React and promise rejections nobody handled to the same sink.
 * Returns the function that removes the listeners.
 */
export function installGlobalErrorSink(target: Window = window): () => void {
  const onError = (event: ErrorEvent) => reportError("finish a task", event.error ?? event.message);
  const onRejection = (event: PromiseRejectionEvent) => reportError("finish a background task", event.reason);
  target.addEventListener("error", onError);
  target.addEventListener("unhandledrejection", onRejection);
  return () => {
    target.removeEventListener("error", onError);
    target.removeEventListener("unhandledrejection", onRejection);
  };
}
