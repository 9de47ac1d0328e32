import { Text } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import {
  INVALID_YAML_ERROR,
  MISSING_CLOSING_FENCE_ERROR,
  frontmatterYamlError,
  isReadOnlySnapshot,
  parseFrontmatter,
  type PlainValue,
} from "./frontmatter";
import { scanFrontmatterFences, scanFrontmatterFencesInDoc } from "./frontmatterFences";
import { applyFrontmatterOps, revertFrontmatterEdit, type FrontmatterOp } from "./frontmatterOps";

const BOM = "\uFEFF";
const lf = (...lines: string[]) => lines.join("\n");
const crlf = (...lines: string[]) => lines.join("\r\n");

describe("scanFrontmatterFences", () => {
  it.each([
    // text, opening, closing, yaml text, body
    [lf("---", "title: x", "---", "Body"), true, true, "title: x\n", "Body"],
    [lf(" --- ", "a: 1", "  ---  ", "B"), true, true, "a: 1\n", "B"],
    [lf("---", "a: 1", "--- x", "..."), true, false, "a: 1\n--- x\n...", ""],
    [lf("---", "a: 1", "...", "---", "B"), true, true, "a: 1\n...\n", "B"],
    [lf("---", "---"), true, true, "", ""],
    ["---", true, false, "", ""],
    [lf("Body", "---", "a: 1", "---"), false, false, null, lf("Body", "---", "a: 1", "---")],
    [lf("---x", "a: 1", "---"), false, false, null, lf("---x", "a: 1", "---")],
  ])("%j", (text, opening, closing, yaml, body) => {
    const scan = scanFrontmatterFences(text);
    expect(scan.hasOpeningFence).toBe(opening);
    expect(scan.hasClosingFence).toBe(closing);
    expect(scan.yamlStart === null ? null : text.slice(scan.yamlStart, scan.yamlEnd ?? undefined)).toBe(yaml);
    expect(text.slice(scan.bodyStart)).toBe(body);
  });

  it("reports the byte-order mark and CRLF with positions after the mark", () => {
    const text = BOM + crlf("---", "a: 1", "---", "Text");
    expect(scanFrontmatterFences(text)).toEqual({
      hasOpeningFence: true,
      hasClosingFence: true,
      frontmatterStart: 1,
      frontmatterEnd: 16,
      yamlStart: 6,
      yamlEnd: 12,
      bodyStart: 17,
      lineEnding: "\r\n",
      bomPrefix: BOM,
    });
    expect(text.slice(6, 12)).toBe("a: 1\r\n");
  });

  it("scans the editor's document the same way", () => {
    const scan = scanFrontmatterFencesInDoc(Text.of(["---", "a: 1", "---", "Body"]));
    expect(scan).toMatchObject({ hasOpeningFence: true, hasClosingFence: true, yamlStart: 4, yamlEnd: 9, frontmatterEnd: 12, bodyStart: 13 });
    expect(scanFrontmatterFencesInDoc(Text.of([BOM + "---", "a: 1"]))).toMatchObject({
      frontmatterStart: 1,
      hasOpeningFence: true,
      hasClosingFence: false,
      yamlEnd: 9,
      bodyStart: 9,
    });
    expect(scanFrontmatterFencesInDoc(Text.of([""]))).toMatchObject({ hasOpeningFence: false, bodyStart: 0 });
    expect(scanFrontmatterFencesInDoc(Text.of(["---"]))).toMatchObject({ hasOpeningFence: true, yamlStart: 3, bodyStart: 3 });
  });
});

describe("parseFrontmatter", () => {
  it("splits a block and its body", () => {
    const result = parseFrontmatter(lf("---", "title: x", "---", "Body"));
    expect(result).toMatchObject({ exists: true, yaml: "title: x\n", body: "Body", parsed: { title: "x" }, parseError: null });
    expect(result.nodes).toEqual([{ path: ["title"], label: "title", kind: "string", value: "x", children: [] }]);
  });

  // A plain object puts keys that read as whole numbers first; the block's own order counts.
  it.each([
    ["keys that read as numbers", ["title: x", "2024: trip", "1: one", "n: 2"], ["title", "2024", "1", "n"]],
    ["a key written twice (in its first place)", ["a: 1", "b: 2", "a: 3", "7: x"], ["a", "b", "7"]],
    ["keys that are not texts", ["z: 1", "null: a", "true: b", "1.5: c", "0: d"], ["z", "", "true", "1.5", "0"]],
  ])("gives the root keys of %s in the block's order", (_name, block, keys) => {
    const result = parseFrontmatter(lf("---", ...block, "---", "Body"));
    expect(result.keys).toEqual(keys);
    expect(result.nodes.map((node) => node.label)).toEqual(keys);
  });

  it("builds nested nodes with list labels", () => {
    const { nodes } = parseFrontmatter(lf("---", "tags: [a, 2]", "meta:", "  ok: true", "  none:", "---", ""));
    expect(nodes.map((node) => [node.label, node.kind])).toEqual([
      ["tags", "array"],
      ["meta", "object"],
    ]);
    expect(nodes[0]!.children.map((node) => [node.path, node.label, node.kind])).toEqual([
      [["tags", 0], "[0]", "string"],
      [["tags", 1], "[1]", "number"],
    ]);
    expect(nodes[1]!.children.map((node) => [node.label, node.kind, node.value])).toEqual([
      ["ok", "boolean", true],
      ["none", "null", null],
    ]);
  });

  it.each([
    ["blank block", lf("---", "---", "Body"), { exists: true, yaml: "", parsed: null, body: "Body", hasOpeningFence: true }],
    ["list", lf("---", "- a", "- b", "---", "Body"), { exists: false, yaml: null, body: lf("---", "- a", "- b", "---", "Body"), hasOpeningFence: false }],
    ["scalar", lf("---", "hello", "---", "B"), { exists: false, hasOpeningFence: false, hasClosingFence: false, bodyStart: 0 }],
    ["comments only", lf("---", "# note", "---", "B"), { exists: false, hasOpeningFence: false }],
    ["explicit null", lf("---", "~", "---", "B"), { exists: false, hasOpeningFence: false }],
    ["no fence", "Just text", { exists: false, yaml: null, body: "Just text", parseError: null }],
    ["missing closing fence", lf("---", "a: 1"), { exists: false, yaml: null, body: "", parseError: MISSING_CLOSING_FENCE_ERROR }],
  ])("%s", (_name, text, expected) => {
    expect(parseFrontmatter(text)).toMatchObject(expected);
  });

  it("reports a YAML error and keeps the block text", () => {
    const result = parseFrontmatter(lf("---", "a: b: c", "---", "Body"));
    expect(result).toMatchObject({ exists: true, yaml: "a: b: c\n", parsed: null, nodes: [], body: "Body" });
    expect(result.parseError).toMatch(/\S/);
    expect(result.parseError).not.toBe(INVALID_YAML_ERROR);
    expect(result.frontmatterEnd).toBe(15);
  });

  it("lets a later duplicate key win", () => {
    expect(parseFrontmatter(lf("---", "a: 1", "a: 2", "---", "")).parsed).toEqual({ a: 2 });
  });

  it("lints the editor's block", () => {
    const bad = Text.of(["---", "a: [1", "---"]);
    expect(frontmatterYamlError(bad, scanFrontmatterFencesInDoc(bad))).toMatch(/\S/);
    const good = Text.of(["---", "a: 1", "---"]);
    expect(frontmatterYamlError(good, scanFrontmatterFencesInDoc(good))).toBeNull();
    const open = Text.of(["---", "a: [1"]);
    expect(frontmatterYamlError(open, scanFrontmatterFencesInDoc(open))).toBeNull();
  });
});

describe("isReadOnlySnapshot", () => {
  it.each([
    ["readonly: yes", false, true],
    ["readonly: true", false, true],
    ['readonly: "true"', false, true],
    ["readonly: Yes", false, false],
    ["readonly: 1", false, false],
    ["ReadOnly: true", false, false],
    ["title: x", true, true],
    ["title: x", false, false],
  ])("%s (host read-only %s) -> %s", (line, hostReadOnly, expected) => {
    expect(isReadOnlySnapshot({ text: lf("---", line, "---", "Body"), readOnly: hostReadOnly })).toBe(expected);
  });
});

describe("applyFrontmatterOps", () => {
  const set = (path: Array<string | number>, value: PlainValue): FrontmatterOp => ({ type: "set", path, value });

  it.each<[string, string, FrontmatterOp[], string]>([
    ["set on a plain block", lf("---", "title: x", "---", "Body"), [set(["title"], "y")], lf("---", "title: y", "---", "Body")],
    ["set keeps the BOM and CRLF", BOM + crlf("---", "a: 1", "---", "Text"), [set(["b"], 2)], BOM + crlf("---", "a: 1", "b: 2", "---", "Text")],
    ["set on a blank block", lf("---", "---", "Body"), [set(["title"], "x")], lf("---", "title: x", "---", "Body")],
    ["set on a text without frontmatter", "Hello\n", [set(["title"], "x")], lf("---", "title: x", "---", "Hello\n")],
    ["set in front of a YAML list", lf("---", "- a", "---", "B"), [set(["k"], "v")], lf("---", "k: v", "---", "---", "- a", "---", "B")],
    ["set creates nested mappings", lf("---", "a: 1", "---", ""), [set(["m", "n"], true)], lf("---", "a: 1", "m:", "  n: true", "---", "")],
    ["set creates a list before an index", lf("---", "a: 1", "---", ""), [set(["l", 0, "k"], 1)], lf("---", "a: 1", "l:", "  - k: 1", "---", "")],
    ["set of a list value", lf("---", "a: 1", "---", ""), [set(["tags"], ["x", "y"])], lf("---", "a: 1", "tags:", "  - x", "  - y", "---", "")],
    ["delete the last key", lf("---", "a: 1", "---", "Body"), [{ type: "delete", path: ["a"] }], lf("---", "{}", "---", "Body")],
    ["delete a list element", lf("---", "l:", "  - a", "  - b", "---", ""), [{ type: "delete", path: ["l", 0] }], lf("---", "l:", "  - b", "---", "")],
    ["renameKey moves the key to the end", lf("---", "a: 1", "b: 2", "---", ""), [{ type: "renameKey", path: ["a"], key: "z" }], lf("---", "b: 2", "z: 1", "---", "")],
    ["renameKey onto an existing key keeps its place", lf("---", "a: 1", "b: 2", "c: 3", "---", ""), [{ type: "renameKey", path: ["c"], key: "a" }], lf("---", "a: 3", "b: 2", "---", "")],
    ["addObjectKey at the root", lf("---", "a: 1", "---", ""), [{ type: "addObjectKey", path: [], key: "b", value: "x" }], lf("---", "a: 1", "b: x", "---", "")],
    ["addObjectKey replaces a scalar", lf("---", "a: 1", "---", ""), [{ type: "addObjectKey", path: ["a"], key: "k", value: 2 }], lf("---", "a:", "  k: 2", "---", "")],
    ["addListItem appends", lf("---", "l:", "  - a", "---", ""), [{ type: "addListItem", path: ["l"], value: "b" }], lf("---", "l:", "  - a", "  - b", "---", "")],
    ["addListItem inserts before an index", lf("---", "l:", "  - a", "---", ""), [{ type: "addListItem", path: ["l"], value: "b", index: 0 }], lf("---", "l:", "  - b", "  - a", "---", "")],
    ["addListItem with an index past the end appends", lf("---", "l: [a]", "---", ""), [{ type: "addListItem", path: ["l"], value: "b", index: 9 }], lf("---", "l: [ a, b ]", "---", "")],
    ["addListItem replaces a scalar", lf("---", "l: x", "---", ""), [{ type: "addListItem", path: ["l"], value: "b" }], lf("---", "l:", "  - b", "---", "")],
    ["reorderRootKeys", lf("---", "a: 1", "b: 2", "c: 3", "---", ""), [{ type: "reorderRootKeys", keys: ["c", "x", "c", "b"] }], lf("---", "c: 3", "b: 2", "a: 1", "---", "")],
    ["operations apply in order", lf("---", "a: 1", "---", ""), [set(["b"], 2), { type: "renameKey", path: ["a"], key: "c" }], lf("---", "b: 2", "c: 1", "---", "")],
  ])("%s", (_name, text, ops, expected) => {
    expect(applyFrontmatterOps(text, ops)).toBe(expected);
  });

  it.each<[string, string, FrontmatterOp[]]>([
    ["an empty list", lf("---", "a: 1", "---", ""), []],
    ["a missing closing fence", lf("---", "a: 1"), [set(["b"], 1)]],
    ["invalid YAML", lf("---", "a: b: c", "---", ""), [set(["b"], 1)]],
    ["a leaf index under a created parent", lf("---", "a: 1", "---", ""), [set(["list", 0], "x")]],
    ["a path through a scalar", lf("---", "a: 1", "---", ""), [set(["a", "b"], 1)]],
    ["a number on a mapping", lf("---", "m: {k: 1}", "---", ""), [set(["m", 0], 1)]],
    ["a key on a list", lf("---", "l: [1]", "---", ""), [set(["l", "k"], 1)]],
    ["an empty path", lf("---", "a: 1", "---", ""), [set([], 1)]],
    ["delete through a missing container", lf("---", "a: 1", "---", ""), [{ type: "delete", path: ["x", "y"] }]],
    ["addListItem at the root", lf("---", "a: 1", "---", ""), [{ type: "addListItem", path: [], value: 1 }]],
    ["a later failing operation undoes earlier ones", lf("---", "a: 1", "---", ""), [set(["b"], 2), set(["a", "x"], 1)]],
    ["setting the value a key holds", lf("---", "n: 1.10 # keep", "---", ""), [set(["n"], 1.1)]],
    ["deleting a missing key", lf("---", "a: 1", "---", ""), [{ type: "delete", path: ["zzz"] }]],
    ["renaming a missing key", lf("---", "a: 1", "---", ""), [{ type: "renameKey", path: ["zzz"], key: "y" }]],
    ["unknown operation types", lf("---", "a: 1", "---", ""), [{ type: "explode" } as unknown as FrontmatterOp]],
  ])("leaves the text unchanged: %s", (_name, text, ops) => {
    expect(applyFrontmatterOps(text, ops)).toBe(text);
  });

  it("keeps the exact text of keys it does not touch", () => {
    const block = [
      "# heading comment",
      "id: 12345678901234567890",
      "zip: 007",
      "version: 1.10",
      "quoted: 'single' # trailing",
      'escaped: "caf\\u00e9"',
      "flow: [a,b,  c]",
      "anchored: &x {k: 1}",
      "alias: *x",
      `long: ${"word ".repeat(25).trim()}`,
      "dup: 1",
      "dup: 2",
    ];
    const text = BOM + crlf("---", ...block, "---", "Body");
    const edited = applyFrontmatterOps(text, [set(["title"], "New")]);
    expect(edited).toBe(BOM + crlf("---", ...block, "title: New", "---", "Body"));
    expect(applyFrontmatterOps(edited, [{ type: "delete", path: ["title"] }])).toBe(text);
  });

  it("keeps the exact text of block texts under top-level keys it does not touch", () => {
    const block = [
      "folded: >",
      "  one",
      "  two",
      "literal: |-",
      "  x",
      "",
      "  y",
      "kept: |+ # with its trailing blank line",
      "  k",
      "",
      "wide: >",
      "      indented by six",
      "last: 1",
    ];
    for (const text of [lf("---", ...block, "---", "Body"), BOM + crlf("---", ...block, "---", "Body")]) {
      const edited = applyFrontmatterOps(text, [set(["last"], 2)]);
      expect(edited).toBe(text.replace("last: 1", "last: 2"));
      expect(parseFrontmatter(edited).parsed).toEqual({ ...parseFrontmatter(text).parsed, last: 2 });
    }
    // A touched block text is written anew.
    expect(applyFrontmatterOps(lf("---", "folded: >", "  one", "  two", "---", ""), [set(["folded"], "three")])).toBe(lf("---", "folded: three", "---", ""));
  });

  it("keeps the spacing between an untouched key and its value", () => {
    const block = ["a:   1", "b:  'x'   # c", "m:", "  k:    v", "  n: 1", "l:", "  - k:  v", "t:  |", "  lit"];
    const text = lf("---", ...block, "---", "Body");
    expect(applyFrontmatterOps(text, [set(["m", "n"], 2)])).toBe(text.replace("n: 1", "n: 2"));
    expect(applyFrontmatterOps(text, [set(["z"], 0)])).toBe(text.replace("lit\n", "lit\nz: 0\n"));
  });

  // Other programs write a tab after the ":" ("title:<tab>Trip"), or tabs and spaces.
  it.each<[string, string[]]>([
    ["a tab", ["title:\tTrip", "flow:\t[a, b]", "n: 1"]],
    ["tabs and spaces", ["title:\t  Trip # c", "quoted: \t'x'", "m:", "  k:\tv", "  j: 1", "n: 1"]],
  ])("keeps %s between an untouched key and its value", (_name, block) => {
    for (const join of [lf, crlf]) {
      const text = join("---", ...block, "---", "Body");
      expect(applyFrontmatterOps(text, [set(["n"], 2)])).toBe(text.replace("n: 1", "n: 2"));
    }
  });

  // Texts pasted from elsewhere can end in spaces that YAML does not count as blanks.
  it.each<[string, string]>([
    ["a no-break space", "Trip\u00a0"],
    ["an ideographic space", "旅行\u3000"],
    ["a line separator alone", "\u2028"],
    ["a byte-order mark alone", "\uFEFF"],
  ])("keeps a text ending in %s as the last key", (_name, value) => {
    for (const text of [lf("---", "a: 1", "---", "Body"), crlf("---", "a: 1", "---", "Body")]) {
      const edited = applyFrontmatterOps(text, [set(["title"], value)]);
      expect(parseFrontmatter(edited).parsed).toEqual({ a: 1, title: value });
      expect(parseFrontmatter(edited).body).toBe("Body");
    }
  });

  // The fence lines are not the edit's: they stay as the file has them.
  it.each<[string, string, string]>([
    ["blanks around the fences", lf("---  ", "a: 1", "\t---", "Body"), lf("---  ", "a: 2", "\t---", "Body")],
    ["blanks around CRLF fences", BOM + crlf(" --- ", "a: 1", "---   ", "Body"), BOM + crlf(" --- ", "a: 2", "---   ", "Body")],
    ["a spaced closing fence that ends the text", crlf("---", "a: 1", "--- "), crlf("---", "a: 2", "--- ", "")],
  ])("keeps the fence lines as written: %s", (_name, text, expected) => {
    expect(applyFrontmatterOps(text, [set(["a"], 2)])).toBe(expected);
  });

  // With duplicate keys the panel shows, and renames, the later one; the earlier line stays as written.
  it.each<[string, string[], FrontmatterOp, string[]]>([
    ["to a new key", ["a: 1", "b: 2", "a: 3"], { type: "renameKey", path: ["a"], key: "z" }, ["a: 1", "b: 2", "z: 3"]],
    ["to a key that exists", ["a: 1 # first", "b: 2", "a: 3"], { type: "renameKey", path: ["a"], key: "b" }, ["a: 1 # first", "b: 3"]],
    ["three times over", ["a: 1", "a: 2", "a: 3", "c: x"], { type: "renameKey", path: ["a"], key: "z" }, ["a: 1", "a: 2", "c: x", "z: 3"]],
  ])("renaming a duplicated key %s keeps the earlier lines", (_name, block, op, expected) => {
    expect(applyFrontmatterOps(lf("---", ...block, "---", "Body"), [op])).toBe(lf("---", ...expected, "---", "Body"));
  });

  // Block texts below the top level keep their lines when anything around them is edited.
  it.each<[string, string[], FrontmatterOp[], string[]]>([
    [
      "a sibling's value",
      ["m:", "  text: >", "    one", "    two", "  lit: |-", "    x", "", "    y", "  n: 1", "other: 1"],
      [set(["m", "n"], 2)],
      ["m:", "  text: >", "    one", "    two", "  lit: |-", "    x", "", "    y", "  n: 2", "other: 1"],
    ],
    [
      "another top-level key",
      ["m:", "  text: > # folded", "    one", "    two", "  n: 1", "other: 1"],
      [set(["other"], 2)],
      ["m:", "  text: > # folded", "    one", "    two", "  n: 1", "other: 2"],
    ],
    [
      "a new key beside it",
      ["m:", "  deep:", "    text: >+", "      one", "      two", "", "other: 1"],
      [set(["m", "deep", "k"], "v")],
      ["m:", "  deep:", "    text: >+", "      one", "      two", "", "    k: v", "other: 1"],
    ],
    [
      "a list item after it",
      ["l:", "  - >", "    one", "    two", "  - b"],
      [{ type: "addListItem", path: ["l"], value: "c" }],
      ["l:", "  - >", "    one", "    two", "  - b", "  - c"],
    ],
    [
      "a key of a mapping in a list",
      ["l:", "  - text: >", "      one", "      two", "    n: 1"],
      [set(["l", 0, "n"], 2)],
      ["l:", "  - text: >", "      one", "      two", "    n: 2"],
    ],
    [
      "its own key's name",
      ["m:", "  text: >", "    one", "    two", "  n: 1"],
      [{ type: "renameKey", path: ["m", "text"], key: "body" }],
      ["m:", "  n: 1", "  body: >", "    one", "    two"],
    ],
  ])("keeps the lines of a nested block text through an edit of %s", (_name, block, ops, expected) => {
    for (const join of [lf, crlf]) {
      const text = join("---", ...block, "---", "Body");
      const edited = applyFrontmatterOps(text, ops);
      expect(edited).toBe(join("---", ...expected, "---", "Body"));
    }
  });

  // A list written anew follows the block's own style of lists at their key's indentation.
  it.each<[string, string[], FrontmatterOp[], string[]]>([
    ["an item added", ["tags:", "- a", "- b", "n: 1"], [{ type: "addListItem", path: ["tags"], value: "c" }], ["tags:", "- a", "- b", "- c", "n: 1"]],
    ["a list set", ["tags:", "- a", "m:", "  l:", "  - x"], [set(["tags"], ["a", "b"])], ["tags:", "- a", "- b", "m:", "  l:", "  - x"]],
    ["a list in a mapping set", ["tags:", "- a", "m:", "  l:", "  - x", "  n: 1"], [set(["m", "l"], ["y"]), set(["m", "n"], 2)], ["tags:", "- a", "m:", "  l:", "  - y", "  n: 2"]],
    ["a new list among indented ones", ["tags:", "  - a", "n: 1"], [set(["new"], ["x"])], ["tags:", "  - a", "n: 1", "new:", "  - x"]],
    ["a new list without any", ["n: 1"], [set(["new"], ["x"])], ["n: 1", "new:", "  - x"]],
  ])("writes %s in the block's list style", (_name, block, ops, expected) => {
    expect(applyFrontmatterOps(lf("---", ...block, "---", "Body"), ops)).toBe(lf("---", ...expected, "---", "Body"));
  });

  // Mappings written anew follow the block's own indentation where all of its mappings share one.
  it.each<[string, string[], FrontmatterOp[], string[]]>([
    ["by four", ["m:", "    a: 1", "    b: 2", "n: 1"], [set(["m", "b"], 3), set(["new"], { k: { j: 1 } })], ["m:", "    a: 1", "    b: 3", "n: 1", "new:", "    k:", "        j: 1"]],
    ["by four, lists by two", ["m:", "    l:", "      - x", "    b: 2"], [set(["m", "b"], 3), set(["m", "l"], ["x", "y"])], ["m:", "    l:", "      - x", "      - y", "    b: 3"]],
    ["by four, lists by four", ["m:", "    l:", "        - x", "    b: 2"], [set(["m", "l"], ["x", "y"])], ["m:", "    l:", "        - x", "        - y", "    b: 2"]],
    ["by four and by two: the writer's own", ["m:", "    a: 1", "k:", "  b: 2"], [set(["m", "a"], 3)], ["m:", "  a: 3", "k:", "  b: 2"]],
  ])("writes mappings indented %s", (_name, block, ops, expected) => {
    expect(applyFrontmatterOps(lf("---", ...block, "---", "Body"), ops)).toBe(lf("---", ...expected, "---", "Body"));
  });

  // A renamed key's value keeps its lines: only the key's own line changes (and moves to the end).
  it.each<[string, string[], FrontmatterOp, string[]]>([
    ["holding a list at its own indentation", ["tags:", "- a", "n: 1"], { type: "renameKey", path: ["tags"], key: "labels" }, ["n: 1", "labels:", "- a"]],
    ["holding a block text after spaces", ["t:   |", "  lit", "n: 1"], { type: "renameKey", path: ["t"], key: "u" }, ["n: 1", "u:   |", "  lit"]],
    ["onto a key written before it", ["a: 1", "m:  # c", "  k: v", "b:", "- y"], { type: "renameKey", path: ["b"], key: "a" }, ["a:", "- y", "m:  # c", "  k: v"]],
  ])("renaming a key %s changes only the key's line", (_name, block, op, expected) => {
    for (const join of [lf, crlf]) {
      expect(applyFrontmatterOps(join("---", ...block, "---", "Body"), [op])).toBe(join("---", ...expected, "---", "Body"));
    }
  });

  // Texts and flow lists that other programs wrapped over several lines keep their lines too.
  it.each<[string, string[], FrontmatterOp[], string[]]>([
    ["a plain text", ["a: first", "  second", "b: 1"], [set(["b"], 2)], ["a: first", "  second", "b: 2"]],
    ["a quoted text with a comment", ['a: "first', '  second" # note', "b: 1"], [set(["b"], 2)], ['a: "first', '  second" # note', "b: 2"]],
    ["a flow list", ["a: [x,", "  y]", "b: 1"], [set(["b"], 2)], ["a: [x,", "  y]", "b: 2"]],
    ["a nested plain text", ["m:", "  a: first", "    second", "  b: 1"], [set(["m", "b"], 2)], ["m:", "  a: first", "    second", "  b: 2"]],
    ["a text in a list", ["l:", "  - 'first", "    second'", "  - b"], [{ type: "addListItem", path: ["l"], value: "c" }], ["l:", "  - 'first", "    second'", "  - b", "  - c"]],
  ])("keeps the lines of %s spanning lines through an edit beside it", (_name, block, ops, expected) => {
    for (const join of [lf, crlf]) {
      expect(applyFrontmatterOps(join("---", ...block, "---", "Body"), ops)).toBe(join("---", ...expected, "---", "Body"));
    }
  });

  // Lists and mappings under a top-level key keep their lines as written (a list at the key's own
  // indentation, four-space indentation, comments, loose spacing) when another key is edited.
  it.each<[string, string[]]>([
    ["a list at its key's indentation", ["tags:", "- a", "- b"]],
    ["a mapping indented by four", ["m:", "    a: 1", "    b:   two"]],
    ["comments on the key line and between the items", ["tags:  # mine", "  # first", "  - a # one", "", "  - b"]],
    ["comments after the items, and a blank line", ["tags:  # mine", "  - a", "  # last", "   # more", "", "m:", "  k: v", "  # after m"]],
    ["a list of mappings", ["people:", "- name: Ann", "  role:  lead", "- name: Bo"]],
    ["a text spanning lines inside", ["m:", " note: first", "   second"]],
  ])("keeps %s under a top-level key through an edit of another key", (_name, block) => {
    for (const join of [lf, crlf]) {
      const text = join("---", ...block, "title: x", "---", "Body");
      expect(applyFrontmatterOps(text, [set(["title"], "y")])).toBe(text.replace("title: x", "title: y"));
      expect(applyFrontmatterOps(text, [set(["new"], 1)])).toBe(text.replace(`title: x${join === lf ? "\n" : "\r\n"}`, `title: x${join === lf ? "\n" : "\r\n"}new: 1${join === lf ? "\n" : "\r\n"}`));
    }
  });

  // Deeper down too, where the writer puts the key in the column it had.
  it.each<[string, string[], FrontmatterOp[], string[]]>([
    ["a list at its key's indentation in a mapping", ["m:", "  tags:", "  - a", "  n: 1"], [set(["m", "n"], 2)], ["m:", "  tags:", "  - a", "  n: 2"]],
    ["a mapping with a comment in a list item", ["l:", "  - who: Ann", "    meta:  # seen", "        k:  v", "    n: 1"], [set(["l", 0, "n"], 2)], ["l:", "  - who: Ann", "    meta:  # seen", "        k:  v", "    n: 2"]],
  ])("keeps %s through an edit beside it", (_name, block, ops, expected) => {
    for (const join of [lf, crlf]) {
      expect(applyFrontmatterOps(join("---", ...block, "---", "Body"), ops)).toBe(join("---", ...expected, "---", "Body"));
    }
  });

  it.each<[string, string[], FrontmatterOp[], PlainValue]>([
    ["an item added to it", ["tags:", "- a", "- b", "title: x"], [{ type: "addListItem", path: ["tags"], value: "c" }], { tags: ["a", "b", "c"], title: "x" }],
    ["an anchor inside it", ["m:", "  a: &x 1", "copy: *x", "title: x"], [set(["title"], "y")], { m: { a: 1 }, copy: 1, title: "y" }],
    ["a trailing comment after it", ["tags:", "  - a", "  # after", "", "title: x"], [set(["title"], "y")], { tags: ["a"], title: "y" }],
    ["an explicit key", ["? tags", ": - a", "  - b", "title: x"], [set(["title"], "y")], { tags: ["a", "b"], title: "y" }],
    ["its mapping indented by four", ["m:", "    tags:", "    - a", "    n: 1", "title: x"], [set(["m", "n"], 2)], { m: { tags: ["a"], n: 2 }, title: "x" }],
    ["its mapping indented by one", ["m:", " tags:", " - a", " n: 1", "title: x"], [set(["m", "n"], 2)], { m: { tags: ["a"], n: 2 }, title: "x" }],
    ["the whole block indented", ["  tags:", "  - a", "  title: x"], [set(["title"], "y")], { tags: ["a"], title: "y" }],
  ])("a list or mapping with %s reads as edited, its comments kept", (_name, block, ops, expected) => {
    const text = lf("---", ...block, "---", "Body");
    const edited = applyFrontmatterOps(text, ops);
    expect(parseFrontmatter(edited)).toMatchObject({ parsed: expected, body: "Body" });
    expect(edited.match(/#.*/g)).toEqual(text.match(/#.*/g));
  });

  // Blank lines and blanks at line ends that other programs leave are kept where the edit did not
  // change the lines: the file changes only in the edited property's lines.
  it.each<[string, string[], FrontmatterOp, string[]]>([
    ["blanks after an untouched value", ["title: x", "n: 1.10\t", "m: 2  "], set(["title"], "y"), ["title: y", "n: 1.10\t", "m: 2  "]],
    ["a run of blank lines after the edited key", ["title: x", "", "", "n: 1"], set(["title"], "y"), ["title: y", "", "", "n: 1"]],
    ["blank lines at the block's ends", ["", "", "title: x", "n: 1", ""], set(["title"], "y"), ["", "", "title: y", "n: 1", ""]],
    ["blank lines before a closing comment", ["title: x", "", "", "# end"], set(["title"], "y"), ["title: y", "", "", "# end"]],
    ["a blank line with blanks in it", ["n: 1", "  ", "title: x"], set(["title"], "y"), ["n: 1", "  ", "title: y"]],
    ["a list item added before blank lines", ["tags:", "  - a  ", "", "  - b", "n: 1", ""], { type: "addListItem", path: ["tags"], value: "c" }, ["tags:", "  - a  ", "", "  - b", "  - c", "n: 1", ""]],
    ["a key added before the blank line that ends the block", ["a: 1", ""], set(["c"], "x"), ["a: 1", "c: x", ""]],
    ["a key renamed away from between blank lines", ["a: 1", "", "title: x", "", "n: 1"], { type: "renameKey", path: ["title"], key: "t" }, ["a: 1", "", "n: 1", "t: x"]],
    // Blanks inside a block text are its text: an edit of it writes them as the new text has them.
    ["a block text edited", ["t: |", "  line  ", "", "  more", "n: 1"], set(["t"], "line\n\nmore\n"), ["t: |", "  line", "", "  more", "n: 1"]],
  ])("keeps %s", (_name, block, op, expected) => {
    for (const join of [lf, crlf]) {
      expect(applyFrontmatterOps(join("---", ...block, "---", "Body"), [op])).toBe(join("---", ...expected, "---", "Body"));
    }
  });

  // "{}" is what a block is left as once its last key is deleted; keys added to it again are
  // written one per line, as in any other block, not into the braces.
  it.each<[string, string[], FrontmatterOp[], string[]]>([
    ['"{}", as deleting the last key leaves it', ["{}"], [set(["property"], ""), set(["tags"], ["x", "y"])], ['property: ""', "tags:", "  - x", "  - y"]],
    ['"{ }" after a comment', ["# c", "{ }"], [set(["a"], 1)], ["# c", "a: 1"]],
    ["a key deleted in the same edit", ["a: 1"], [{ type: "delete", path: ["a"] }, set(["b"], 2)], ["b: 2"]],
    // A mapping written in braces with keys in it is the note's own style, and stays so.
    ["braces with keys in them (kept)", ["{a: 1}"], [set(["b"], 2)], ["{ a: 1, b: 2 }"]],
  ])("keys added to a block held as %s are written one per line", (_name, block, ops, expected) => {
    for (const join of [lf, crlf]) {
      expect(applyFrontmatterOps(join("---", ...block, "---", "Body"), ops)).toBe(join("---", ...expected, "---", "Body"));
    }
  });

  it("a block deleted down to nothing and added to again is written one key per line", () => {
    const emptied = applyFrontmatterOps(lf("---", "a: 1", "---", "Body"), [{ type: "delete", path: ["a"] }]);
    expect(emptied).toBe(lf("---", "{}", "---", "Body"));
    expect(applyFrontmatterOps(emptied, [set(["b"], 2)])).toBe(lf("---", "b: 2", "---", "Body"));
  });

  // A comment on the line of the value that is replaced stays on its line: the user's note about
  // the property ("# change when done") is not the value.
  it.each<[string, string[], FrontmatterOp, string[]]>([
    ["a plain text", ["status: draft # change when done", "n: 1"], set(["status"], "final"), ["status: final # change when done", "n: 1"]],
    ["a quoted text, to one that needs quotes", ["t: 'x'   # c", "n: 1"], set(["t"], "a # b"), ['t: "a # b" # c', "n: 1"]],
    ["a number, to a text of two lines", ["n: 1 # c"], set(["n"], "a\nb"), ["n: |- # c", "  a", "  b"]],
    ["a nested text", ["m:", "  t: x # c", "  k: 1"], set(["m", "t"], "y"), ["m:", "  t: y # c", "  k: 1"]],
    ["a value added under the same key", ["m:", "  t: x # c"], { type: "addObjectKey", path: ["m"], key: "t", value: true }, ["m:", "  t: true # c"]],
  ])("a new value for %s keeps the comment on its line", (_name, block, op, expected) => {
    for (const join of [lf, crlf]) {
      expect(applyFrontmatterOps(join("---", ...block, "---", "Body"), [op])).toBe(join("---", ...expected, "---", "Body"));
    }
  });

  // Every edit of one key, over blocks written in many styles: every other key reads as before,
  // and the edited one as edited.
  it("an edit of one key leaves every other key reading as before, whatever the block's style", () => {
    const blocks = [
      ["tags:", "- a", "- b", "m:", "    x: 1", "    l:", "    - |", "      lit", "      eral", "t: first", "  second"],
      ["m:", "  deep:", "    text: >", "      one", "      two", "    k: v # c", "  list:", "  - x: 1", "    y: 'q", "      r'", "n: 2"],
      ["a: &A hello", "b: *A", "c:", "  - *A", "  - [1,", "    2]", "d: >-", "  folded"],
      ["  x: 1", "  y:", "  - 2", "  z: |", "    z"],
      ["m:", "    a: 1", "    l:", "        - x", "    t: |2", "        lead", "      two", "k: v"],
      ["tags:  # c", "- a", "  # after", "", "p:", "- name: A", "  role:  r", "q:", "  - 1"],
    ];
    let cases = 0;
    for (const block of blocks) {
      const text = lf("---", ...block, "---", "Body");
      const original = parseFrontmatter(text).parsed as Record<string, PlainValue>;
      for (const key of Object.keys(original)) {
        const ops: FrontmatterOp[][] = [[set([key], "new")], [{ type: "delete", path: [key] }], [{ type: "renameKey", path: [key], key: "renamed" }]];
        const value = original[key];
        if (value && typeof value === "object" && !Array.isArray(value)) for (const inner of Object.keys(value)) ops.push([set([key, inner], 7)]);
        if (Array.isArray(value)) ops.push([{ type: "addListItem", path: [key], value: "added" }], [{ type: "delete", path: [key, 0] }]);
        for (const edit of ops) {
          const result = parseFrontmatter(applyFrontmatterOps(text, edit));
          const read = result.parsed as Record<string, PlainValue>;
          const label = `${JSON.stringify(edit)} on ${JSON.stringify(block)}`;
          expect(result.body, label).toBe("Body");
          for (const other of Object.keys(original)) if (other !== key) expect(read[other], label).toEqual(original[other]);
          const op = edit[0]!;
          if (op.type === "set") expect(op.path.reduce<PlainValue>((at, step) => (at as Record<string, PlainValue>)[step as string]!, read), label).toEqual(op.value);
          if (op.type === "renameKey") expect(read.renamed, label).toEqual(value);
          cases += 1;
        }
      }
    }
    expect(cases).toBeGreaterThan(40);
  });

  // Where the mapping around a text is written with other indentation, the text still reads the same.
  it.each<[string, string[], FrontmatterOp[]]>([
    ["a block text indented by four", ["m:", "    text: >", "        one", "        two", "    n: 1"], [set(["m", "n"], 2)]],
    ["a block text indented by one", ["m:", " text: |", "  one", "  two", " n: 1"], [set(["m", "n"], 2)]],
    ["a block text with an indentation indicator", ["m:", "    text: |2", "        lead", "      two", "    n: 1"], [set(["m", "n"], 2)]],
    ["a block text with a dashes line", ["m:", "  text: |", "    a", "    --- b", "  n: 1"], [set(["m", "n"], "x\n---\ny")]],
    ["a plain text indented by one", ["m:", " text: first", "  second", " n: 1"], [set(["m", "n"], 2)]],
    ["a flow list indented by one", ["m:", " text: [a,", "  b]", " n: 1"], [set(["m", "n"], 2)]],
  ])("%s below the top level reads the same after an edit beside it", (_name, block, ops) => {
    const text = lf("---", ...block, "---", "Body");
    const before = parseFrontmatter(text).parsed as Record<string, Record<string, PlainValue>>;
    const edited = parseFrontmatter(applyFrontmatterOps(text, ops));
    expect(edited.body).toBe("Body");
    expect((edited.parsed as typeof before).m!.text).toEqual(before.m!.text);
    expect(applyFrontmatterOps(text, ops)).not.toBe(text);
  });

  it("rewrites only the touched part of a flow list", () => {
    const text = lf("---", "a: [x,y]", "b: {k: 1}", "---", "");
    expect(applyFrontmatterOps(text, [{ type: "addListItem", path: ["a"], value: "z" }])).toBe(lf("---", "a: [ x, y, z ]", "b: {k: 1}", "---", ""));
  });

  it("edits through an alias without changing the anchored value", () => {
    const text = lf("---", "base: &b {k: 1}", "copy: *b", "---", "");
    const result = applyFrontmatterOps(text, [set(["copy", "k"], 2)]);
    expect(parseFrontmatter(result).parsed).toEqual({ base: { k: 1 }, copy: { k: 2 } });
  });

  // Changing the anchored value must not fail the edit: the aliases keep the value they showed.
  it.each<[string, FrontmatterOp[], string]>([
    ["setting the anchored key", [set(["base"], "bye")], lf("---", "base: bye", "copy: hello", "list: [ hello, x ]", "other: 1", "---", "")],
    ["deleting the anchored key", [{ type: "delete", path: ["base"] }], lf("---", "copy: hello", "list: [ hello, x ]", "other: 1", "---", "")],
    ["renaming the anchored key", [{ type: "renameKey", path: ["base"], key: "root" }], lf("---", "copy: hello", "list: [ hello, x ]", "other: 1", "root: &b hello", "---", "")],
  ])("%s keeps every alias's value", (_name, ops, expected) => {
    const text = lf("---", "base: &b hello", "copy: *b", "list: [*b, x]", "other: 1", "---", "");
    expect(applyFrontmatterOps(text, ops)).toBe(expected);
    // An edit elsewhere keeps the aliases as they are written.
    expect(applyFrontmatterOps(text, [set(["other"], 2)])).toBe(text.replace("other: 1", "other: 2"));
  });

  // A written line that reads as "---" would close the block early and spill the rest into the body.
  it.each<[string, PlainValue]>([
    ["a long text folded at its dashes", `${"a".repeat(74)} --- https://example.com/${"x".repeat(80)}`],
    ["a text of several lines with a dashes line", "part one\n---\npart two\n"],
    ["a nested text with a dashes line", { note: "x\n  ---  \ny" }],
    ["a list item of dashes", ["---", "a"]],
  ])("writes %s so that the block reads back whole", (_name, value) => {
    const text = lf("---", "k: v", "---", "Body");
    const edited = applyFrontmatterOps(text, [set(["u"], value), set(["after"], 1)]);
    const read = parseFrontmatter(edited);
    expect(read.parsed).toEqual({ k: "v", u: value, after: 1 });
    expect(read.body).toBe("Body");
  });

  it("keeps a __proto__ key as an ordinary key", () => {
    const result = applyFrontmatterOps(lf("---", "a: 1", "---", ""), [set(["__proto__"], "x")]);
    expect(parseFrontmatter(result).parsed).toEqual(JSON.parse('{"a":1,"__proto__":"x"}'));
    expect(Object.getPrototypeOf(parseFrontmatter(result).parsed)).toBe(Object.prototype);
  });
});

describe("revertFrontmatterEdit", () => {
  const add: FrontmatterOp[] = [{ type: "set", path: ["property"], value: "" }];
  const later = (text: string, ops: FrontmatterOp[]) => applyFrontmatterOps(text, ops);

  // An added property taken back leaves the block exactly as it was before, whatever was written
  // under that key meanwhile and whatever happened to the body.
  it.each<[string, string]>([
    ["an empty block", lf("---", "---", "Body")],
    ["an empty block at the end", lf("---", "---")],
    ["a block with comments, blank lines and loose spacing", lf(" ---  ", "# about", "a:   1 # one", "", "b: 'x'", "---", "Body")],
    ["a block that ends the text", lf("---", "a: 1", "---")],
    ["no frontmatter", "Body\nmore"],
    ["no frontmatter, a byte-order mark and CRLF", BOM + crlf("Body", "more")],
    ["a block that is a YAML list", lf("---", "- a", "---", "Body")],
    ["a byte-order mark and CRLF", BOM + crlf("---", "a: 1", "---", "Body")],
  ])("puts back %s", (_name, before) => {
    const after = applyFrontmatterOps(before, add);
    expect(after).not.toBe(before);
    expect(revertFrontmatterEdit(after, { before, after, ops: add })).toBe(before);
    // A value given to the added key meanwhile goes with it.
    const valued = later(after, [{ type: "set", path: ["property"], value: "draft" }]);
    expect(revertFrontmatterEdit(valued, { before, after, ops: add })).toBe(before);
  });

  it.each<[string, string, string]>([
    ["a block", lf("---", "a: 1", "---", "Body"), lf("---", "a: 1", "---", "Body!")],
    ["a block that ends the text", lf("---", "a: 1", "---"), lf("---", "a: 1", "---", "Body")],
    ["a block that ends the text with a spaced fence", crlf("---", "a: 1", "--- "), crlf("---", "a: 1", "--- ", "Body")],
    ["a block that is a YAML list", lf("---", "- a", "---"), lf("---", "- a", "---", "Body")],
    ["no frontmatter", "Body", "Body!"],
  ])("keeps the body written since, after %s", (_name, before, expected) => {
    const after = applyFrontmatterOps(before, add);
    const body = parseFrontmatter(after).body;
    const current = after.slice(0, after.length - body.length) + parseFrontmatter(expected).body;
    expect(revertFrontmatterEdit(current, { before, after, ops: add })).toBe(expected);
  });

  it.each<[string, FrontmatterOp[]]>([
    ["another key changed", [{ type: "set", path: ["a"], value: 2 }]],
    ["another key added", [{ type: "set", path: ["c"], value: 2 }]],
    ["the added key renamed", [{ type: "renameKey", path: ["property"], key: "status" }]],
  ])("answers null when the block changed in more than the added key: %s", (_name, ops) => {
    const before = lf("---", "a: 1", "---", "Body");
    const after = applyFrontmatterOps(before, add);
    expect(revertFrontmatterEdit(later(after, ops), { before, after, ops: add })).toBeNull();
  });
});
