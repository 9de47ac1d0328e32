// The lazily loaded parts of the main window, started once and shared by the window,
// the document actions and the editor host (the page entry re-exports them).

import { reportTo } from "../shell/errorSink";
import { markStartup, whenNotePainted } from "../shell/platform";

/** The first call starts the load; every later call gets the same promise (also after a failure). */
export function memoizeLoad<T>(load: () => Promise<T>): () => Promise<T> {
  let promise: Promise<T> | null = null;
  return () => (promise ??= load());
}

export const preloadMarkdownEditor = memoizeLoad(async () => {
  const editor = await import("../editor/CodeMirrorMarkdownEditor");
  markStartup("editor-loaded");
  return editor;
});

/**
 * The workspace and the static preview of the note: small chunks, so the note paints soon after
 * start-up. The editor's code (over 1 MB) is not loaded with them: parsing and running it takes
 * the page's only thread for hundreds of milliseconds, which held back the preview's render and
 * commit when it started as soon as these chunks were in. It starts once the note is painted (or
 * the start has shown that there is none), and the editor's host asks for it as it mounts.
 */
export const loadEditorWorkspace = memoizeLoad(async (): Promise<void> => {
  await Promise.all([import("./EditorWorkspace"), import("../editor/staticPreview")]);
  markStartup("workspace-loaded");
  whenNotePainted()
    .then(preloadMarkdownEditor)
    .catch(reportTo("load the editor"));
});
