// The canvas editor's fixed controls: the view toolbar (top right), the card chips (bottom
// centre), the selection toolbar (top centre), the export buttons (top left) and the card menu.

import {
  AlignStartHorizontal,
  AlignStartVertical,
  Copy,
  Download,
  FileText,
  Group,
  Hand,
  Image,
  LayoutGrid,
  Lock,
  LockOpen,
  Maximize,
  MousePointer2,
  Plus,
  Redo2,
  Scan,
  Search,
  Settings2,
  Trash2,
  Type,
  Undo2,
  Ungroup,
  ZoomIn,
  ZoomOut,
} from "lucide-react";
import type { DragEvent, ReactNode } from "react";
import {
  ContextMenuContent,
  ContextMenuItem,
  ContextMenuSeparator,
  ContextMenuSub,
  ContextMenuSubContent,
  ContextMenuSubTrigger,
  DropdownMenu,
  DropdownMenuCheckboxItem,
  DropdownMenuContent,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
} from "../../shell/ui";
import { CANVAS_COLOR_PRESETS, type CanvasNode, type CanvasRouting, type CanvasTextAlign } from "../canvasModel";
import { ArrowEndsMenu, CanvasColorMenu, CanvasToolbarButton, COLOR_PRESET_KEYS, EdgeRoutingToggle, TEXT_ALIGN_ITEMS } from "./CanvasControls";
import type { SelectionSummary } from "./canvasOperations";

const Rule = () => <span className="json-canvas-toolbar-rule" aria-hidden="true" />;

export interface ViewSettings {
  snapToGrid: boolean;
  snapToObjects: boolean;
  minimap: boolean;
  readOnly: boolean;
}

export function CanvasViewToolbar({
  tool,
  settings,
  forcedReadOnly,
  canUndo,
  canRedo,
  onTool,
  onSetting,
  onNewText,
  onZoomIn,
  onResetZoom,
  onFit,
  onZoomOut,
  onUndo,
  onRedo,
  onSearch,
}: {
  tool: "pointer" | "hand";
  settings: ViewSettings;
  forcedReadOnly: boolean;
  canUndo: boolean;
  canRedo: boolean;
  onTool: (tool: "pointer" | "hand") => void;
  onSetting: (key: keyof ViewSettings, value: boolean) => void;
  onNewText: () => void;
  onZoomIn: () => void;
  onResetZoom: () => void;
  onFit: () => void;
  onZoomOut: () => void;
  onUndo: () => void;
  onRedo: () => void;
  onSearch: () => void;
}) {
  const readOnly = settings.readOnly || forcedReadOnly;
  return (
    <div className="json-canvas-toolbar json-canvas-view-toolbar nodrag nopan">
      <CanvasToolbarButton label="Pointer" pressed={tool === "pointer"} onClick={() => onTool("pointer")}>
        <MousePointer2 size={16} />
      </CanvasToolbarButton>
      <CanvasToolbarButton label="Pan" pressed={tool === "hand"} onClick={() => onTool("hand")}>
        <Hand size={16} />
      </CanvasToolbarButton>
      <Rule />
      <DropdownMenu>
        <DropdownMenuTrigger className="json-canvas-toolbar-button" aria-label="Canvas settings" title="Canvas settings">
          <Settings2 size={16} />
        </DropdownMenuTrigger>
        <DropdownMenuContent className="json-canvas-menu" side="left" align="start">
          <DropdownMenuCheckboxItem checked={settings.snapToGrid} onCheckedChange={(value) => onSetting("snapToGrid", value)}>
            Snap to grid
          </DropdownMenuCheckboxItem>
          <DropdownMenuCheckboxItem checked={settings.snapToObjects} onCheckedChange={(value) => onSetting("snapToObjects", value)}>
            Snap to objects
          </DropdownMenuCheckboxItem>
          <DropdownMenuCheckboxItem checked={settings.minimap} onCheckedChange={(value) => onSetting("minimap", value)}>
            Show minimap
          </DropdownMenuCheckboxItem>
          <DropdownMenuSeparator />
          <DropdownMenuCheckboxItem checked={readOnly} disabled={forcedReadOnly} onCheckedChange={(value) => onSetting("readOnly", value)}>
            {readOnly ? <Lock size={14} /> : <LockOpen size={14} />}
            Read-only
          </DropdownMenuCheckboxItem>
        </DropdownMenuContent>
      </DropdownMenu>
      <CanvasToolbarButton label="New text card" disabled={readOnly} onClick={onNewText}>
        <Plus size={16} />
      </CanvasToolbarButton>
      <CanvasToolbarButton label="Zoom in" onClick={onZoomIn}>
        <ZoomIn size={16} />
      </CanvasToolbarButton>
      <CanvasToolbarButton label="Reset zoom" onClick={onResetZoom}>
        <Scan size={16} />
      </CanvasToolbarButton>
      <CanvasToolbarButton label="Zoom to fit" onClick={onFit}>
        <Maximize size={16} />
      </CanvasToolbarButton>
      <CanvasToolbarButton label="Zoom out" onClick={onZoomOut}>
        <ZoomOut size={16} />
      </CanvasToolbarButton>
      <Rule />
      <CanvasToolbarButton label="Undo" disabled={readOnly || !canUndo} onClick={onUndo}>
        <Undo2 size={16} />
      </CanvasToolbarButton>
      <CanvasToolbarButton label="Redo" disabled={readOnly || !canRedo} onClick={onRedo}>
        <Redo2 size={16} />
      </CanvasToolbarButton>
      <Rule />
      <CanvasToolbarButton label="Search canvas" onClick={onSearch}>
        <Search size={16} />
      </CanvasToolbarButton>
    </div>
  );
}

function Chip({ label, onClick, children }: { label: string; onClick: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      className="json-canvas-chip nodrag nopan"
      aria-label={label}
      title={label}
      draggable
      onDragStart={(event: DragEvent) => {
        event.dataTransfer.setData("text/plain", label);
        event.dataTransfer.effectAllowed = "copy";
      }}
      onClick={onClick}
    >
      {children}
    </button>
  );
}

export function CanvasChips({ onText, onNote, onMedia }: { onText: () => void; onNote: () => void; onMedia: () => void }) {
  return (
    <div className="json-canvas-toolbar json-canvas-chips">
      <Chip label="Text card" onClick={onText}>
        <Type size={16} />
      </Chip>
      <Chip label="Note" onClick={onNote}>
        <FileText size={16} />
      </Chip>
      <Chip label="Media file" onClick={onMedia}>
        <Image size={16} />
      </Chip>
    </div>
  );
}

export function CanvasSelectionToolbar({
  summary,
  readOnly,
  onDuplicate,
  onGroup,
  onUngroup,
  onAlign,
  onTidy,
  onRouting,
  onArrow,
  onColor,
  onDelete,
}: {
  summary: SelectionSummary;
  readOnly: boolean;
  onDuplicate: () => void;
  onGroup: () => void;
  onUngroup: () => void;
  onAlign: (side: "left" | "top") => void;
  onTidy: () => void;
  onRouting: (routing: CanvasRouting) => void;
  onArrow: (end: "start" | "end", arrow: boolean) => void;
  onColor: (color: string | null) => void;
  onDelete: () => void;
}) {
  const noEdges = summary.edges === 0;
  return (
    <div className="json-canvas-toolbar json-canvas-selection-toolbar nodrag nopan">
      <CanvasToolbarButton label="Duplicate" tooltipSide="top" disabled={readOnly || summary.cards === 0} onClick={onDuplicate}>
        <Copy size={16} />
      </CanvasToolbarButton>
      <CanvasToolbarButton label="Group" tooltipSide="top" disabled={readOnly} onClick={onGroup}>
        <Group size={16} />
      </CanvasToolbarButton>
      <CanvasToolbarButton label="Ungroup" tooltipSide="top" disabled={readOnly || summary.groups === 0} onClick={onUngroup}>
        <Ungroup size={16} />
      </CanvasToolbarButton>
      <CanvasToolbarButton label="Align left" tooltipSide="top" disabled={readOnly || summary.cards < 2} onClick={() => onAlign("left")}>
        <AlignStartVertical size={16} />
      </CanvasToolbarButton>
      <CanvasToolbarButton label="Align top" tooltipSide="top" disabled={readOnly || summary.cards < 2} onClick={() => onAlign("top")}>
        <AlignStartHorizontal size={16} />
      </CanvasToolbarButton>
      <CanvasToolbarButton label="Tidy" tooltipSide="top" disabled={readOnly} onClick={onTidy}>
        <LayoutGrid size={16} />
      </CanvasToolbarButton>
      <EdgeRoutingToggle tooltipSide="top" routing={summary.routing} disabled={readOnly || noEdges} onChange={onRouting} />
      <ArrowEndsMenu tooltipSide="top" fromArrow={summary.fromArrow} toArrow={summary.toArrow} disabled={readOnly || noEdges} onToggle={onArrow} />
      <CanvasColorMenu tooltipSide="top" value={summary.color} disabled={readOnly} onChange={onColor} />
      <CanvasToolbarButton label="Delete" tooltipSide="top" disabled={readOnly} onClick={onDelete}>
        <Trash2 size={16} />
      </CanvasToolbarButton>
    </div>
  );
}

export function CanvasExportButtons({ onExport }: { onExport: (mode: "viewport" | "full") => void }) {
  return (
    <div className="json-canvas-toolbar json-canvas-export-toolbar nodrag nopan">
      <button type="button" className="json-canvas-export-button" onClick={() => onExport("viewport")}>
        <Download size={14} />
        Export view
      </button>
      <button type="button" className="json-canvas-export-button" onClick={() => onExport("full")}>
        <Download size={14} />
        Export canvas
      </button>
    </div>
  );
}

export interface CardMenuActions {
  edit: () => void;
  duplicate: () => void;
  ungroup: () => void;
  swapFile: () => void;
  convertToFile: () => void;
  align: (align: CanvasTextAlign) => void;
  color: (color: string | null) => void;
  remove: () => void;
}

/** The items of a card's context menu. */
export function CanvasCardMenuItems({ card, actions }: { card: CanvasNode; actions: CardMenuActions }) {
  return (
    <ContextMenuContent className="json-canvas-menu">
      <ContextMenuItem onClick={actions.edit}>Edit</ContextMenuItem>
      <ContextMenuItem onClick={actions.duplicate}>Duplicate</ContextMenuItem>
      {card.type === "group" && <ContextMenuItem onClick={actions.ungroup}>Ungroup</ContextMenuItem>}
      {card.type === "file" && <ContextMenuItem onClick={actions.swapFile}>Swap file</ContextMenuItem>}
      {card.type === "text" && <ContextMenuItem onClick={actions.convertToFile}>Convert to file...</ContextMenuItem>}
      {card.type === "text" && (
        <ContextMenuSub>
          <ContextMenuSubTrigger>Align text</ContextMenuSubTrigger>
          <ContextMenuSubContent className="json-canvas-menu">
            {TEXT_ALIGN_ITEMS.map(([align, label]) => (
              <ContextMenuItem key={align} onClick={() => actions.align(align)}>
                {label}
              </ContextMenuItem>
            ))}
          </ContextMenuSubContent>
        </ContextMenuSub>
      )}
      <ContextMenuSub>
        <ContextMenuSubTrigger>Set color</ContextMenuSubTrigger>
        <ContextMenuSubContent className="json-canvas-menu">
          <ContextMenuItem onClick={() => actions.color(null)}>
            <span className="json-canvas-color-dot" aria-hidden="true" />
            Default
          </ContextMenuItem>
          {COLOR_PRESET_KEYS.map((key) => (
            <ContextMenuItem key={key} onClick={() => actions.color(key)}>
              <span className="json-canvas-color-dot" aria-hidden="true" style={{ background: CANVAS_COLOR_PRESETS[key] }} />
              {`Color ${key}`}
            </ContextMenuItem>
          ))}
        </ContextMenuSubContent>
      </ContextMenuSub>
      <ContextMenuSeparator />
      <ContextMenuItem variant="destructive" onClick={actions.remove}>
        Delete
      </ContextMenuItem>
    </ContextMenuContent>
  );
}
