// What a file card shows below its path, by the preview's status, and the small drawing of a
// linked canvas.

import { useState } from "react";
import type { CanvasEdge, CanvasNode } from "../canvasModel";
import type { CanvasFilePreview } from "./filePreviews";

const MINI_WIDTH = 112;
const MINI_HEIGHT = 70;
const MINI_CARDS = 8;

export interface MiniRect {
  id: string;
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The rectangles and lines of a linked canvas's mini preview (its first 8 cards). */
export function miniPreviewLayout(nodes: CanvasNode[], edges: CanvasEdge[]): { rects: MiniRect[]; lines: Array<[number, number, number, number]> } {
  const cards = nodes.slice(0, MINI_CARDS);
  if (cards.length === 0) return { rects: [], lines: [] };
  const left = Math.min(...cards.map((card) => card.x));
  const top = Math.min(...cards.map((card) => card.y));
  const width = Math.max(1, Math.max(...cards.map((card) => card.x + card.width)) - left);
  const height = Math.max(1, Math.max(...cards.map((card) => card.y + card.height)) - top);
  const scale = Math.min(100 / width, 58 / height);
  const rects = cards.map((card) => ({
    id: card.id,
    x: (card.x - left) * scale + 6,
    y: (card.y - top) * scale + 6,
    width: Math.max(10, card.width * scale),
    height: Math.max(7, card.height * scale),
  }));
  const byId = new Map(rects.map((rect) => [rect.id, rect]));
  const lines: Array<[number, number, number, number]> = [];
  for (const edge of edges.slice(0, MINI_CARDS)) {
    const from = byId.get(edge.fromNode);
    const to = byId.get(edge.toNode);
    if (from && to) lines.push([from.x + from.width / 2, from.y + from.height / 2, to.x + to.width / 2, to.y + to.height / 2]);
  }
  return { rects, lines };
}

export function CanvasMiniPreview({ nodes, edges }: { nodes: CanvasNode[]; edges: CanvasEdge[] }) {
  const { rects, lines } = miniPreviewLayout(nodes, edges);
  return (
    <svg className="json-canvas-mini-preview" viewBox={`0 0 ${MINI_WIDTH} ${MINI_HEIGHT}`} aria-hidden="true">
      {lines.map(([x1, y1, x2, y2], index) => (
        <line key={index} x1={x1} y1={y1} x2={x2} y2={y2} />
      ))}
      {rects.map((rect) => (
        <rect key={rect.id} x={rect.x} y={rect.y} width={rect.width} height={rect.height} rx={3} />
      ))}
    </svg>
  );
}

function MediaFailure({ label }: { label: string }) {
  return <div className="json-canvas-file-preview is-error">{`Could not preview ${label}.`}</div>;
}

export function CanvasFilePreviewView({ preview, onOpenFile }: { preview: CanvasFilePreview | undefined; onOpenFile: (relPath: string) => void }) {
  const [failedSrc, setFailedSrc] = useState<string | null>(null);
  if (!preview || preview.status === "idle") {
    return <div className="json-canvas-file-preview is-muted is-loading">Loading preview</div>;
  }
  const open = "relPath" in preview ? () => onOpenFile(preview.relPath) : undefined;
  switch (preview.status) {
    case "error":
      return <div className="json-canvas-file-preview is-error">{preview.message}</div>;
    case "markdown":
      return (
        <button type="button" className="json-canvas-file-preview json-canvas-markdown-preview nodrag" onClick={open}>
          <strong className="json-canvas-preview-title">{preview.label}</strong>
          {/* The renderer sanitises its HTML. */}
          <div className="orvex-rendered" dangerouslySetInnerHTML={{ __html: preview.html }} />
        </button>
      );
    case "image":
      if (failedSrc === preview.src) return <MediaFailure label={preview.label} />;
      return (
        <button type="button" className="json-canvas-file-preview json-canvas-image-preview nodrag" onClick={open}>
          <img src={preview.src} alt={preview.label} draggable={false} onError={() => setFailedSrc(preview.src)} />
        </button>
      );
    case "audio":
      if (failedSrc === preview.src) return <MediaFailure label={preview.label} />;
      return (
        <div className="json-canvas-file-preview nodrag">
          <strong className="json-canvas-preview-title">{preview.label}</strong>
          <audio controls preload="metadata" src={preview.src} onError={() => setFailedSrc(preview.src)} />
        </div>
      );
    case "video":
      if (failedSrc === preview.src) return <MediaFailure label={preview.label} />;
      return (
        <div className="json-canvas-file-preview nodrag">
          <video controls preload="metadata" src={preview.src} onError={() => setFailedSrc(preview.src)} />
        </div>
      );
    case "canvas":
      return (
        <button type="button" className="json-canvas-file-preview nodrag" onClick={open}>
          <strong className="json-canvas-preview-title">{preview.label}</strong>
          <span className="json-canvas-preview-secondary">{preview.summary}</span>
          <CanvasMiniPreview nodes={preview.nodes} edges={preview.edges} />
        </button>
      );
    case "excalidraw":
      return (
        <button type="button" className="json-canvas-file-preview json-canvas-excalidraw-preview nodrag" onClick={open}>
          <strong className="json-canvas-preview-title">{preview.label}</strong>
          <span className="json-canvas-preview-secondary">Interactive drawing</span>
          <span className="json-canvas-excalidraw-glyph" aria-hidden="true" />
        </button>
      );
    case "file":
      return (
        <button type="button" className="json-canvas-file-preview nodrag" onClick={open}>
          <strong className="json-canvas-preview-title">{preview.label}</strong>
          <span className="json-canvas-preview-secondary">{preview.kind}</span>
        </button>
      );
  }
}
