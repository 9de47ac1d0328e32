import { describe, expect, it } from "vitest";
import type { PlainValue } from "../../lib/frontmatter/frontmatter";
import { addToken, freePropertyName, numberFieldValue, propertyItemOf } from "./propertyItems";

describe("property items", () => {
  it.each<[string, PlainValue, string, boolean, string, boolean]>([
    // key, value → type, advanced, badge text, empty
    ["tags", ["a", "b"], "tags", false, "a, b", false],
    [" Aliases ", ["x"], "tags", false, "x", false],
    ["cssclasses", [], "tags", false, "Empty", true],
    ["nums", [1, 2], "list", false, "1, 2", false],
    ["mixed", [" a ", "", null, 3], "list", false, "a, 3", false],
    ["nested", [["a"]], "text", true, "JSON", false],
    ["map", { a: 1 }, "text", true, "JSON", false],
    ["done", true, "checkbox", false, "true", false],
    ["count", 0, "number", false, "0", false],
    ["day", "2024-05-06", "date", false, "2024-05-06", false],
    ["at", "2024-05-06T07:08", "datetime", false, "2024-05-06T07:08", false],
    ["at", "2024-05-06T07:08:09", "datetime", false, "2024-05-06T07:08:09", false],
    ["at", "2024-05-06T07", "text", false, "2024-05-06T07", false],
    ["day", "2024-5-6", "text", false, "2024-5-6", false],
    ["title", "  Hello  ", "text", false, "Hello", false],
    ["blank", "   ", "text", false, "Empty", true],
    ["none", null, "text", false, "Empty", true],
  ])("%s: %j is %s", (key, value, type, advanced, displayValue, empty) => {
    expect(propertyItemOf(key, value)).toEqual({ key, value, type, advanced, displayValue, empty });
  });

  it.each([
    [null, "property"],
    [{ a: 1 }, "property"],
    [{ property: 1 }, "property1"],
    [{ property: 1, property1: 2, property3: 3 }, "property2"],
  ])("names a new property after the free slot in %j", (existing, name) => {
    expect(freePropertyName(existing)).toBe(name);
  });

  it.each<[string[], string, string[] | null]>([
    [[], "#Work", ["Work"]],
    [["Work"], "work", null],
    [["Work"], " ##WORK ", null],
    [["a"], "  ", null],
    [["a"], "#", null],
    [["a"], "b c", ["a", "b c"]],
  ])("adds a token to %j from %j", (values, typed, next) => {
    expect(addToken(values, typed)).toEqual(next);
  });

  // The field reports an entry it cannot read as empty text marked unreadable.
  it.each<[string, boolean, number | null]>([
    ["42", false, 42],
    [" -1.5 ", false, -1.5],
    ["", false, 0],
    ["  ", false, 0],
    ["", true, null],
    ["abc", false, null],
    ["1e400", false, null],
    ["0", false, 0],
  ])("a number field reading %j (unreadable: %j) writes %j (null: nothing)", (text, unreadable, value) => {
    expect(numberFieldValue(text, unreadable)).toBe(value);
  });
});
