// The lazily loaded parts of the main window, started once and shared by the window,
// the document actions and the editor host (the page entry re-exports them).

/** The first call starts the load; every later call gets the same promise (also after a failure). */
export function memoizeLoad<T>(load: () => Promise<T>): () => Promise<T> {
  let promise: Promise<T> | null = null;
  return () => (promise ??= load());
}

export const preloadMarkdownEditor = memoizeLoad(() => import("../editor/CodeMirrorMarkdownEditor"));

export const loadEditorWorkspace = memoizeLoad(async (): Promise<void> => {
  await Promise.all([import("./EditorWorkspace"), import("../editor/staticPreview"), preloadMarkdownEditor()]);
});
