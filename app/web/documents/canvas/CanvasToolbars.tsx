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
  type LucideIcon,
} from "lucide-react";
import type { DragEvent } from "react";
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
import type { CanvasNode, CanvasRouting, CanvasTextAlign } from "../canvasModel";
import { ArrowEndsMenu, CanvasColorMenu, CanvasToolbarButton, COLOR_CHOICES, EdgeRoutingToggle, TEXT_ALIGN_ITEMS } from "./CanvasControls";
import type { SelectionSummary } from "./canvasOperations";

const Rule = () => <span className="json-canvas-toolbar-rule" aria-hidden="true" />;

export interface ViewSettings {
  snapToGrid: boolean;
  snapToObjects: boolean;
  minimap: boolean;
  readOnly: boolean;
}

const VIEW_SETTING_ITEMS: Array<[keyof ViewSettings, string]> = [
  ["snapToGrid", "Snap to grid"],
  ["snapToObjects", "Snap to objects"],
  ["minimap", "Show minimap"],
];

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
      <CanvasToolbarButton icon={MousePointer2} label="Pointer" pressed={tool === "pointer"} onClick={() => onTool("pointer")} />
      <CanvasToolbarButton icon={Hand} label="Pan" pressed={tool === "hand"} onClick={() => onTool("hand")} />
      <Rule />
      <DropdownMenu>
        <DropdownMenuTrigger className="json-canvas-toolbar-button" aria-label="Canvas settings" title="Canvas settings">
          <Settings2 size={16} />
        </DropdownMenuTrigger>
        <DropdownMenuContent className="json-canvas-menu" side="left" align="start">
          {VIEW_SETTING_ITEMS.map(([key, label]) => (
            <DropdownMenuCheckboxItem key={key} checked={settings[key]} onCheckedChange={(value) => onSetting(key, value)}>
              {label}
            </DropdownMenuCheckboxItem>
          ))}
          <DropdownMenuSeparator />
          <DropdownMenuCheckboxItem checked={readOnly} disabled={forcedReadOnly} onCheckedChange={(value) => onSetting("readOnly", value)}>
            {readOnly ? <Lock size={14} /> : <LockOpen size={14} />}
            Read-only
          </DropdownMenuCheckboxItem>
        </DropdownMenuContent>
      </DropdownMenu>
      <CanvasToolbarButton icon={Plus} label="New text card" disabled={readOnly} onClick={onNewText} />
      <CanvasToolbarButton icon={ZoomIn} label="Zoom in" onClick={onZoomIn} />
      <CanvasToolbarButton icon={Scan} label="Reset zoom" onClick={onResetZoom} />
      <CanvasToolbarButton icon={Maximize} label="Zoom to fit" onClick={onFit} />
      <CanvasToolbarButton icon={ZoomOut} label="Zoom out" onClick={onZoomOut} />
      <Rule />
      <CanvasToolbarButton icon={Undo2} label="Undo" disabled={readOnly || !canUndo} onClick={onUndo} />
      <CanvasToolbarButton icon={Redo2} label="Redo" disabled={readOnly || !canRedo} onClick={onRedo} />
      <Rule />
      <CanvasToolbarButton icon={Search} label="Search canvas" onClick={onSearch} />
    </div>
  );
}

function Chip({ label, icon: Icon, onClick }: { label: string; icon: LucideIcon; onClick: () => void }) {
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
      <Icon size={16} />
    </button>
  );
}

export function CanvasChips({ onText, onNote, onMedia }: { onText: () => void; onNote: () => void; onMedia: () => void }) {
  return (
    <div className="json-canvas-toolbar json-canvas-chips">
      <Chip label="Text card" icon={Type} onClick={onText} />
      <Chip label="Note" icon={FileText} onClick={onNote} />
      <Chip label="Media file" icon={Image} onClick={onMedia} />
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
      <CanvasToolbarButton icon={Copy} label="Duplicate" tooltipSide="top" disabled={readOnly || summary.cards === 0} onClick={onDuplicate} />
      <CanvasToolbarButton icon={Group} label="Group" tooltipSide="top" disabled={readOnly} onClick={onGroup} />
      <CanvasToolbarButton icon={Ungroup} label="Ungroup" tooltipSide="top" disabled={readOnly || summary.groups === 0} onClick={onUngroup} />
      <CanvasToolbarButton icon={AlignStartVertical} label="Align left" tooltipSide="top" disabled={readOnly || summary.cards < 2} onClick={() => onAlign("left")} />
      <CanvasToolbarButton icon={AlignStartHorizontal} label="Align top" tooltipSide="top" disabled={readOnly || summary.cards < 2} onClick={() => onAlign("top")} />
      <CanvasToolbarButton icon={LayoutGrid} label="Tidy" tooltipSide="top" disabled={readOnly} onClick={onTidy} />
      <EdgeRoutingToggle tooltipSide="top" routing={summary.routing} disabled={readOnly || noEdges} onChange={onRouting} />
      <ArrowEndsMenu tooltipSide="top" fromArrow={summary.fromArrow} toArrow={summary.toArrow} disabled={readOnly || noEdges} onToggle={onArrow} />
      <CanvasColorMenu tooltipSide="top" value={summary.color} disabled={readOnly} onChange={onColor} />
      <CanvasToolbarButton icon={Trash2} label="Delete" tooltipSide="top" disabled={readOnly} onClick={onDelete} />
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
          {COLOR_CHOICES.map(({ color, label, swatch }) => (
            <ContextMenuItem key={label} onClick={() => actions.color(color)}>
              {swatch}
              {label}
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
