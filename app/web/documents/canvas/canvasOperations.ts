// The canvas editor's operations as pure functions over the drawn cards and connections. Each
// takes the flow nodes and edges and answers the new ones (or null when there is nothing to do);
// the editor commits the answer.

import {
  canvasColorValue,
  canvasNodeLabel,
  canvasToFlow,
  createCanvasNode,
  resolvedFromEnd,
  resolvedRouting,
  resolvedToEnd,
  type CanvasEdge,
  type CanvasFlowEdge,
  type CanvasFlowNode,
  type CanvasNode,
  type CanvasNodeType,
  type CanvasRouting,
  type CanvasTextAlign,
} from "../canvasModel";
import { splitCollectionPath } from "../../shell/pathHelpers";

export type FlowNode = CanvasFlowNode & { selected?: boolean; dragging?: boolean };
export type FlowEdge = CanvasFlowEdge & { selected?: boolean };
export interface FlowState {
  nodes: FlowNode[];
  edges: FlowEdge[];
}
export interface Point {
  x: number;
  y: number;
}

export const DUPLICATE_OFFSET = 36;
export const TIDY_COLUMN_STEP = 340;
export const TIDY_ROW_STEP = 240;

const base36Now = (now: number) => now.toString(36);

/** The flow record of one card (selected when asked). */
export function flowNodeOf(node: CanvasNode, selected = false): FlowNode {
  const [flow] = canvasToFlow({ nodes: [node], edges: [] }).nodes;
  return selected ? { ...flow!, selected } : flow!;
}

/** The flow record of one connection (selected when asked). */
export function flowEdgeOf(edge: CanvasEdge, selected = false): FlowEdge {
  const [flow] = canvasToFlow({ nodes: [], edges: [edge] }).edges;
  return selected ? { ...flow!, selected } : flow!;
}

function drawnSize(flow: FlowNode): { width: number; height: number } {
  const stored = flow.data.canvasNode;
  const width = typeof flow.width === "number" && flow.width > 0 ? flow.width : stored.width;
  const height = typeof flow.height === "number" && flow.height > 0 ? flow.height : stored.height;
  return { width, height };
}

/** The card record as drawn: the stored record at the flow position and size. */
export function currentCard(flow: FlowNode): CanvasNode {
  return { ...flow.data.canvasNode, x: flow.position.x, y: flow.position.y, ...drawnSize(flow) };
}

function boundsOf(cards: CanvasNode[]): { x: number; y: number; width: number; height: number } | null {
  if (cards.length === 0) return null;
  const left = Math.min(...cards.map((card) => card.x));
  const top = Math.min(...cards.map((card) => card.y));
  const right = Math.max(...cards.map((card) => card.x + card.width));
  const bottom = Math.max(...cards.map((card) => card.y + card.height));
  return { x: left, y: top, width: right - left, height: bottom - top };
}

export function cardsBounds(nodes: FlowNode[]) {
  return boundsOf(nodes.map(currentCard));
}

// ---------------------------------------------------------------------------------------------
// One card or connection

/** Replaces a card's record (and its label); its position and size stay as drawn. */
export function updateCard(state: FlowState, id: string, card: CanvasNode): FlowState {
  return {
    ...state,
    nodes: state.nodes.map((node) => (node.id === id ? { ...node, data: { ...node.data, canvasNode: card, label: canvasNodeLabel(card) } } : node)),
  };
}

/** Replaces a connection's record and with it its label, arrowheads and stroke. */
export function updateEdge(state: FlowState, id: string, edge: CanvasEdge): FlowState {
  return {
    ...state,
    edges: state.edges.map((flow) => (flow.id === id ? { ...flowEdgeOf({ ...edge, id }, flow.selected), source: flow.source, target: flow.target } : flow)),
  };
}

export function deleteEdge(state: FlowState, id: string): FlowState {
  return { ...state, edges: state.edges.filter((edge) => edge.id !== id) };
}

export function deleteCards(state: FlowState, ids: ReadonlySet<string>): FlowState {
  return {
    nodes: state.nodes.filter((node) => !ids.has(node.id)),
    edges: state.edges.filter((edge) => !ids.has(edge.source) && !ids.has(edge.target)),
  };
}

export const deleteCard = (state: FlowState, id: string) => deleteCards(state, new Set([id]));

function copyOf(flow: FlowNode, now: number): FlowNode {
  const card = currentCard(flow);
  const copy: CanvasNode = {
    ...card,
    id: `${card.id}-copy-${base36Now(now)}`,
    x: Math.round(card.x + DUPLICATE_OFFSET),
    y: Math.round(card.y + DUPLICATE_OFFSET),
  };
  return flowNodeOf(copy, true);
}

export function duplicateCard(state: FlowState, id: string, now = Date.now()): FlowState | null {
  const node = state.nodes.find((candidate) => candidate.id === id);
  if (!node) return null;
  return { ...state, nodes: [...state.nodes.map((other) => ({ ...other, selected: false })), copyOf(node, now)] };
}

export function setCardFields(state: FlowState, id: string, fields: Partial<CanvasNode>, remove: string[] = []): FlowState | null {
  const node = state.nodes.find((candidate) => candidate.id === id);
  if (!node) return null;
  const card: CanvasNode = { ...node.data.canvasNode, ...fields };
  for (const key of remove) delete card[key];
  return updateCard(state, id, card);
}

export function setTextAlign(state: FlowState, id: string, align: CanvasTextAlign): FlowState | null {
  const node = state.nodes.find((candidate) => candidate.id === id);
  if (!node || node.type !== "text") return null;
  return align === "left" ? setCardFields(state, id, {}, ["textAlign"]) : setCardFields(state, id, { textAlign: align });
}

export function setCardColor(state: FlowState, id: string, color: string | null): FlowState | null {
  return color === null ? setCardFields(state, id, {}, ["color"]) : setCardFields(state, id, { color });
}

/** Removes groups and their connections; the cards inside stay where they are. */
export function ungroupCards(state: FlowState, ids: string[]): FlowState | null {
  const groups = new Set(state.nodes.filter((node) => ids.includes(node.id) && node.type === "group").map((node) => node.id));
  return groups.size === 0 ? null : deleteCards(state, groups);
}

/** The text the file field of a file card stands for: its file and subpath. */
export function parseFileField(value: string): { file: string; subpath: string | null } {
  const hash = value.indexOf("#");
  const pathPart = hash >= 0 ? value.slice(0, hash) : value;
  const file = splitCollectionPath(pathPart).relPath.replace(/^\/+/, "");
  return { file, subpath: hash >= 0 ? value.slice(hash) : null };
}

/** The file card's field: its path without a collection prefix, then its subpath. */
export function fileFieldText(card: CanvasNode): string {
  return `${splitCollectionPath(card.file ?? "").relPath}${card.subpath ?? ""}`;
}

/** Card label for search and the file-name prompt. */
export function canvasCardLabel(card: CanvasNode): string {
  switch (card.type) {
    case "text": {
      const line = (card.text ?? "").split(/\r?\n/).find((candidate) => candidate.trim().length > 0);
      return line ?? "Text";
    }
    case "file":
      return fileFieldText(card);
    case "link":
      return card.url ?? "";
    default:
      return typeof card.label === "string" ? card.label : "Group";
  }
}

// ---------------------------------------------------------------------------------------------
// Adding

export function addCardAt(state: FlowState, type: CanvasNodeType, point: Point, value?: string): FlowState {
  const fields: Partial<CanvasNode> = {};
  if (value !== undefined) {
    if (type === "text") fields.text = value;
    else if (type === "link") fields.url = value;
    else if (type === "file") fields.file = value;
    else fields.label = value;
  }
  const card = createCanvasNode(type, point, fields);
  return { ...state, nodes: [...state.nodes, flowNodeOf(card)] };
}

const WEB_ADDRESS = /^https?:\/\//i;

/** The card that dropped or pasted text becomes. */
export function cardForText(text: string, trim: boolean): { type: "link" | "text"; value: string } {
  const trimmed = text.trim();
  if (WEB_ADDRESS.test(trimmed)) return { type: "link", value: trimmed };
  return { type: "text", value: trim ? trimmed : text };
}

/** A drop's card: a web address from a URI list first, then the plain text. */
export function cardForDrop(uriList: string, plainText: string): { type: "link" | "text"; value: string } | null {
  const firstUri = uriList
    .split(/\r?\n/)
    .map((line) => line.trim())
    .find((line) => line.length > 0 && !line.startsWith("#"));
  if (firstUri && WEB_ADDRESS.test(firstUri)) return { type: "link", value: firstUri };
  if (plainText.length === 0) return null;
  return cardForText(plainText, false);
}

// ---------------------------------------------------------------------------------------------
// The selection

const selectedNodes = (state: FlowState) => state.nodes.filter((node) => node.selected);
const selectedEdges = (state: FlowState) => state.edges.filter((edge) => edge.selected);

export function duplicateSelection(state: FlowState, now = Date.now()): FlowState | null {
  const chosen = selectedNodes(state);
  if (chosen.length === 0) return null;
  return {
    edges: state.edges.map((edge) => ({ ...edge, selected: false })),
    nodes: [...state.nodes.map((node) => ({ ...node, selected: false })), ...chosen.map((node) => copyOf(node, now))],
  };
}

export function groupSelection(state: FlowState, viewCentre: Point): FlowState {
  const bounds = cardsBounds(selectedNodes(state));
  if (!bounds) return addCardAt(state, "group", viewCentre);
  const group = createCanvasNode("group", { x: bounds.x - 28, y: bounds.y - 48 }, { width: bounds.width + 56, height: bounds.height + 76, label: "Group" });
  return { ...state, nodes: [flowNodeOf(group), ...state.nodes] };
}

export function ungroupSelection(state: FlowState): FlowState | null {
  return ungroupCards(
    state,
    selectedNodes(state).map((node) => node.id),
  );
}

export function alignSelection(state: FlowState, side: "left" | "top"): FlowState | null {
  const chosen = selectedNodes(state);
  if (chosen.length < 2) return null;
  const key = side === "left" ? "x" : "y";
  const target = Math.min(...chosen.map((node) => node.position[key]));
  return {
    ...state,
    nodes: state.nodes.map((node) => (node.selected ? { ...node, position: { ...node.position, [key]: target } } : node)),
  };
}

export function deleteSelection(state: FlowState): FlowState | null {
  const cards = new Set(selectedNodes(state).map((node) => node.id));
  const edges = new Set(selectedEdges(state).map((edge) => edge.id));
  if (cards.size === 0 && edges.size === 0) return null;
  const remaining = deleteCards(state, cards);
  return { ...remaining, edges: remaining.edges.filter((edge) => !edges.has(edge.id)) };
}

function mapSelectedEdges(state: FlowState, change: (edge: CanvasEdge) => CanvasEdge): FlowState | null {
  if (selectedEdges(state).length === 0) return null;
  return {
    ...state,
    edges: state.edges.map((flow) => {
      if (!flow.selected) return flow;
      const stored = flow.data?.canvasEdge ?? { id: flow.id, fromNode: flow.source, toNode: flow.target };
      return { ...flowEdgeOf({ ...change(stored), id: flow.id }, true), source: flow.source, target: flow.target };
    }),
  };
}

/** The record with the colour set, or without one for null (the default). */
export const withColor = <T extends { color?: unknown }>(record: T, color: string | null): T => {
  const out = { ...record };
  if (color === null) delete out.color;
  else out.color = color;
  return out;
};

export function setSelectionColor(state: FlowState, color: string | null): FlowState | null {
  if (!state.nodes.some((node) => node.selected) && !state.edges.some((edge) => edge.selected)) return null;
  const nodes = state.nodes.map((node) => {
    if (!node.selected) return node;
    const card = withColor(node.data.canvasNode, color);
    return { ...node, data: { ...node.data, canvasNode: card, label: canvasNodeLabel(card) } };
  });
  return { nodes, edges: mapSelectedEdges({ nodes, edges: state.edges }, (edge) => withColor(edge, color))?.edges ?? state.edges };
}

export function setSelectionRouting(state: FlowState, routing: CanvasRouting): FlowState | null {
  return mapSelectedEdges(state, (edge) => ({ ...edge, routing }));
}

/** The connection with an arrowhead at one end or not: no `fromEnd` means none at the start. */
export function withArrow(edge: CanvasEdge, end: "start" | "end", arrow: boolean): CanvasEdge {
  const out = { ...edge };
  if (end === "start") {
    if (arrow) out.fromEnd = "arrow";
    else delete out.fromEnd;
  } else {
    out.toEnd = arrow ? "arrow" : "none";
  }
  return out;
}

export function setSelectionArrow(state: FlowState, end: "start" | "end", arrow: boolean): FlowState | null {
  return mapSelectedEdges(state, (edge) => withArrow(edge, end, arrow));
}

/** Lays the selected cards (or all when none are selected) out in a grid, ordered by y then x. */
export function tidyCards(state: FlowState): FlowState | null {
  const chosen = selectedNodes(state).length > 0 ? selectedNodes(state) : state.nodes;
  if (chosen.length < 2) return null;
  const ordered = [...chosen].sort((a, b) => a.position.y - b.position.y || a.position.x - b.position.x);
  const columns = Math.max(1, Math.ceil(Math.sqrt(ordered.length)));
  const left = Math.min(...ordered.map((node) => node.position.x));
  const top = Math.min(...ordered.map((node) => node.position.y));
  const places = new Map(
    ordered.map((node, index) => [
      node.id,
      { x: Math.round(left + (index % columns) * TIDY_COLUMN_STEP), y: Math.round(top + Math.floor(index / columns) * TIDY_ROW_STEP) },
    ]),
  );
  return { ...state, nodes: state.nodes.map((node) => (places.has(node.id) ? { ...node, position: places.get(node.id)! } : node)) };
}

export interface SelectionSummary {
  cards: number;
  edges: number;
  groups: number;
  /** The common colour of the selected items; undefined when they differ, null for no colour. */
  color: string | null | undefined;
  routing: CanvasRouting | undefined;
  fromArrow: boolean;
  toArrow: boolean;
}

function common<T>(values: T[], fallback: T | undefined): T | undefined {
  if (values.length === 0) return fallback;
  return values.every((value) => value === values[0]) ? values[0] : undefined;
}

export function summarizeSelection(state: FlowState): SelectionSummary {
  const cards = selectedNodes(state);
  const edges = selectedEdges(state).map((flow) => flow.data?.canvasEdge ?? { id: flow.id, fromNode: flow.source, toNode: flow.target });
  const colorKey = (color: unknown) => (typeof color === "string" && canvasColorValue(color) ? color : null);
  return {
    cards: cards.length,
    edges: edges.length,
    groups: cards.filter((node) => node.type === "group").length,
    color: common([...cards.map((node) => colorKey(node.data.canvasNode.color)), ...edges.map((edge) => colorKey(edge.color))], null),
    routing: common(edges.map(resolvedRouting), "bezier"),
    fromArrow: common(edges.map((edge) => resolvedFromEnd(edge) === "arrow"), false) ?? false,
    toArrow: common(edges.map((edge) => resolvedToEnd(edge) === "arrow"), true) ?? false,
  };
}

// ---------------------------------------------------------------------------------------------
// Search and export

export function searchCards(nodes: FlowNode[], query: string): FlowNode[] {
  const needle = query.trim().toLowerCase();
  if (!needle) return nodes;
  return nodes.filter((node) => canvasCardLabel(node.data.canvasNode).toLowerCase().includes(needle));
}

/** "{name}-{mode}.png", the name being the canvas file's name without ".canvas". */
export function exportFileName(filePath: string, mode: "viewport" | "full"): string {
  const fileName = filePath.split(/[\\/]/).pop() ?? "";
  const name = fileName.replace(/\.canvas$/i, "");
  return `${name || "canvas"}-${mode}.png`;
}

/** Cards lying entirely inside a group's rectangle (not the group itself). */
export function cardsInside(nodes: FlowNode[], group: FlowNode): FlowNode[] {
  const box = currentCard(group);
  return nodes.filter((node) => {
    if (node.id === group.id) return false;
    const card = currentCard(node);
    return card.x >= box.x && card.y >= box.y && card.x + card.width <= box.x + box.width && card.y + card.height <= box.y + box.height;
  });
}

/**
 * Whether a group may take a new rectangle while its content (the box of the cards inside when
 * the resize began) stays at least 12 px inside on every side.
 */
export function groupResizeAllowed(
  content: { x: number; y: number; width: number; height: number } | null,
  next: { x: number; y: number; width: number; height: number },
): boolean {
  if (!content) return true;
  const margin = 12;
  return (
    next.x <= content.x - margin &&
    next.y <= content.y - margin &&
    next.x + next.width >= content.x + content.width + margin &&
    next.y + next.height >= content.y + content.height + margin
  );
}

export { boundsOf as canvasBounds };

// ---------------------------------------------------------------------------------------------
// Handles

const HANDLE_SIZE = 10;
type HandleRecord = { id: string; type: "source"; position: "top" | "right" | "bottom" | "left"; x: number; y: number; width: number; height: number };

/** The four side handles of a card of this size, where the frame draws them. */
export function cardHandles(width: number, height: number): HandleRecord[] {
  const half = HANDLE_SIZE / 2;
  const at = (position: HandleRecord["position"], x: number, y: number): HandleRecord => ({
    id: position,
    type: "source",
    position,
    x: x - half,
    y: y - half,
    width: HANDLE_SIZE,
    height: HANDLE_SIZE,
  });
  return [at("top", width / 2, 0), at("right", width, height / 2), at("bottom", width / 2, height), at("left", 0, height / 2)];
}

/**
 * The nodes with their handles placed from their sizes. A board whose cards carry their handles
 * is drawn without measuring every card first, so only the cards in view are drawn at all.
 */
export function withCardHandles<T extends FlowNode>(nodes: T[]): T[] {
  let changed = false;
  const out = nodes.map((node) => {
    const { width, height } = drawnSize(node);
    const handles = (node as { handles?: HandleRecord[] }).handles;
    const right = handles?.[1];
    if (right && right.x === width - HANDLE_SIZE / 2 && right.y === height / 2 - HANDLE_SIZE / 2) return node;
    changed = true;
    return { ...node, handles: cardHandles(width, height) };
  });
  return changed ? out : nodes;
}
