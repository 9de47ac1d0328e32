// The cards on the canvas: text, file, link and group, each in the shared frame (border, resize
// control, four connection handles) and shell (floating toolbar, context menu target). Cards hold
// no document state: they read their record from the flow data and report every change to the
// editor, which commits it.

import { Handle, NodeResizer, NodeToolbar, Position, useStore, type NodeProps } from "@xyflow/react";
import { Copy, ExternalLink, Pencil, Trash2, Ungroup, ZoomIn } from "lucide-react";
import { memo, useEffect, useRef, useState, type ReactNode } from "react";
import { renderMarkdownToHtml } from "../../editor/markdownRendering/renderMarkdown";
import { loadRenderLibrariesFor, renderLibrariesReady } from "../../editor/markdownRendering/renderLibraries";
import { canvasColorValue, resolvedTextAlign, type CanvasNode, type CanvasNodeType } from "../canvasModel";
import { CanvasColorMenu, CanvasToolbarButton, TextAlignMenu } from "./CanvasControls";
import { useCanvasActions, useCanvasView } from "./canvasContext";
import { CanvasFilePreviewView } from "./CanvasFilePreviewView";
import { fileFieldText, parseFileField, type FlowNode } from "./canvasOperations";

export const EMPTY_TEXT_HINT = "*Double-click to write*";
const SIDES = [
  ["top", Position.Top],
  ["right", Position.Right],
  ["bottom", Position.Bottom],
  ["left", Position.Left],
] as const;

// Rendered card text by markdown, shared by every card (cards scrolled out of view unmount and
// come back with the same text).
const renderCache = new Map<string, string>();
const RENDER_CACHE_LIMIT = 4000;

export function renderCardMarkdown(markdown: string): string {
  const cached = renderCache.get(markdown);
  if (cached !== undefined) return cached;
  const html = renderMarkdownToHtml({ markdown, stripFrontmatter: true });
  if (renderCache.size >= RENDER_CACHE_LIMIT) renderCache.delete(renderCache.keys().next().value!);
  renderCache.set(markdown, html);
  return html;
}

// Cards render their markdown a few at a time, at most RENDER_BUDGET_MS per frame: React Flow
// mounts every card of a board once to measure it, and a large board would otherwise render
// thousands of cards before its first frame. Until then a card shows its text as plain text.
const RENDER_BUDGET_MS = 8;
const renderQueue = new Set<() => void>();
let renderFrame = 0;

function runRenderQueue() {
  renderFrame = 0;
  const started = performance.now();
  for (const job of renderQueue) {
    renderQueue.delete(job);
    job();
    if (performance.now() - started > RENDER_BUDGET_MS) break;
  }
  if (renderQueue.size > 0) renderFrame = requestAnimationFrame(runRenderQueue);
}

function scheduleRender(job: () => void): () => void {
  renderQueue.add(job);
  if (!renderFrame) renderFrame = requestAnimationFrame(runRenderQueue);
  return () => renderQueue.delete(job);
}

/** The card's rendered markdown, or null while it waits for its turn. */
function useCardHtml(markdown: string, enabled: boolean): string | null {
  const cached = renderCache.get(markdown);
  const [rendered, setRendered] = useState<{ markdown: string; html: string } | null>(null);
  const html = cached ?? (rendered?.markdown === markdown ? rendered.html : null);
  useEffect(() => {
    if (!enabled || html !== null) return;
    const job = () => setRendered({ markdown, html: renderCardMarkdown(markdown) });
    if (renderLibrariesReady(markdown)) return scheduleRender(job);
    // Math or a diagram: the card stays plain text until their library has loaded.
    let cancel: (() => void) | null = null;
    let live = true;
    loadRenderLibrariesFor(markdown).then(
      () => {
        if (live) cancel = scheduleRender(job);
      },
      () => {
        if (live) cancel = scheduleRender(job);
      },
    );
    return () => {
      live = false;
      cancel?.();
    };
  }, [markdown, enabled, html]);
  return html;
}

// Below this zoom card text is too small to read: cards show their first line only.
const DETAIL_ZOOM = 0.35;
const selectDetailed = (state: { transform: [number, number, number] }) => state.transform[2] >= DETAIL_ZOOM;

type CardProps = NodeProps<FlowNode>;

const colorKeyOf = (color: unknown) => (typeof color === "string" && canvasColorValue(color) ? color : null);

/** The frame every card shares: border in the card's colour, resize control, four handles. */
export function CanvasCardFrame({ id, type, selected, card, children }: { id: string; type: CanvasNodeType; selected: boolean; card: CanvasNode; children: ReactNode }) {
  const actions = useCanvasActions();
  const { readOnly } = useCanvasView();
  // Far out the handles are too small to use; leaving them out keeps large boards light.
  const detailed = useStore(selectDetailed);
  const color = canvasColorValue(card.color);
  const style = color ? { borderColor: color, ...(type === "group" ? { background: `color-mix(in srgb, ${color} 5%, transparent)` } : {}) } : undefined;
  return (
    <>
      {selected && !readOnly && (
        <NodeResizer
          isVisible
          minWidth={120}
          minHeight={80}
          lineClassName="json-canvas-resize-line"
          handleClassName="json-canvas-resize-handle"
          onResizeStart={() => actions.groupResizeStart(id)}
          shouldResize={(_event, next) => type !== "group" || actions.groupResizeAllowed(id, next)}
        />
      )}
      <div
        className={`json-canvas-node json-canvas-node-${type}${selected ? " is-selected" : ""}`}
        style={style}
        onContextMenu={() => actions.targetCardMenu(id)}
      >
        {children}
      </div>
      {(detailed || selected) &&
        SIDES.map(([side, position]) => (
          <Handle key={side} id={side} type="source" position={position} className="json-canvas-handle nodrag nopan" />
        ))}
    </>
  );
}

/** A card's toolbar (while selected) and frame around its content. */
function CardChrome({ id, type, selected, card, children }: { id: string; type: CanvasNodeType; selected: boolean; card: CanvasNode; children: ReactNode }) {
  return (
    <>
      <CanvasCardShell id={id} card={card} selected={selected} />
      <CanvasCardFrame id={id} type={type} selected={selected} card={card}>
        {children}
      </CanvasCardFrame>
    </>
  );
}

/** A one-line field of a card (its path, address or label); every change is an edit of the card. */
function CardField({ className = "json-canvas-node-input", label, value, placeholder, onChange }: { className?: string; label: string; value: string; placeholder: string; onChange: (value: string) => void }) {
  return <input className={`${className} nodrag`} aria-label={label} value={value} placeholder={placeholder} onChange={(event) => onChange(event.target.value)} />;
}

/** The floating toolbar above a selected card. */
export function CanvasCardShell({ id, card, selected }: { id: string; card: CanvasNode; selected: boolean }) {
  return selected ? <CardToolbar id={id} card={card} /> : null;
}

function CardToolbar({ id, card }: { id: string; card: CanvasNode }) {
  const actions = useCanvasActions();
  return (
    <NodeToolbar isVisible position={Position.Top} offset={14} className="json-canvas-floating-toolbar json-canvas-node-toolbar">
      <CanvasToolbarButton icon={Trash2} label="Delete" tooltipSide="top" onClick={() => actions.deleteCard(id)} />
      <CanvasColorMenu tooltipSide="top" value={colorKeyOf(card.color)} onChange={(color) => actions.setCardColor(id, color)} />
      {card.type === "text" && <TextAlignMenu tooltipSide="top" value={resolvedTextAlign(card)} onChange={(align) => actions.setTextAlign(id, align)} />}
      <CanvasToolbarButton icon={ZoomIn} label="Zoom to card" tooltipSide="top" onClick={() => actions.zoomToCard(id)} />
      <CanvasToolbarButton icon={Copy} label="Duplicate" tooltipSide="top" onClick={() => actions.duplicateCard(id)} />
      {card.type === "group" && (
        <CanvasToolbarButton icon={Ungroup} label="Ungroup" tooltipSide="top" onClick={() => actions.ungroup(id)} />
      )}
      {card.type === "file" || card.type === "link" ? (
        <CanvasToolbarButton
          label="Open"
          icon={ExternalLink}
          tooltipSide="top"
          onClick={() => (card.type === "file" ? actions.openFile(card.file ?? "") : actions.openUrl(card.url ?? ""))}
        />
      ) : (
        <CanvasToolbarButton icon={Pencil} label="Edit" tooltipSide="top" onClick={() => actions.beginEditCard(id)} />
      )}
    </NodeToolbar>
  );
}

function TextCardView({ id, data, selected }: CardProps) {
  const card = data.canvasNode;
  const actions = useCanvasActions();
  const { editingCardId } = useCanvasView();
  const editing = editingCardId === id;
  const align = resolvedTextAlign(card);
  const text = card.text ?? "";
  const detailed = useStore(selectDetailed);
  const html = useCardHtml(text || EMPTY_TEXT_HINT, detailed && !editing);
  const rendered = detailed && html !== null;
  const area = useRef<HTMLTextAreaElement>(null);
  useEffect(() => {
    if (editing) area.current?.focus();
  }, [editing]);
  return (
    <CardChrome id={id} type="text" selected={selected} card={card}>
      {editing ? (
        <textarea
          ref={area}
          className="json-canvas-node-textarea nodrag nowheel"
          style={{ textAlign: align }}
          value={text}
          placeholder="Write markdown"
          onChange={(event) => actions.updateCard(id, { ...card, text: event.target.value })}
          onKeyDown={(event) => {
            if (event.key === "Escape") {
              event.preventDefault();
              actions.endEditCard(id);
            }
          }}
          onBlur={() => actions.endEditCard(id)}
        />
      ) : (
        <button
          type="button"
          className={rendered ? "json-canvas-text-preview nodrag orvex-rendered" : "json-canvas-text-preview is-plain nodrag"}
          style={{ textAlign: align }}
          onDoubleClick={(event) => {
            event.stopPropagation();
            actions.beginEditCard(id);
          }}
          // The renderer sanitises its HTML.
          dangerouslySetInnerHTML={rendered ? { __html: html } : undefined}
        >
          {rendered ? undefined : detailed ? text || "Double-click to write" : text.split("\n", 1)[0] || "Double-click to write"}
        </button>
      )}
    </CardChrome>
  );
}

function FileCardView({ id, data, selected }: CardProps) {
  const card = data.canvasNode;
  const actions = useCanvasActions();
  const { previews } = useCanvasView();
  const detailed = useStore(selectDetailed);
  return (
    <CardChrome id={id} type="file" selected={selected} card={card}>
      <CardField
        label="File path"
        value={fileFieldText(card)}
        placeholder="note.md"
        onChange={(value) => {
          const { file, subpath } = parseFileField(value);
          const next: CanvasNode = { ...card, file };
          if (subpath === null) delete next.subpath;
          else next.subpath = subpath;
          actions.updateCard(id, next);
        }}
      />
      {detailed && <CanvasFilePreviewView preview={previews.get(id)} onOpenFile={actions.openFile} />}
    </CardChrome>
  );
}

function LinkCardView({ id, data, selected }: CardProps) {
  const card = data.canvasNode;
  const actions = useCanvasActions();
  const url = card.url ?? "";
  return (
    <CardChrome id={id} type="link" selected={selected} card={card}>
      <CardField label="Web address" value={url} placeholder="https://example.com" onChange={(value) => actions.updateCard(id, { ...card, url: value })} />
      <button type="button" className="json-canvas-url-card nodrag" onClick={() => actions.openUrl(url)}>
        <span className="json-canvas-preview-secondary">Open webpage</span>
        <strong className="json-canvas-preview-title">{url}</strong>
      </button>
    </CardChrome>
  );
}

function GroupCardView({ id, data, selected }: CardProps) {
  const card = data.canvasNode;
  const actions = useCanvasActions();
  return (
    <CardChrome id={id} type="group" selected={selected} card={card}>
      <CardField
        className="json-canvas-group-label"
        label="Group label"
        value={typeof card.label === "string" ? card.label : ""}
        placeholder="Group"
        onChange={(value) => actions.updateCard(id, { ...card, label: value })}
      />
    </CardChrome>
  );
}

export const TextCard = memo(TextCardView);
export const FileCard = memo(FileCardView);
export const LinkCard = memo(LinkCardView);
export const GroupCard = memo(GroupCardView);

export const canvasNodeTypes = { text: TextCard, file: FileCard, link: LinkCard, group: GroupCard };
