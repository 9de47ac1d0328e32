// The lazily loaded parts of the main window, started once and shared by the window,
// the document actions and the editor host (the page entry re-exports them).

import { reportTo } from "../shell/errorSink";

/** The first call starts the load; every later call gets the same promise (also after a failure). */
export function memoizeLoad<T>(load: () => Promise<T>): () => Promise<T> {
  let promise: Promise<T> | null = null;
  return () => (promise ??= load());
}

export const preloadMarkdownEditor = memoizeLoad(() => import("../editor/CodeMirrorMarkdownEditor"));

/**
 * The workspace and the static preview of the note: small chunks, so the note paints soon after
 * start-up. The editor's code (over 1 MB) is not awaited with them: it starts loading once they
 * are in, so its download and parsing do not hold back the note's first paint.
 */
export const loadEditorWorkspace = memoizeLoad(async (): Promise<void> => {
  await Promise.all([import("./EditorWorkspace"), import("../editor/staticPreview")]);
  preloadMarkdownEditor().catch(reportTo("load the editor"));
});
