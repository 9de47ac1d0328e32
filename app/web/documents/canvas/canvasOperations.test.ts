import { describe, expect, it } from "vitest";
import { canvasToFlow, createCanvasEdge, createCanvasNode, type CanvasNode } from "../canvasModel";
import * as ops from "./canvasOperations";
import type { FlowState } from "./canvasOperations";

const card = (id: string, x: number, y: number, fields: Partial<CanvasNode> = {}): CanvasNode =>
  ({ ...createCanvasNode(fields.type ?? "text", { x, y }, fields), id }) as CanvasNode;

function board(selected: string[] = []): FlowState {
  const nodes = [card("a", 0, 0), card("b", 400, 100, { color: "1" }), card("c", 100, 300), card("g", -50, -50, { type: "group", width: 900, height: 700 })];
  const edges = [
    { ...createCanvasEdge({ fromNode: "a", toNode: "b" }), id: "ab" },
    { ...createCanvasEdge({ fromNode: "b", toNode: "c" }), id: "bc", color: "1" },
    { ...createCanvasEdge({ fromNode: "g", toNode: "c" }), id: "gc" },
  ];
  const flow = canvasToFlow({ nodes, edges }) as FlowState;
  return {
    nodes: flow.nodes.map((node) => ({ ...node, selected: selected.includes(node.id) })),
    edges: flow.edges.map((edge) => ({ ...edge, selected: selected.includes(edge.id) })),
  };
}

const ids = (state: FlowState | null) => ({ nodes: state?.nodes.map((n) => n.id), edges: state?.edges.map((e) => e.id) });
const positions = (state: FlowState | null) => Object.fromEntries(state!.nodes.map((n) => [n.id, [n.position.x, n.position.y]]));

describe("selection operations", () => {
  it("deletes the selected cards, the selected connections and every connection touching a removed card", () => {
    expect(ids(ops.deleteSelection(board(["a", "gc"])))).toEqual({ nodes: ["b", "c", "g"], edges: ["bc"] });
    expect(ops.deleteSelection(board())).toBeNull();
  });

  it("duplicates the selected cards 36 to the right and down, selects the copies and copies no connection", () => {
    const next = ops.duplicateSelection(board(["a", "b"]), 36 ** 3)!;
    expect(ids(next)).toEqual({ nodes: ["a", "b", "c", "g", "a-copy-1000", "b-copy-1000"], edges: ["ab", "bc", "gc"] });
    expect(next.nodes.slice(4).map((n) => [n.position, n.selected, n.data.canvasNode.color])).toEqual([
      [{ x: 36, y: 36 }, true, undefined],
      [{ x: 436, y: 136 }, true, "1"],
    ]);
    expect(next.nodes.slice(0, 4).some((n) => n.selected)).toBe(false);
    expect(ops.duplicateSelection(board(["ab"]))).toBeNull();
  });

  it("groups the selection around its box, first in the list, or adds a group at the view's centre", () => {
    const next = ops.groupSelection(board(["a", "b"]), { x: 5, y: 5 });
    const group = next.nodes[0]!.data.canvasNode;
    expect(group).toMatchObject({ type: "group", label: "Group", x: -28, y: -48, width: 680 + 56, height: 280 + 76 });
    const alone = ops.groupSelection(board(), { x: 5, y: 5 });
    expect(alone.nodes.at(-1)!.data.canvasNode).toMatchObject({ type: "group", x: 5, y: 5, width: 520, height: 360 });
  });

  it("ungroups: the selected groups and their connections go, the cards inside stay", () => {
    expect(ids(ops.ungroupSelection(board(["g", "a"])))).toEqual({ nodes: ["a", "b", "c"], edges: ["ab", "bc"] });
    expect(ops.ungroupSelection(board(["a"]))).toBeNull();
  });

  it.each([
    ["left", { a: [0, 0], b: [0, 100], c: [100, 300] }],
    ["top", { a: [0, 0], b: [400, 0], c: [100, 300] }],
  ] as const)("aligns the selected cards to the %s", (side, expected) => {
    expect(positions(ops.alignSelection(board(["a", "b"]), side))).toMatchObject(expected);
    expect(ops.alignSelection(board(["a"]), side)).toBeNull();
  });

  it("tidies five cards into three columns, ordered by y then x", () => {
    const nodes = [card("e", 9, 900), card("d", 50, 10), card("c", 10, 10), card("b", 0, 500), card("a", 300, 0)];
    const state = canvasToFlow({ nodes, edges: [] }) as FlowState;
    expect(positions(ops.tidyCards(state))).toEqual({ a: [0, 0], c: [340, 0], d: [680, 0], b: [0, 240], e: [340, 240] });
    expect(ops.tidyCards({ nodes: state.nodes.slice(0, 1), edges: [] })).toBeNull();
  });

  it("colours the selected cards and connections, and Default removes the colour", () => {
    const next = ops.setSelectionColor(board(["a", "ab"]), "4")!;
    expect(next.nodes[0]!.data.canvasNode.color).toBe("4");
    expect(next.edges[0]).toMatchObject({ style: { stroke: "var(--canvas-color-green, #2f9e44)" }, selected: true });
    const cleared = ops.setSelectionColor(board(["b", "bc"]), null)!;
    expect(cleared.nodes[1]!.data.canvasNode).not.toHaveProperty("color");
    expect(cleared.edges[1]!.style).toBeUndefined();
    expect(ops.setSelectionColor(board(), "2")).toBeNull();
  });

  it("sets the routing and arrow ends of the selected connections only", () => {
    const routed = ops.setSelectionRouting(board(["ab"]), "orthogonal")!;
    expect(routed.edges.map((e) => e.data?.canvasEdge?.routing)).toEqual(["orthogonal", undefined, undefined]);
    const start = ops.setSelectionArrow(board(["ab"]), "start", true)!;
    expect(start.edges[0]).toMatchObject({ markerStart: { type: "arrowclosed" }, data: { canvasEdge: { fromEnd: "arrow" } } });
    const noStart = ops.setSelectionArrow(start, "start", false)!;
    expect(noStart.edges[0]!.data!.canvasEdge).not.toHaveProperty("fromEnd");
    const noEnd = ops.setSelectionArrow(board(["ab"]), "end", false)!;
    expect(noEnd.edges[0]!.markerEnd).toBeUndefined();
    expect(noEnd.edges[0]!.data!.canvasEdge!.toEnd).toBe("none");
    expect(ops.setSelectionRouting(board(["a"]), "bezier")).toBeNull();
  });

  it("summarises the common colour, routing and ends of the selection", () => {
    expect(ops.summarizeSelection(board(["b", "bc"]))).toMatchObject({ cards: 1, edges: 1, color: "1", routing: "bezier", toArrow: true, fromArrow: false });
    expect(ops.summarizeSelection(board(["a", "bc"])).color).toBeUndefined();
    expect(ops.summarizeSelection(board())).toMatchObject({ cards: 0, edges: 0, color: null, routing: "bezier" });
  });
});

describe("card operations", () => {
  it("deletes a card with its connections and ungroups only groups", () => {
    expect(ids(ops.deleteCard(board(), "b"))).toEqual({ nodes: ["a", "c", "g"], edges: ["gc"] });
    expect(ops.ungroupCards(board(), ["a"])).toBeNull();
  });

  it("sets and clears a text card's alignment and refuses it for other cards", () => {
    const centred = ops.setTextAlign(board(), "a", "center")!;
    expect(centred.nodes[0]!.data.canvasNode.textAlign).toBe("center");
    expect(ops.setTextAlign(centred, "a", "left")!.nodes[0]!.data.canvasNode).not.toHaveProperty("textAlign");
    expect(ops.setTextAlign(board(), "g", "right")).toBeNull();
  });

  it.each([
    ["notes/today.md#Plan", { file: "notes/today.md", subpath: "#Plan" }],
    ["notes/today.md", { file: "notes/today.md", subpath: null }],
    ["/vault/a.md#^blk", { file: "vault/a.md", subpath: "#^blk" }],
    ["work:docs/a.md", { file: "docs/a.md", subpath: null }],
    [":odd.md", { file: ":odd.md", subpath: null }],
  ])("reads the file field %j", (text, expected) => {
    expect(ops.parseFileField(text)).toEqual(expected);
  });

  it.each([
    ["  \n  First line  \nsecond", "text", "  First line  "],
    ["", "text", "Text"],
  ])("labels text card %j", (text, type, expected) => {
    expect(ops.canvasCardLabel(card("x", 0, 0, { type: type as "text", text }))).toBe(expected);
  });

  it("labels groups with their label even when empty", () => {
    expect(ops.canvasCardLabel({ ...card("g", 0, 0, { type: "group" }), label: "" })).toBe("");
    const unlabelled = card("g", 0, 0, { type: "group" });
    delete unlabelled.label;
    expect(ops.canvasCardLabel(unlabelled)).toBe("Group");
  });

  it("lets a group shrink only while it keeps 12 px around the cards inside", () => {
    const content = { x: 100, y: 100, width: 200, height: 100 };
    expect(ops.groupResizeAllowed(content, { x: 88, y: 88, width: 224, height: 124 })).toBe(true);
    expect(ops.groupResizeAllowed(content, { x: 89, y: 88, width: 223, height: 124 })).toBe(false);
    expect(ops.groupResizeAllowed(content, { x: 88, y: 88, width: 224, height: 123 })).toBe(false);
    expect(ops.groupResizeAllowed(null, { x: 0, y: 0, width: 120, height: 80 })).toBe(true);
    const state = board();
    expect(ops.cardsInside(state.nodes, state.nodes[3]!).map((n) => n.id)).toEqual(["a", "b", "c"]);
  });
});

describe("adding, search and export", () => {
  it.each([
    ["https://example.org", "", { type: "link", value: "https://example.org" }],
    ["# comment\r\nHTTP://EXAMPLE.ORG/x", "ignored", { type: "link", value: "HTTP://EXAMPLE.ORG/x" }],
    ["file:///home/a.md", "  https://a.b  ", { type: "link", value: "https://a.b" }],
    ["", "  some text \n", { type: "text", value: "  some text \n" }],
    ["", "", null],
  ])("a drop of %j / %j makes %j", (uris, text, expected) => {
    expect(ops.cardForDrop(uris, text)).toEqual(expected);
  });

  it("pastes trimmed text as a text card and web addresses as link cards", () => {
    expect(ops.cardForText("  hello \n", true)).toEqual({ type: "text", value: "hello" });
    expect(ops.cardForText(" https://x.y ", true)).toEqual({ type: "link", value: "https://x.y" });
  });

  it("finds cards by their label, all for an empty query", () => {
    const state = board();
    state.nodes[1] = { ...state.nodes[1]!, data: { ...state.nodes[1]!.data, canvasNode: { ...state.nodes[1]!.data.canvasNode, text: "Budget Plan" } } };
    expect(ops.searchCards(state.nodes, "  plan ").map((n) => n.id)).toEqual(["b"]);
    expect(ops.searchCards(state.nodes, " ")).toHaveLength(4);
  });

  it.each([
    ["/notes/Plan.canvas", "full", "Plan-full.png"],
    ["/notes/Plan.canvas", "viewport", "Plan-viewport.png"],
    ["/notes/Board.CANVAS", "full", "Board-full.png"],
    ["/notes/.canvas", "viewport", "canvas-viewport.png"],
    ["C:\\notes\\my.map.canvas", "full", "my.map-full.png"],
  ] as const)("exports %s (%s) as %s", (path, mode, name) => {
    expect(ops.exportFileName(path, mode)).toBe(name);
  });
});

describe("card handles", () => {
  it("places the four side handles from each card's size and follows a resize", () => {
    const state = board();
    const placed = ops.withCardHandles(state.nodes);
    const handles = (placed[0] as unknown as { handles: Array<{ id: string; x: number; y: number }> }).handles;
    expect(handles.map((h) => [h.id, h.x, h.y])).toEqual([
      ["top", 135, -5],
      ["right", 275, 85],
      ["bottom", 135, 175],
      ["left", -5, 85],
    ]);
    expect(ops.withCardHandles(placed)).toBe(placed);
    const resized = ops.withCardHandles([{ ...placed[0]!, width: 400 }]);
    expect((resized[0] as unknown as { handles: Array<{ x: number }> }).handles[1]!.x).toBe(395);
  });
});
