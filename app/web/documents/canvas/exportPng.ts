// PNG export of the canvas plane with html-to-image, offered as a download (the host asks where
// to save it).

import { toBlob } from "html-to-image";

const CHROME_CLASSES = ["react-flow__panel", "react-flow__minimap", "react-flow__controls", "json-canvas-toolbar", "json-canvas-floating-toolbar"];

/** Leaves the editor's toolbars and panels out of the picture. */
export function isCanvasPicturePart(node: Node): boolean {
  if (!(node instanceof Element)) return true;
  return !CHROME_CLASSES.some((name) => node.classList.contains(name));
}

export function exportBackground(root: Element = document.documentElement): string {
  return getComputedStyle(root).getPropertyValue("--background-primary").trim() || "#ffffff";
}

export async function renderCanvasPng(plane: HTMLElement): Promise<Blob> {
  const blob = await toBlob(plane, { cacheBust: true, backgroundColor: exportBackground(), filter: isCanvasPicturePart });
  if (!blob) throw new Error("The canvas could not be drawn.");
  return blob;
}

export function offerDownload(blob: Blob, fileName: string): void {
  const url = URL.createObjectURL(blob);
  const link = document.createElement("a");
  link.href = url;
  link.download = fileName;
  link.rel = "noopener";
  document.body.appendChild(link);
  link.click();
  link.remove();
  // The download has taken its copy once it started.
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
}

export const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));
