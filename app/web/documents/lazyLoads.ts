// The lazily loaded parts of the main window, started once and shared by the window,
// the document actions and the editor host (the page entry re-exports them).

import { reportTo } from "../shell/errorSink";
import { markStartup, whenNotePainted } from "../shell/platform";

/** The first call starts the load; every later call gets the same promise (also after a failure). */
export function memoizeLoad<T>(load: () => Promise<T>): () => Promise<T> {
  let promise: Promise<T> | null = null;
  return () => (promise ??= load());
}

/** A memoized load whose answer, once it is in, can also be read at once. */
export interface TrackedLoad<T> {
  (): Promise<T>;
  current(): T | undefined;
}

export function trackLoad<T>(load: () => Promise<T>): TrackedLoad<T> {
  let value: T | undefined;
  const start = memoizeLoad(async () => (value = await load()));
  return Object.assign(start, { current: () => value });
}

/**
 * The workspace's module. The window renders it once it is in rather than through React's lazy
 * loading: a lazy component suspends on its first render even when its code is already loaded,
 * and React holds back showing what a suspended boundary then finds for up to 300 ms, which
 * delayed the opening note's first paint by about that much.
 */
export const loadWorkspaceModule = trackLoad(() => import("./EditorWorkspace"));

export const preloadMarkdownEditor = trackLoad(async () => {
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
  await Promise.all([loadWorkspaceModule(), import("../editor/staticPreview")]);
  markStartup("workspace-loaded");
  whenNotePainted()
    .then(preloadMarkdownEditor)
    .catch(reportTo("load the editor"));
});
