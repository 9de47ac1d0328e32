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

/**
 * The scene as the preview may show it without running or fetching anything: images only from
 * the data the file itself holds (an image whose data is a web address would be fetched), and
 * generated pages as empty embeds (the library shows such a page, scripts and all, in a frame, and
 * a page of its own in its place when the page is taken out). Web embeds are kept; the preview
 * does not accept their addresses, so they show as boxes, not frames.
 */
export function offlineScene(scene: ExcalidrawScene): ExcalidrawScene {
  const files: Record<string, unknown> = {};
  for (const [id, file] of Object.entries(scene.files)) {
    if (isObject(file) && typeof file.dataURL === "string" && /^data:/i.test(file.dataURL.trim())) files[id] = file;
  }
  const elements = scene.elements.map((element) => {
    if (!isObject(element) || element.type !== "iframe") return element;
    const { customData, ...rest } = element;
    if (!isObject(customData)) return { ...rest, type: "embeddable", link: null };
    const { generationData: _page, ...kept } = customData;
    return { ...rest, type: "embeddable", link: null, customData: kept };
  });
  return { ...scene, elements, files };
}
