import { describe, expect, it } from "vitest";
import { parseSourceJson, stringifySourceJson } from "./sourceJson";

const read = (text: string) => {
  const result = parseSourceJson(text);
  if (!result.ok) throw new Error(result.error);
  return result.value as Record<string, unknown>;
};

describe("parseSourceJson and stringifySourceJson", () => {
  it.each([
    ['{\n  "b": 1,\n  "10": 2,\n  "a": [\n    3,\n    "x"\n  ],\n  "2": {}\n}'],
    ['{\n  "big": 12345678901234567890,\n  "tiny": 1e-400,\n  "huge": -1E+400,\n  "price": 1.50,\n  "zero": -0\n}'],
    ['{\n  "text": "caf\\u00e9 \\/ \\"q\\"",\n  "list": [\n    1.0,\n    "\\t"\n  ]\n}'],
    ['{\n  "__proto__": {\n    "polluted": true\n  },\n  "e": [],\n  "o": {}\n}'],
  ])("writes %j back byte for byte", (text) => {
    expect(stringifySourceJson(read(text))).toBe(text);
  });

  it("agrees with JSON.stringify on values it did not read", () => {
    const value = { a: [1, "two", null, true, { b: undefined, c: NaN }], d: {}, e: [], f: -0, g: "é\u2028" };
    expect(stringifySourceJson(value)).toBe(JSON.stringify(value, null, 2));
  });

  it("writes the new text of a changed value and keeps the rest", () => {
    const value = read('{"9": 1.50, "id": "a", "n": 12345678901234567890, "s": "\\u0041"}');
    expect(({}).hasOwnProperty.call(value, "__proto__")).toBe(false);
    const copy = { ...value, id: "b", n: 7, extra: true };
    expect(stringifySourceJson(copy, "")).toBe('{\n"9": 1.50,\n"id": "b",\n"n": 7,\n"s": "\\u0041",\n"extra": true\n}');
  });

  it("writes the same text through a memo after items of a list change", () => {
    const value = read('{"nodes": [{"id": "a", "x": 1.50}, {"id": "b", "x": 2, "inner": [{"k": 1E2}]}], "n": 1}');
    const memo = new WeakMap();
    const nodes = value.nodes as Array<Record<string, unknown>>;
    expect(stringifySourceJson(value, "  ", memo)).toBe(stringifySourceJson(value));
    const edited = { ...value, nodes: [nodes[0], { ...nodes[1], x: 3 }, { id: "c" }] };
    expect(stringifySourceJson(edited, "  ", memo)).toBe(stringifySourceJson(edited));
    expect(stringifySourceJson(edited, "\t", memo)).toBe(stringifySourceJson(edited, "\t"));
    expect(stringifySourceJson(edited, "  ", memo)).toContain('"x": 1.50');
  });

  it("keeps a key named __proto__ an ordinary key", () => {
    const value = read('{"__proto__": {"polluted": true}}');
    expect(Object.getPrototypeOf(value)).toBe(Object.prototype);
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
  });

  it("takes the last value of a repeated key at the key's first place", () => {
    expect(stringifySourceJson(read('{"a": 1, "b": 2, "a": 3.0}'), "")).toBe('{\n"a": 3.0,\n"b": 2\n}');
  });

  it.each([
    ["{", /end of input/],
    ['{"a": 1,}', /Unexpected "}" at line 1, column 9/],
    ["[1 2]", /Unexpected "2"/],
    ['{"a": 01}', /Unexpected "1"/],
    ['{"a": "\u0001"}', /Unexpected/],
    ['{"a": "\\x"}', /escape/],
    ["{'a': 1}", /Unexpected/],
    ["NaN", /Unexpected/],
    ["[".repeat(5000) + "]".repeat(5000), /Nesting deeper/],
  ])("refuses %j", (text, message) => {
    const result = parseSourceJson(text);
    expect(result.ok).toBe(false);
    if (!result.ok) expect(result.error).toMatch(message);
  });
});
