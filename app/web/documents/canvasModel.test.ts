import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import {
  NOT_AN_OBJECT_ERROR,
  canvasColorValue,
  canvasToFlow,
  createCanvasEdge,
  createCanvasNode,
  flowToCanvas,
  keptCanvasEntries,
  newCanvasId,
  parseCanvasDocument,
  prepareCanvasWrite,
  resolvedTextAlign,
  serializeCanvasDocument,
  sliceBySubpath,
  withPrimaryText,
} from "./canvasModel";

const fixture = (name: string) => readFileSync(join(__dirname, "fixtures", name), "utf8");
const roundTrip = (text: string) => serializeCanvasDocument(parseCanvasDocument(text).document);

describe("parseCanvasDocument and serializeCanvasDocument", () => {
  it.each(["board.canvas", "foreign.canvas", "empty.canvas"])("%s round-trips byte for byte when unedited", (name) => {
    const text = fixture(name);
    expect(parseCanvasDocument(text).error).toBeNull();
    expect(roundTrip(text)).toBe(text);
  });

  it("draws only what it understands and keeps the rest aside", () => {
    const { document } = parseCanvasDocument(fixture("foreign.canvas"));
    expect(document.nodes.map((node) => node.id)).toEqual(["a", "b"]);
    expect(document.edges.map((edge) => edge.id)).toEqual(["x2"]);
    expect(keptCanvasEntries(document)).toEqual({
      nodes: [
        { index: 0, value: { id: "i1", type: "image", src: "cat.png", x: 10, y: 10 } },
        { index: 2, value: 42 },
      ],
      edges: [
        { index: 0, value: { id: "x1", fromNode: "a" } },
        { index: 2, value: "not an edge" },
      ],
    });
  });

  it("keeps foreign entries and keys through an edit", () => {
    const { document } = parseCanvasDocument(fixture("foreign.canvas"));
    const flow = canvasToFlow(document);
    const moved = flow.nodes.map((node) => (node.id === "b" ? { ...node, position: { x: 410.6, y: -3.2 } } : node));
    const written = JSON.parse(serializeCanvasDocument(flowToCanvas(document, moved, flow.edges)));
    expect(Object.keys(written)).toEqual(["version", "edges", "nodes"]);
    expect(written.nodes.map((node: { id?: string } | number) => (typeof node === "number" ? node : node.id))).toEqual(["i1", "a", 42, "b"]);
    expect(written.nodes[3]).toMatchObject({ x: 411, y: -3 });
    expect(written.edges).toEqual([{ id: "x1", fromNode: "a" }, { id: "x2", fromNode: "a", toNode: "b" }, "not an edge"]);
  });

  it.each([
    ["", null],
    ["  \n\t", null],
    ["[]", NOT_AN_OBJECT_ERROR],
    ['"text"', NOT_AN_OBJECT_ERROR],
    ["null", NOT_AN_OBJECT_ERROR],
  ])("%j opens as an empty canvas with error %j", (text, error) => {
    const result = parseCanvasDocument(text);
    expect(result.error).toBe(error);
    expect(result.document).toEqual({ nodes: [], edges: [] });
  });

  it("reports a syntax error with the parser's message", () => {
    const result = parseCanvasDocument('{"nodes": [,]}');
    expect(result.error).toMatch(/^Invalid JSON Canvas: \S/);
    expect(result.document).toEqual({ nodes: [], edges: [] });
  });

  it("repairs a node and appends the missing fields in order", () => {
    const text = JSON.stringify({ nodes: [{ type: "text", text: "Hi" }], edges: [], meta: { a: 1 } });
    const { document } = parseCanvasDocument(text);
    expect(document.nodes[0]).toMatchObject({ type: "text", text: "Hi", x: 0, y: 0, width: 280, height: 180 });
    expect(document.nodes[0]!.id).toMatch(/^text-[0-9a-z]+-[0-9a-z]+$/);
    const written = JSON.parse(serializeCanvasDocument(document));
    expect(Object.keys(written)).toEqual(["nodes", "edges", "meta"]);
    expect(Object.keys(written.nodes[0])).toEqual(["type", "text", "id", "x", "y", "width", "height"]);
  });

  it.each([
    [{ type: "group" }, { width: 520, height: 360 }],
    [{ type: "text", text: 5, textAlign: "justify", x: "1", y: Infinity }, { text: "", x: 0, y: 0 }],
    [{ type: "file", subpath: 3 }, { file: "" }],
    [{ type: "link" }, { url: "" }],
    [{ type: "group", label: 1, backgroundStyle: "tile", background: "x.png" }, { background: "x.png" }],
  ])("normalises node %j", (node, expected) => {
    const [parsed] = parseCanvasDocument(JSON.stringify({ nodes: [node] })).document.nodes;
    expect(parsed).toMatchObject(expected);
    for (const removed of ["textAlign", "subpath", "label", "backgroundStyle"]) {
      if (!(removed in expected)) expect(parsed).not.toHaveProperty(removed);
    }
  });

  it("normalises edges: bad values lose their keys and an absent end means an arrow", () => {
    const text = JSON.stringify({
      nodes: [],
      edges: [{ id: "", fromNode: "a", toNode: "b", fromEnd: "dot", fromSide: "middle", routing: "straight", label: 3, color: 7 }],
    });
    const [edge] = parseCanvasDocument(text).document.edges;
    expect(edge!.id).toMatch(/^edge-/);
    expect(Object.keys(edge!)).toEqual(["id", "fromNode", "toNode", "color"]);
    const [flow] = canvasToFlow(parseCanvasDocument(text).document).edges;
    expect(flow).toMatchObject({ source: "a", target: "b", type: "jsonCanvas", markerEnd: { type: "arrowclosed" } });
    expect(flow!.markerStart).toBeUndefined();
    expect(flow!.style).toBeUndefined();
  });
});

describe("flow records", () => {
  it("draws the board's nodes with labels and its edges with markers and colours", () => {
    const { nodes, edges } = canvasToFlow(parseCanvasDocument(fixture("board.canvas")).document);
    expect(nodes.map((node) => [node.id, node.type, node.data.label])).toEqual([
      ["t1", "text", "# Plan"],
      ["f1", "file", "notes/Today.md#Tasks"],
      ["l1", "link", "https://example.org"],
      ["g1", "group", "Sprint"],
    ]);
    expect(nodes[0]).toMatchObject({ position: { x: -120, y: 40 }, width: 300, height: 200, style: { width: 300, height: 200 } });
    expect(edges[0]).toMatchObject({
      source: "t1",
      target: "f1",
      sourceHandle: "right",
      targetHandle: "left",
      label: "leads to",
      markerStart: { type: "arrowclosed" },
      style: { stroke: "#ff8800" },
    });
    expect(edges[0]!.markerEnd).toBeUndefined();
  });

  it("writes back edited sides, labels and sizes and keeps the stored routing", () => {
    const { document } = parseCanvasDocument(fixture("board.canvas"));
    const flow = canvasToFlow(document);
    const edges = flow.edges.map((edge) =>
      edge.id === "e1" ? { ...edge, sourceHandle: "bottom", targetHandle: "nowhere", label: "then" } : edge,
    );
    const nodes = flow.nodes.map((node) => (node.id === "t1" ? { ...node, width: 310.4, height: -5 } : node));
    const next = flowToCanvas(document, nodes, [...edges, { id: "new", source: "l1", target: "g1", label: undefined, data: undefined }]);
    expect(next.meta).toEqual(document.meta);
    expect(next.nodes[0]).toMatchObject({ width: 310, height: 200 });
    expect(next.edges[0]).toMatchObject({ fromSide: "bottom", label: "then", routing: "orthogonal", weight: 2 });
    expect(next.edges[0]).not.toHaveProperty("toSide");
    expect(next.edges[2]).toMatchObject({ id: "new", fromNode: "l1", toNode: "g1", toEnd: "arrow" });
  });

  it("writes each move of a series of moves and nothing else", () => {
    const text = fixture("foreign.canvas");
    let { document } = parseCanvasDocument(text);
    const moves: Array<[number, number]> = [[0, 7], [1, 11], [0, 9]];
    for (const [index, shift] of moves) {
      const flow = canvasToFlow(document);
      const node = flow.nodes[index]!;
      flow.nodes[index] = { ...node, position: { x: node.position.x + shift, y: node.position.y } };
      document = flowToCanvas(document, flow.nodes, flow.edges);
      serializeCanvasDocument(document);
    }
    const written = serializeCanvasDocument(document);
    const before = parseCanvasDocument(text).document.nodes;
    const expected = text.split("\n");
    written.split("\n").forEach((line, i) => {
      if (line !== expected[i]) expect(line).toMatch(/^ {6}"x": /);
    });
    expect(document.nodes.map((node) => node.x)).toEqual(before.map((node, i) => (i === 0 ? Math.round(node.x + 16) : i === 1 ? Math.round(node.x + 11) : node.x)));
    expect(written.split("\n")).toHaveLength(expected.length);
  });

  it("writes a board ahead in slices that stop at their deadline and go on where they stopped", () => {
    const text = fixture("board.canvas");
    const { document } = parseCanvasDocument(text);
    let clock = 0;
    const tick = () => clock++;
    const slices: Array<number | null> = [prepareCanvasWrite(document, 0, 2, tick)];
    while (slices.at(-1) !== null && slices.length < 20) slices.push(prepareCanvasWrite(document, slices.at(-1)!, clock + 2, tick));
    // Each slice writes the entries it starts before its deadline: three clock ticks, three entries.
    const count = document.nodes.length + document.edges.length;
    expect(slices).toEqual([...Array.from({ length: Math.ceil(count / 3) - 1 }, (_, i) => 3 * (i + 1)), null]);
    expect(serializeCanvasDocument(document)).toBe(text);
  });

  it("leaves an unedited board as it was", () => {
    const text = fixture("board.canvas");
    const { document } = parseCanvasDocument(text);
    const flow = canvasToFlow(document);
    expect(serializeCanvasDocument(flowToCanvas(document, flow.nodes, flow.edges))).toBe(text);
  });
});

describe("new entries and helpers", () => {
  it("creates nodes of each type with their defaults", () => {
    expect(createCanvasNode("text", { x: 1.4, y: 2.6 })).toMatchObject({ type: "text", x: 1, y: 3, width: 280, height: 180, text: "" });
    expect(createCanvasNode("group", { x: 0, y: 0 })).toMatchObject({ width: 520, height: 360, label: "Group" });
    expect(createCanvasNode("link", { x: 0, y: 0 })).toMatchObject({ url: "https://" });
    expect(createCanvasNode("file", { x: 0, y: 0 }, { file: "a.md", width: 400 })).toMatchObject({ file: "a.md", width: 400 });
    const edge = createCanvasEdge({ fromNode: "a", fromSide: "top", toNode: "b" });
    expect(Object.keys(edge)).toEqual(["id", "fromNode", "fromSide", "toNode", "toEnd"]);
    expect(edge.toEnd).toBe("arrow");
    expect(newCanvasId("edge")).toMatch(/^edge-[0-9a-z]+-[0-9a-z]{1,8}$/);
  });

  it("replaces the main text of each card type", () => {
    const node = createCanvasNode("link", { x: 0, y: 0 });
    expect(withPrimaryText(node, "https://a.b").url).toBe("https://a.b");
    expect(withPrimaryText(createCanvasNode("group", { x: 0, y: 0 }), "G").label).toBe("G");
  });

  it.each([
    ["4", "var(--canvas-color-green, #2f9e44)"],
    ["1", "var(--canvas-color-red, #e03131)"],
    ["#123456", "#123456"],
    ["red", "red"],
    ["", null],
    [4, null],
    [undefined, null],
  ])("colour %j draws as %j", (color, expected) => {
    expect(canvasColorValue(color)).toBe(expected);
  });

  it("resolves the text alignment", () => {
    expect([resolvedTextAlign({ textAlign: "right" }), resolvedTextAlign({}), resolvedTextAlign({ textAlign: "x" as never })]).toEqual([
      "right",
      "left",
      "left",
    ]);
  });

  const note = ["# A", "x", "## B", "y", "# C", "z"].join("\n");
  it.each([
    ["#a", "# A\nx\n## B\ny"],
    ["#b", "## B\ny"],
    ["#  C  ", "# C\nz"],
    ["#nothing", note],
    ["", note],
    ["a", note],
    ["#", note],
    ["#^blk", note],
  ])("sliceBySubpath %j", (subpath, expected) => {
    expect(sliceBySubpath(note, subpath)).toBe(expected);
  });

  it("finds a block id and closes a heading with trailing hashes", () => {
    expect(sliceBySubpath("a\r\ntext ^blk1\r\nb", "#^blk1")).toBe("text ^blk1");
    expect(sliceBySubpath("## Big   Title ##\nbody\n### sub\nmore\n## next", "#big title")).toBe("## Big   Title ##\nbody\n### sub\nmore");
  });

  // Each heading line is read in one pass: a long run of blanks inside a heading used to take
  // the regular expression cubic time (seconds of a frozen page for a few thousand blanks).
  const blanks = " ".repeat(20_000);
  it.each([
    [`# x${blanks}y\nbody`, "#y", `# x${blanks}y\nbody`],
    [`# x${blanks}y\nbody`, "#x y", `# x${blanks}y\nbody`],
    [`# x${blanks}###${blanks}\nbody\n# next`, "#x", `# x${blanks}###${blanks}\nbody`],
    ["# ###\nbody\n# next", "##", "# ###\nbody"],
    ["# a# #\nbody\n# b", "#a#", "# a# #\nbody"],
    ["#    \nbody", "#x", "#    \nbody"],
  ])("reads heading %#", (text, subpath, expected) => {
    expect(sliceBySubpath(text, subpath)).toBe(expected);
  });
});

describe("an edit changes only what it touches", () => {
  const recolour = (text: string, id: string, color: string) => {
    const { document } = parseCanvasDocument(text);
    const flow = canvasToFlow(document);
    const nodes = flow.nodes.map((node) =>
      node.id === id ? { ...node, data: { ...node.data, canvasNode: { ...node.data.canvasNode, color } } } : node,
    );
    return serializeCanvasDocument(flowToCanvas(document, nodes, flow.edges));
  };
  it("keeps integer-like keys in place and untouched number and string text", () => {
    const text = [
      "{",
      '  "nodes": [',
      "    {",
      '      "id": "a",',
      '      "2": "two",',
      '      "type": "text",',
      '      "text": "caf\\u00e9",',
      '      "x": 10.6,',
      '      "y": 1e2,',
      '      "width": 280,',
      '      "height": 180,',
      '      "color": "1",',
      '      "ticks": 12345678901234567890',
      "    },",
      "    {",
      '      "id": "b",',
      '      "type": "text",',
      '      "text": "B",',
      '      "x": 400,',
      '      "y": 0,',
      '      "width": 280,',
      '      "height": 180',
      "    }",
      "  ],",
      '  "edges": [],',
      '  "10": 1.50',
      "}",
      "",
    ].join("\n");
    const after = recolour(text, "b", "4");
    expect(after).toBe(text.replace('      "height": 180\n    }', '      "height": 180,\n      "color": "4"\n    }'));
  });

  it("writes back values it repaired for drawing until they change", () => {
    const text = `${JSON.stringify(
      {
        nodes: [
          { id: "a", type: "text", text: 5, x: "10", y: 0, width: 280, height: 180, textAlign: "justify" },
          { id: "b", type: "text", text: "B", x: 0, y: 0, width: 280, height: 180 },
        ],
        edges: [{ id: "e", fromNode: "a", fromEnd: "dot", toNode: "b", routing: "straight" }],
      },
      null,
      2,
    )}\n`;
    expect(recolour(text, "b", "2")).toBe(text.replace('"height": 180\n    }\n  ]', '"height": 180,\n      "color": "2"\n    }\n  ]'));
    const { document } = parseCanvasDocument(text);
    expect(document.nodes[0]).toMatchObject({ text: "", x: 0 });
    const flow = canvasToFlow(document);
    const moved = flow.nodes.map((node) => (node.id === "a" ? { ...node, position: { x: 40, y: 0 } } : node));
    expect(JSON.parse(serializeCanvasDocument(flowToCanvas(document, moved, flow.edges))).nodes[0]).toMatchObject({ x: 40, text: 5, textAlign: "justify" });
  });

  it("gives a repeated card or connection id a new one and keeps the first", () => {
    const text = JSON.stringify({
      nodes: [
        { id: "a", type: "text", text: "1" },
        { id: "a", type: "group" },
      ],
      edges: [
        { id: "e", fromNode: "a", toNode: "a" },
        { id: "e", fromNode: "a", toNode: "x" },
      ],
    });
    const { document } = parseCanvasDocument(text);
    expect(document.nodes[0]!.id).toBe("a");
    expect(document.nodes[1]!.id).toMatch(/^group-/);
    expect(document.edges[0]!.id).toBe("e");
    expect(document.edges[1]!.id).toMatch(/^edge-/);
  });

  it("keeps a list that is no list while it stays empty", () => {
    const text = '{\n  "nodes": {\n    "a": 1\n  },\n  "edges": []\n}\n';
    expect(roundTrip(text)).toBe(text);
  });

  it.each([
    ["a byte-order mark", "\ufeff"],
    ["CRLF line ends", ""],
  ])("keeps %s", (_name, prefix) => {
    const lf = fixture("board.canvas");
    const text = prefix + (prefix ? lf : lf.replace(/\n/g, "\r\n"));
    expect(parseCanvasDocument(text).error).toBeNull();
    expect(roundTrip(text)).toBe(text);
    const after = recolour(text, "l1", "6");
    expect(after.startsWith(prefix)).toBe(true);
    if (!prefix) expect(after.replace(/\r\n/g, "")).not.toContain("\n");
  });
});
