// JSON Canvas documents (".canvas"): a forgiving reader, an exact writer, and the conversion to and
// from the node and edge records the canvas editor draws.
//
// Reading keeps every key a file has, in its place. Entries the model does not understand (nodes
// of other types, edges without both ends, values that are no objects) are not drawn, but they are
// kept aside and written back unchanged at their places, so another program's data survives an
// edit. A file written by the writer and read again comes back byte for byte.
//
// An edit changes only what it touches: keys keep their places (also keys that look like
// integers), untouched values keep their exact text (see sourceJson), a value the model had to
// repair for drawing (a position written as a string, an unknown arrow end) is written back as it
// was until the user changes it, and a leading byte-order mark and CRLF line ends are kept.

import { JSON_SOURCE, parseSourceJson, stringifySourceJson, type JsonSource, type JsonWriteMemo } from "./canvas/sourceJson";

export type CanvasNodeType = "text" | "file" | "link" | "group";
export type CanvasSide = "top" | "right" | "bottom" | "left";
export type CanvasEnd = "none" | "arrow";
export type CanvasRouting = "bezier" | "orthogonal";
export type CanvasTextAlign = "left" | "center" | "right";
export type CanvasBackgroundStyle = "cover" | "ratio" | "repeat";

export interface CanvasNode {
  id: string;
  type: CanvasNodeType;
  x: number;
  y: number;
  width: number;
  height: number;
  color?: unknown;
  text?: string;
  textAlign?: CanvasTextAlign;
  file?: string;
  subpath?: string;
  url?: string;
  label?: string;
  background?: string;
  backgroundStyle?: CanvasBackgroundStyle;
  [key: string]: unknown;
}

export interface CanvasEdge {
  id: string;
  fromNode: string;
  toNode: string;
  fromSide?: CanvasSide;
  toSide?: CanvasSide;
  fromEnd?: CanvasEnd;
  toEnd?: CanvasEnd;
  label?: string;
  routing?: CanvasRouting;
  color?: unknown;
  [key: string]: unknown;
}

/** Entries of the stored lists that the model does not draw, with their places in those lists. */
export interface KeptCanvasEntries {
  nodes: Array<{ index: number; value: unknown }>;
  edges: Array<{ index: number; value: unknown }>;
}

export const KEPT_ENTRIES: unique symbol = Symbol("orvex.canvas.keptEntries");
/** Stored values that reading replaced, by key: written back while the value is still the replacement. */
export const REPAIRED_FIELDS: unique symbol = Symbol("orvex.canvas.repairedFields");
/** How the file was encoded: a byte-order mark, CRLF line ends. */
export const TEXT_STYLE: unique symbol = Symbol("orvex.canvas.textStyle");

type RepairedFields = Record<string, { stored: unknown; repaired: unknown }>;

export interface CanvasDocument {
  nodes: CanvasNode[];
  edges: CanvasEdge[];
  [KEPT_ENTRIES]?: KeptCanvasEntries;
  [REPAIRED_FIELDS]?: RepairedFields;
  [TEXT_STYLE]?: { bom: boolean; crlf: boolean };
  [key: string]: unknown;
}

export interface CanvasParseResult {
  document: CanvasDocument;
  error: string | null;
}

export const CARD_WIDTH = 280;
export const CARD_HEIGHT = 180;
export const GROUP_WIDTH = 520;
export const GROUP_HEIGHT = 360;

export const NOT_AN_OBJECT_ERROR = "Canvas file must contain a JSON object.";

const NODE_TYPES: readonly CanvasNodeType[] = ["text", "file", "link", "group"];
const SIDES: readonly CanvasSide[] = ["top", "right", "bottom", "left"];
const ENDS: readonly CanvasEnd[] = ["none", "arrow"];
const ROUTINGS: readonly CanvasRouting[] = ["bezier", "orthogonal"];
const TEXT_ALIGNS: readonly CanvasTextAlign[] = ["left", "center", "right"];
const BACKGROUND_STYLES: readonly CanvasBackgroundStyle[] = ["cover", "ratio", "repeat"];

export const CANVAS_COLOR_PRESETS: Readonly<Record<string, string>> = Object.freeze({
  "1": "var(--canvas-color-red, #e03131)",
  "2": "var(--canvas-color-orange, #f08c00)",
  "3": "var(--canvas-color-yellow, #f2c94c)",
  "4": "var(--canvas-color-green, #2f9e44)",
  "5": "var(--canvas-color-cyan, #1098ad)",
  "6": "var(--canvas-color-purple, #7950f2)",
});

type Record_ = Record<string, unknown>;

const isObject = (value: unknown): value is Record_ => typeof value === "object" && value !== null && !Array.isArray(value);
const isFiniteNumber = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);
const oneOf = <T extends string>(values: readonly T[], value: unknown): value is T =>
  typeof value === "string" && (values as readonly string[]).includes(value);

/** "{prefix}-{time in base 36}-{up to 8 random base-36 characters}". */
export function newCanvasId(prefix: string): string {
  return `${prefix}-${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 10)}`;
}

const REMOVE = Symbol("remove");
type FieldRule = (value: unknown, entry: Record_) => unknown;

const defineField = (target: object, key: PropertyKey, value: unknown) =>
  Object.defineProperty(target, key, { value, enumerable: true, writable: true, configurable: true });

/**
 * Copies the entry and sets each normalised field: a field the entry had keeps its position,
 * a missing one is appended in the order of `rules`, and REMOVE drops it. A stored value that is
 * replaced or dropped is remembered (except in `rewritten` fields), so that writing can put it back.
 */
function normalizeFields<T>(entry: Record_, rules: Array<[string, FieldRule]>, rewritten: readonly string[] = []): T {
  const out: Record_ = { ...entry };
  let repaired: RepairedFields | null = null;
  for (const [key, rule] of rules) {
    const stored = entry[key];
    const value = rule(stored, entry);
    if (value === REMOVE) delete out[key];
    else defineField(out, key, value);
    const had = Object.prototype.hasOwnProperty.call(entry, key);
    if (had && !Object.is(stored, value) && !rewritten.includes(key)) {
      (repaired ??= {})[key] = { stored, repaired: value === REMOVE ? undefined : value };
    }
  }
  if (repaired) {
    defineField(out, REPAIRED_FIELDS, repaired);
    // The stored order, so that a value put back returns to its place.
    const source = (entry as { [JSON_SOURCE]?: JsonSource })[JSON_SOURCE];
    if (!source?.order) defineField(out, JSON_SOURCE, { ...source, order: Object.keys(entry) } satisfies JsonSource);
  }
  return out as T;
}

// Records are never changed once made (every edit copies), so what is derived from one record
// for writing can be kept by the record's identity.
const storedViews = new WeakMap<object, object>();

/** The entry with every repaired value that is still the repair replaced by the stored one. */
function withStoredValues<T extends object>(entry: T): T {
  const repaired = (entry as { [REPAIRED_FIELDS]?: RepairedFields })[REPAIRED_FIELDS];
  if (!repaired) return entry;
  const known = storedViews.get(entry);
  if (known) return known as T;
  const out = { ...entry } as Record_;
  for (const [key, { stored, repaired: value }] of Object.entries(repaired)) {
    if (Object.is(out[key], value)) out[key] = stored;
  }
  storedViews.set(entry, out);
  return out as T;
}

const keepString: FieldRule = (value) => (typeof value === "string" ? value : REMOVE);
const stringOrEmpty: FieldRule = (value) => (typeof value === "string" ? value : "");
const keepOneOf =
  (values: readonly string[]): FieldRule =>
  (value) =>
    oneOf(values, value) ? value : REMOVE;

const TYPE_FIELDS: Record<CanvasNodeType, Array<[string, FieldRule]>> = {
  text: [
    ["text", stringOrEmpty],
    ["textAlign", keepOneOf(TEXT_ALIGNS)],
  ],
  file: [
    ["file", stringOrEmpty],
    ["subpath", keepString],
  ],
  link: [["url", stringOrEmpty]],
  group: [
    ["label", keepString],
    ["background", keepString],
    ["backgroundStyle", keepOneOf(BACKGROUND_STYLES)],
  ],
};

const defaultSize = (type: CanvasNodeType) =>
  type === "group" ? { width: GROUP_WIDTH, height: GROUP_HEIGHT } : { width: CARD_WIDTH, height: CARD_HEIGHT };

/** The node as the editor uses it, or null for an entry the model does not understand. */
export function normalizeCanvasNode(entry: unknown): CanvasNode | null {
  if (!isObject(entry) || !oneOf(NODE_TYPES, entry.type)) return null;
  const type = entry.type;
  const size = defaultSize(type);
  return normalizeFields<CanvasNode>(entry, [
    ["id", (value) => (typeof value === "string" && value.length > 0 ? value : newCanvasId(type))],
    ["type", () => type],
    ["x", (value) => (isFiniteNumber(value) ? value : 0)],
    ["y", (value) => (isFiniteNumber(value) ? value : 0)],
    ["width", (value) => (isFiniteNumber(value) ? value : size.width)],
    ["height", (value) => (isFiniteNumber(value) ? value : size.height)],
    ...TYPE_FIELDS[type],
  ], ["id"]);
}

/** The edge as the editor uses it, or null for an entry without both node ids. */
export function normalizeCanvasEdge(entry: unknown): CanvasEdge | null {
  if (!isObject(entry) || typeof entry.fromNode !== "string" || typeof entry.toNode !== "string") return null;
  return normalizeFields<CanvasEdge>(entry, [
    ["id", (value) => (typeof value === "string" && value.length > 0 ? value : newCanvasId("edge"))],
    ["fromNode", (value) => value],
    ["fromSide", keepOneOf(SIDES)],
    ["fromEnd", keepOneOf(ENDS)],
    ["toNode", (value) => value],
    ["toSide", keepOneOf(SIDES)],
    ["toEnd", keepOneOf(ENDS)],
    ["label", keepString],
    ["routing", keepOneOf(ROUTINGS)],
  ], ["id"]);
}

function normalizeList<T>(
  value: unknown,
  normalize: (entry: unknown) => T | null,
  kept: Array<{ index: number; value: unknown }>,
): T[] {
  if (!Array.isArray(value)) return [];
  const out: T[] = [];
  value.forEach((entry, index) => {
    const normalized = normalize(entry);
    if (normalized) out.push(normalized);
    else kept.push({ index, value: entry });
  });
  return out;
}

/** A repeated id (the board draws each id once) becomes a new one; the first entry keeps it. */
function withUniqueIds<T extends { id: string }>(entries: T[], prefix: (entry: T) => string): T[] {
  const seen = new Set<string>();
  return entries.map((entry) => {
    if (!seen.has(entry.id)) {
      seen.add(entry.id);
      return entry;
    }
    let id = newCanvasId(prefix(entry));
    while (seen.has(id)) id = newCanvasId(prefix(entry));
    seen.add(id);
    return { ...entry, id };
  });
}

export function emptyCanvasDocument(): CanvasDocument {
  return { nodes: [], edges: [] };
}

export function keptCanvasEntries(document: CanvasDocument): KeptCanvasEntries {
  return document[KEPT_ENTRIES] ?? { nodes: [], edges: [] };
}

export function parseCanvasDocument(text: string): CanvasParseResult {
  const trimmed = text.trim();
  if (trimmed.length === 0) return { document: emptyCanvasDocument(), error: null };
  const parsed = parseSourceJson(trimmed);
  if (!parsed.ok) return { document: emptyCanvasDocument(), error: `Invalid JSON Canvas: ${parsed.error || "Invalid JSON."}` };
  const value = parsed.value;
  if (!isObject(value)) return { document: emptyCanvasDocument(), error: NOT_AN_OBJECT_ERROR };

  const kept: KeptCanvasEntries = { nodes: [], edges: [] };
  const document = { ...value } as CanvasDocument;
  document.nodes = withUniqueIds(normalizeList(value.nodes, normalizeCanvasNode, kept.nodes), (node) => node.type);
  document.edges = withUniqueIds(normalizeList(value.edges, normalizeCanvasEdge, kept.edges), () => "edge");
  if (kept.nodes.length > 0 || kept.edges.length > 0) defineField(document, KEPT_ENTRIES, kept);
  // A list that is no list is drawn empty and written back while it stays empty.
  const repaired: RepairedFields = {};
  for (const key of ["nodes", "edges"] as const) {
    if (key in value && !Array.isArray(value[key])) repaired[key] = { stored: value[key], repaired: [] };
  }
  if (Object.keys(repaired).length > 0) defineField(document, REPAIRED_FIELDS, repaired);
  const bom = text.charCodeAt(0) === 0xfeff;
  const lineFeed = text.indexOf("\n");
  const crlf = lineFeed > 0 && text.charCodeAt(lineFeed - 1) === 13;
  if (bom || crlf) defineField(document, TEXT_STYLE, { bom, crlf });
  return { document, error: null };
}

/** Puts the kept entries back at their places (or at the end when the list has become shorter). */
function withKept(list: unknown[], kept: Array<{ index: number; value: unknown }>): unknown[] {
  const out = [...list];
  for (const { index, value } of [...kept].sort((a, b) => a.index - b.index)) {
    out.splice(Math.min(index, out.length), 0, value);
  }
  return out;
}

const writtenEntries: JsonWriteMemo = new WeakMap();

export function serializeCanvasDocument(document: CanvasDocument): string {
  const kept = keptCanvasEntries(document);
  const out: Record_ = { ...document };
  const repaired = document[REPAIRED_FIELDS] ?? {};
  for (const key of ["nodes", "edges"] as const) {
    const list = Array.isArray(document[key]) ? (document[key] as object[]).map(withStoredValues) : [];
    const keptHere = kept[key];
    out[key] = list.length === 0 && keptHere.length === 0 && repaired[key] ? repaired[key].stored : withKept(list, keptHere);
  }
  // A drag writes the whole board on every step: unchanged cards reuse their written text.
  const text = `${stringifySourceJson(out, "  ", writtenEntries)}\n`;
  const style = document[TEXT_STYLE];
  if (!style) return text;
  return `${style.bom ? "\ufeff" : ""}${style.crlf ? text.replace(/\n/g, "\r\n") : text}`;
}

/**
 * Writes the document's cards and connections ahead of time, from the entry `start` on, until the
 * clock passes `deadline`, so that the first edit of a large board does not have to write all of
 * them. Answers the entry to go on from, or null once all are written.
 */
export function prepareCanvasWrite(document: CanvasDocument, start: number, deadline: number, now: () => number = () => performance.now()): number | null {
  const entries: object[] = [...document.nodes, ...document.edges];
  for (let index = start; index < entries.length; index += 1) {
    if (now() > deadline) return index;
    stringifySourceJson({ entries: [withStoredValues(entries[index]!)] }, "  ", writtenEntries);
  }
  return null;
}

// ---------------------------------------------------------------------------------------------
// Defaults and display values

export function resolvedFromEnd(edge: Pick<CanvasEdge, "fromEnd">): CanvasEnd {
  return oneOf(ENDS, edge.fromEnd) ? edge.fromEnd : "none";
}

export function resolvedToEnd(edge: Pick<CanvasEdge, "toEnd">): CanvasEnd {
  return oneOf(ENDS, edge.toEnd) ? edge.toEnd : "arrow";
}

export function resolvedRouting(edge: Pick<CanvasEdge, "routing">): CanvasRouting {
  return oneOf(ROUTINGS, edge.routing) ? edge.routing : "bezier";
}

export function resolvedTextAlign(node: Pick<CanvasNode, "textAlign">): CanvasTextAlign {
  return node.textAlign === "center" || node.textAlign === "right" ? node.textAlign : "left";
}

/** The CSS colour a stored colour draws with, or null for no colour. */
export function canvasColorValue(color: unknown): string | null {
  if (typeof color !== "string" || color.length === 0) return null;
  return CANVAS_COLOR_PRESETS[color] ?? color;
}

const PRIMARY_TEXT_KEY: Record<CanvasNodeType, "text" | "file" | "url" | "label"> = {
  text: "text",
  file: "file",
  link: "url",
  group: "label",
};

export function withPrimaryText(node: CanvasNode, text: string): CanvasNode {
  return { ...node, [PRIMARY_TEXT_KEY[node.type]]: text };
}

export function canvasNodeLabel(node: CanvasNode): string {
  switch (node.type) {
    case "text": {
      const line = (node.text ?? "").split(/\r?\n/).find((candidate) => candidate.trim().length > 0);
      return line ? line.trim() : "Text";
    }
    case "file":
      return `${node.file ?? ""}${node.subpath ?? ""}`;
    case "link":
      return node.url ?? "";
    default:
      return node.label || "Group";
  }
}

// ---------------------------------------------------------------------------------------------
// New entries

export function createCanvasNode(type: CanvasNodeType, position: { x: number; y: number }, fields: Partial<CanvasNode> = {}): CanvasNode {
  const size = defaultSize(type);
  const node: CanvasNode = {
    id: newCanvasId(type),
    type,
    x: Math.round(position.x),
    y: Math.round(position.y),
    width: size.width,
    height: size.height,
    ...fields,
  } as CanvasNode;
  node.type = type;
  if (type === "text") node.text = typeof fields.text === "string" ? fields.text : "";
  else if (type === "file") node.file = typeof fields.file === "string" ? fields.file : "";
  else if (type === "link") node.url = typeof fields.url === "string" ? fields.url : "https://";
  else node.label = typeof fields.label === "string" ? fields.label : "Group";
  return node;
}

export function createCanvasEdge({
  fromNode,
  fromSide,
  toNode,
  toSide,
}: {
  fromNode: string;
  fromSide?: CanvasSide | null;
  toNode: string;
  toSide?: CanvasSide | null;
}): CanvasEdge {
  // Built in the written key order: id, fromNode, fromSide, toNode, toSide, toEnd.
  const ordered = { id: newCanvasId("edge"), fromNode } as CanvasEdge;
  if (oneOf(SIDES, fromSide)) ordered.fromSide = fromSide;
  ordered.toNode = toNode;
  if (oneOf(SIDES, toSide)) ordered.toSide = toSide;
  ordered.toEnd = "arrow";
  return ordered;
}

// ---------------------------------------------------------------------------------------------
// Flow records (what the editor draws)

export const ARROW_CLOSED_MARKER = "arrowclosed";

export interface CanvasFlowNode {
  id: string;
  type: CanvasNodeType;
  position: { x: number; y: number };
  width: number;
  height: number;
  style: { width: number; height: number };
  data: { canvasNode: CanvasNode; label: string };
  [key: string]: unknown;
}

export interface CanvasFlowEdge {
  id: string;
  source: string;
  target: string;
  sourceHandle?: string | null;
  targetHandle?: string | null;
  type: "jsonCanvas";
  label?: string;
  markerStart?: { type: typeof ARROW_CLOSED_MARKER };
  markerEnd?: { type: typeof ARROW_CLOSED_MARKER };
  style?: { stroke: string };
  data?: { canvasEdge?: CanvasEdge; label?: string };
  [key: string]: unknown;
}

export function canvasToFlow(document: CanvasDocument): { nodes: CanvasFlowNode[]; edges: CanvasFlowEdge[] } {
  const nodes = document.nodes.map((node) => ({
    id: node.id,
    type: node.type,
    position: { x: node.x, y: node.y },
    width: node.width,
    height: node.height,
    style: { width: node.width, height: node.height },
    data: { canvasNode: node, label: canvasNodeLabel(node) },
  }));
  const edges = document.edges.map((edge) => {
    const stroke = canvasColorValue(edge.color);
    const flow: CanvasFlowEdge = {
      id: edge.id,
      source: edge.fromNode,
      target: edge.toNode,
      sourceHandle: edge.fromSide,
      targetHandle: edge.toSide,
      type: "jsonCanvas",
      label: edge.label,
      markerStart: resolvedFromEnd(edge) === "arrow" ? { type: ARROW_CLOSED_MARKER } : undefined,
      markerEnd: resolvedToEnd(edge) === "arrow" ? { type: ARROW_CLOSED_MARKER } : undefined,
      style: stroke ? { stroke } : undefined,
      data: { canvasEdge: edge, label: edge.label },
    };
    return flow;
  });
  return { nodes, edges };
}

const positiveFinite = (value: unknown): value is number => isFiniteNumber(value) && value > 0;

/** The record holds `value` under `key`, or lacks the key when `value` is absent. */
const sameOptional = (record: Record_, key: string, value: unknown) =>
  value === undefined ? !Object.prototype.hasOwnProperty.call(record, key) : Object.is(record[key], value);

export function flowToCanvas(
  document: CanvasDocument,
  flowNodes: Array<Pick<CanvasFlowNode, "position" | "data"> & { width?: number | null; height?: number | null }>,
  flowEdges: Array<Pick<CanvasFlowEdge, "id" | "source" | "target" | "sourceHandle" | "targetHandle" | "label" | "data">>,
): CanvasDocument {
  // A value that did not change keeps its stored text (an untouched card at 10.6 stays there).
  const placed = (next: number, stored: number) => (next === stored ? stored : Math.round(next));
  // A record that did not change is kept as it is (its written text is known).
  const nodes = flowNodes.map((flow) => {
    const stored = flow.data.canvasNode;
    const x = placed(flow.position.x, stored.x);
    const y = placed(flow.position.y, stored.y);
    const width = positiveFinite(flow.width) ? placed(flow.width, stored.width) : stored.width;
    const height = positiveFinite(flow.height) ? placed(flow.height, stored.height) : stored.height;
    if (x === stored.x && y === stored.y && width === stored.width && height === stored.height) return stored;
    return { ...stored, x, y, width, height };
  });
  const edges = flowEdges.map((flow) => {
    const stored = flow.data?.canvasEdge;
    const fromSide = oneOf(SIDES, flow.sourceHandle) ? flow.sourceHandle : undefined;
    const toSide = oneOf(SIDES, flow.targetHandle) ? flow.targetHandle : undefined;
    const label = typeof flow.label === "string" ? flow.label : stored?.label;
    if (
      stored &&
      stored.id === flow.id &&
      stored.fromNode === flow.source &&
      stored.toNode === flow.target &&
      sameOptional(stored, "fromSide", fromSide) &&
      sameOptional(stored, "toSide", toSide) &&
      sameOptional(stored, "label", label)
    ) {
      return stored;
    }
    const edge: CanvasEdge = { ...(stored ?? createCanvasEdge({ fromNode: flow.source, toNode: flow.target })), id: flow.id, fromNode: flow.source, toNode: flow.target };
    if (fromSide) edge.fromSide = fromSide;
    else delete edge.fromSide;
    if (toSide) edge.toSide = toSide;
    else delete edge.toSide;
    if (typeof flow.label === "string") edge.label = flow.label;
    return edge;
  });
  return { ...document, nodes, edges };
}

// ---------------------------------------------------------------------------------------------
// Subpaths of a note ("#Heading" or "#^block")

const normalizeHeading = (name: string) => name.trim().replace(/\s+/g, " ").toLowerCase();
const HEADING_START = /^(#{1,6})\s+/;
const ANY_HEADING = /^(#{1,6})\s/;

/**
 * A heading line's level and title: one to six "#", blanks, the title, then optional closing "#"
 * characters and blanks. Read in one pass (a single regular expression for the whole line backtracks
 * in cubic time over a long run of blanks).
 */
function headingOf(line: string): { level: number; title: string } | null {
  const start = HEADING_START.exec(line);
  if (!start) return null;
  const rest = line.slice(start[0].length);
  let end = rest.trimEnd().length;
  while (end > 0 && rest[end - 1] === "#") end -= 1;
  const title = rest.slice(0, end).trimEnd();
  // A line of hashes and blanks only is a heading when one blank is left over for its title.
  if (rest.length === 0 && start[0].length - start[1]!.length < 2) return null;
  // With nothing but closing characters the title is the first of them (or the last blank).
  return { level: start[1]!.length, title: title || rest.charAt(0) || start[0].slice(-1) };
}

export function sliceBySubpath(text: string, subpath: string | null | undefined): string {
  if (!subpath || !subpath.startsWith("#")) return text;
  const rest = subpath.slice(1).trim();
  if (rest.length === 0) return text;
  const lines = text.split(/\r?\n/);
  if (rest.startsWith("^")) return lines.find((line) => line.includes(rest)) ?? text;

  const name = normalizeHeading(rest);
  const start = lines.findIndex((line) => {
    const heading = headingOf(line);
    return heading !== null && normalizeHeading(heading.title) === name;
  });
  if (start < 0) return text;
  const level = headingOf(lines[start]!)!.level;
  let end = start + 1;
  while (end < lines.length) {
    const match = ANY_HEADING.exec(lines[end]!);
    if (match && match[1]!.length <= level) break;
    end += 1;
  }
  return lines.slice(start, end).join("\n");
}
