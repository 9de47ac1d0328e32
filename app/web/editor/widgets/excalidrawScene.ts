// The scene of a drawing file (".excalidraw", JSON) as the read-only preview needs it.

export interface ExcalidrawScene {
  elements: unknown[];
  appState: { viewBackgroundColor?: string; theme?: string; gridSize?: number | null };
  files: Record<string, unknown>;
  error: string | null;
}

const empty = (error: string | null = null): ExcalidrawScene => ({ elements: [], appState: {}, files: {}, error });

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);

export function parseExcalidrawScene(text: string): ExcalidrawScene {
  if (typeof text !== "string" || text.trim() === "") return empty();
  let root: unknown;
  try {
    root = JSON.parse(text);
  } catch (error) {
    const message = error instanceof Error && error.message ? error.message : "Unknown parse failure";
    return empty(`Invalid Excalidraw JSON: ${message}`);
  }
  if (!isObject(root)) return empty("Invalid Excalidraw JSON: expected an object at the root.");
  if (!Array.isArray(root.elements)) return empty("Invalid Excalidraw JSON: missing elements array.");
  const appState: ExcalidrawScene["appState"] = {};
  if (isObject(root.appState)) {
    const { viewBackgroundColor, theme, gridSize } = root.appState;
    if (typeof viewBackgroundColor === "string") appState.viewBackgroundColor = viewBackgroundColor;
    if (typeof theme === "string") appState.theme = theme;
    if (typeof gridSize === "number" || gridSize === null) appState.gridSize = gridSize;
  }
  return { elements: root.elements, appState, files: isObject(root.files) ? root.files : {}, error: null };
}
