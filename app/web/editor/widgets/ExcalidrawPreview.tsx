// A read-only view of a drawing file embedded in a note. The drawing library is loaded on mount
// (a separate chunk, with its fonts served by the program), never before a drawing is shown.

import { useEffect, useLayoutEffect, useMemo, useRef, useState, type ComponentType } from "react";
import { offlineScene, parseExcalidrawScene } from "./excalidrawScene";

export interface ExcalidrawPreviewProps {
  title: string;
  contentText: string;
  onOpen: () => void;
  compact?: boolean;
}

type ExcalidrawComponent = ComponentType<Record<string, unknown>>;

/** Where the library finds its fonts: the program's own assets (see the web build). */
export const EXCALIDRAW_ASSET_FOLDER = "/excalidraw-assets/";

async function loadExcalidraw(): Promise<ExcalidrawComponent> {
  const host = window as unknown as { EXCALIDRAW_ASSET_PATH?: string };
  host.EXCALIDRAW_ASSET_PATH = new URL(EXCALIDRAW_ASSET_FOLDER, location.href).toString();
  await import("@excalidraw/excalidraw/index.css");
  const module = await import("@excalidraw/excalidraw");
  return module.Excalidraw as unknown as ExcalidrawComponent;
}

export function ExcalidrawPreview({ title, contentText, onOpen, compact = false }: ExcalidrawPreviewProps) {
  const [component, setComponent] = useState<ExcalidrawComponent | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [background, setBackground] = useState<string | null>(null);
  const canvasRef = useRef<HTMLButtonElement>(null);
  const scene = useMemo(() => parseExcalidrawScene(contentText), [contentText]);
  const shown = useMemo(() => offlineScene(scene), [scene]);

  useEffect(() => {
    let live = true;
    loadExcalidraw().then(
      (loaded) => live && setComponent(() => loaded),
      (error: unknown) => live && setLoadError(error instanceof Error && error.message ? error.message : "Failed to load Excalidraw runtime."),
    );
    return () => {
      live = false;
    };
  }, []);

  useLayoutEffect(() => {
    const element = canvasRef.current;
    const colour = element ? getComputedStyle(element).backgroundColor : "";
    setBackground(colour && colour !== "rgba(0, 0, 0, 0)" && colour !== "transparent" ? colour : "rgb(255, 255, 255)");
  }, []);

  const Excalidraw = component;
  return (
    <div className={`excalidraw-embed${compact ? " excalidraw-embed-compact" : ""}`}>
      <button type="button" className="excalidraw-embed-title" onClick={onOpen}>
        {title}
      </button>
      <button type="button" ref={canvasRef} className="excalidraw-embed-canvas" aria-label={`Open ${title}`} onClick={onOpen}>
        {loadError ? (
          <div className="excalidraw-embed-error">{loadError}</div>
        ) : Excalidraw && background ? (
          <Excalidraw
            viewModeEnabled
            // Web embeds show as links: a frame would load the page, and the scripts some embeds bring.
            validateEmbeddable={false}
            initialData={{
              elements: shown.elements,
              appState: { ...shown.appState, viewBackgroundColor: background },
              files: shown.files,
            }}
            UIOptions={{
              canvasActions: { loadScene: false, saveAsImage: false, clearCanvas: false, changeViewBackgroundColor: false, toggleTheme: false },
            }}
          />
        ) : (
          <div className="excalidraw-loading">Loading diagram…</div>
        )}
      </button>
      {scene.error && <div className="excalidraw-embed-error">{scene.error}</div>}
    </div>
  );
}
