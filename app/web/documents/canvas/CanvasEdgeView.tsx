// A connection on the canvas: a bezier or right-angled path with its arrowheads, a halo while
// selected, its label (a pill, or a field while it is being edited) and a floating toolbar.

import { BaseEdge, EdgeLabelRenderer, getBezierPath, getSmoothStepPath, type EdgeProps } from "@xyflow/react";
import { Pencil, Trash2 } from "lucide-react";
import { memo, useEffect, useRef, useState, type MouseEvent, type PointerEvent } from "react";
import { canvasColorValue, resolvedFromEnd, resolvedRouting, resolvedToEnd, type CanvasEdge } from "../canvasModel";
import { ArrowEndsMenu, CanvasColorMenu, CanvasToolbarButton, EdgeRoutingToggle } from "./CanvasControls";
import { useCanvasActions, useCanvasView } from "./canvasContext";
import { withArrow, withColor, type FlowEdge } from "./canvasOperations";

const stop = (event: PointerEvent | MouseEvent) => event.stopPropagation();

/** The label's new value: the trimmed text, or none when that is empty. */
export function committedEdgeLabel(edge: CanvasEdge, text: string): CanvasEdge {
  const out = { ...edge };
  const trimmed = text.trim();
  if (trimmed) out.label = trimmed;
  else delete out.label;
  return out;
}

/** Where the edge toolbar sits: above the label when there is one (or it is being edited). */
export function edgeToolbarPoint(labelX: number, labelY: number, hasLabel: boolean): { x: number; y: number } {
  return hasLabel ? { x: labelX, y: labelY - 46 } : { x: labelX, y: labelY };
}

export function EdgeLabelInput({ value, onCommit, onCancel }: { value: string; onCommit: (text: string) => void; onCancel: () => void }) {
  const [text, setText] = useState(value);
  const field = useRef<HTMLInputElement>(null);
  const done = useRef(false);
  useEffect(() => setText(value), [value]);
  useEffect(() => field.current?.focus(), []);
  const finish = (commit: boolean) => {
    if (done.current) return;
    done.current = true;
    if (commit) onCommit(text);
    else onCancel();
  };
  return (
    <input
      ref={field}
      className="json-canvas-edge-label json-canvas-edge-label-input is-selected nodrag nopan"
      aria-label="Connection label"
      value={text}
      onChange={(event) => setText(event.target.value)}
      onPointerDown={stop}
      onMouseDown={stop}
      onClick={stop}
      onKeyDown={(event) => {
        if (event.key === "Enter") {
          event.preventDefault();
          finish(true);
        } else if (event.key === "Escape") {
          event.preventDefault();
          finish(false);
        }
      }}
      onBlur={() => finish(true)}
    />
  );
}

function CanvasEdgeViewBase(props: EdgeProps<FlowEdge>) {
  const { id, sourceX, sourceY, targetX, targetY, sourcePosition, targetPosition, markerStart, markerEnd, style, selected, data } = props;
  const actions = useCanvasActions();
  const { editingEdgeId } = useCanvasView();
  const record = data?.canvasEdge;
  const editing = editingEdgeId === id;
  const orthogonal = record ? resolvedRouting(record) === "orthogonal" : false;
  const [path, labelX, labelY] = orthogonal
    ? getSmoothStepPath({ sourceX, sourceY, targetX, targetY, sourcePosition, targetPosition, borderRadius: 0 })
    : getBezierPath({ sourceX, sourceY, targetX, targetY, sourcePosition, targetPosition });
  const color = record ? canvasColorValue(record.color) : null;
  const label = record?.label;
  const hasLabel = typeof label === "string" && label.length > 0;
  const toolbar = edgeToolbarPoint(labelX, labelY, hasLabel || editing);
  const update = (next: CanvasEdge) => record && actions.updateEdge(id, next);

  const strokeStyle = selected
    ? {
        ...style,
        stroke: color ?? "color-mix(in srgb, var(--accent) 82%, var(--foreground))",
        strokeWidth: 3,
        filter: `drop-shadow(0 0 5px ${color ?? "var(--accent)"})`,
      }
    : { ...style, ...(color ? { stroke: color } : {}) };

  return (
    <>
      {selected && (
        <path
          className="json-canvas-edge-halo"
          d={path}
          fill="none"
          style={{
            stroke: color ? `color-mix(in srgb, ${color} 24%, transparent)` : "color-mix(in srgb, var(--accent) 18%, transparent)",
            strokeWidth: 11,
            filter: "blur(3.5px)",
            pointerEvents: "none",
          }}
        />
      )}
      <BaseEdge id={id} path={path} markerStart={markerStart} markerEnd={markerEnd} style={strokeStyle} interactionWidth={36} />
      <EdgeLabelRenderer>
        {selected && (
          <div
            className="json-canvas-floating-toolbar json-canvas-edge-toolbar nodrag nopan"
            style={{ transform: `translate(-50%, -50%) translate(${toolbar.x}px, ${toolbar.y}px)` }}
          >
            <CanvasToolbarButton icon={Trash2} label="Delete connection" tooltipSide="top" onClick={() => record && actions.deleteEdge(id)} />
            <CanvasColorMenu
              tooltipSide="top"
              value={record && typeof record.color === "string" && canvasColorValue(record.color) ? record.color : null}
              onChange={(next) => record && update(withColor(record, next))}
            />
            <EdgeRoutingToggle tooltipSide="top" routing={record ? resolvedRouting(record) : undefined} onChange={(routing) => record && update({ ...record, routing })} />
            <ArrowEndsMenu
              tooltipSide="top"
              fromArrow={record ? resolvedFromEnd(record) === "arrow" : false}
              toArrow={record ? resolvedToEnd(record) === "arrow" : true}
              onToggle={(end, arrow) => record && update(withArrow(record, end, arrow))}
            />
            <CanvasToolbarButton
              label="Edit label"
              icon={Pencil}
              tooltipSide="top"
              onClick={() => {
                if (!record) return;
                actions.selectEdge(id);
                actions.beginEditEdge(id);
              }}
            />
          </div>
        )}
        {(hasLabel || editing) && (
          <div className="json-canvas-edge-label-anchor" style={{ transform: `translate(-50%, -50%) translate(${labelX}px, ${editing ? labelY + 16 : labelY}px)` }}>
            {editing && record ? (
              <EdgeLabelInput
                value={label ?? ""}
                onCommit={(text) => {
                  update(committedEdgeLabel(record, text));
                  actions.endEditEdge(id);
                }}
                onCancel={() => actions.endEditEdge(id)}
              />
            ) : (
              <button
                type="button"
                className={`json-canvas-edge-label nodrag nopan${selected ? " is-selected" : ""}`}
                onPointerDown={stop}
                onClick={(event) => {
                  event.stopPropagation();
                  actions.selectEdge(id);
                  if (event.detail >= 2 && record) actions.beginEditEdge(id);
                }}
              >
                {label}
              </button>
            )}
          </div>
        )}
      </EdgeLabelRenderer>
    </>
  );
}

export const CanvasEdgeView = memo(CanvasEdgeViewBase);
export const canvasEdgeTypes = { jsonCanvas: CanvasEdgeView };
