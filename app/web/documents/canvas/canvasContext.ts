// What the editor hands to its cards and connections: the operations (stable for the editor's
// life) and the view state they draw with (which card or label is being edited, file previews,
// read-only).

import { createContext, useContext } from "react";
import type { CanvasEdge, CanvasNode, CanvasTextAlign } from "../canvasModel";
import type { CanvasFilePreview } from "./filePreviews";

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface CanvasCardActions {
  updateCard: (id: string, card: CanvasNode) => void;
  updateEdge: (id: string, edge: CanvasEdge) => void;
  deleteCard: (id: string) => void;
  deleteEdge: (id: string) => void;
  duplicateCard: (id: string) => void;
  ungroup: (id: string) => void;
  convertToFile: (id: string) => void;
  swapFile: (id: string) => void;
  setCardColor: (id: string, color: string | null) => void;
  setTextAlign: (id: string, align: CanvasTextAlign) => void;
  beginEditCard: (id: string) => void;
  endEditCard: (id: string) => void;
  beginEditEdge: (id: string) => void;
  endEditEdge: (id: string) => void;
  selectEdge: (id: string) => void;
  openFile: (relPath: string) => void;
  openUrl: (url: string) => void;
  zoomToCard: (id: string) => void;
  /** The card whose context menu is about to open. */
  targetCardMenu: (id: string) => void;
  groupResizeStart: (id: string) => void;
  groupResizeAllowed: (id: string, next: Rect) => boolean;
}

export interface CanvasViewState {
  editingCardId: string | null;
  editingEdgeId: string | null;
  previews: ReadonlyMap<string, CanvasFilePreview>;
  readOnly: boolean;
}

const missing = () => {
  throw new Error("canvas cards must be drawn inside JsonCanvasEditor");
};

export const CanvasActionsContext = createContext<CanvasCardActions | null>(null);
export const CanvasViewContext = createContext<CanvasViewState>({ editingCardId: null, editingEdgeId: null, previews: new Map(), readOnly: false });

export function useCanvasActions(): CanvasCardActions {
  return useContext(CanvasActionsContext) ?? missing();
}

export function useCanvasView(): CanvasViewState {
  return useContext(CanvasViewContext);
}
