// The properties panel's view of a frontmatter mapping: one item per root key with the type its
// value edits as and the text its badge shows. Pure functions over plain values.

import { orderedKeys, type PlainMapping, type PlainValue } from "../../lib/frontmatter/frontmatter";

export type PropertyType = "text" | "list" | "number" | "checkbox" | "date" | "datetime" | "tags";

export interface PropertyItem {
  key: string;
  value: PlainValue;
  type: PropertyType;
  /** Edited as JSON text: a mapping, or a list holding lists or mappings. */
  advanced: boolean;
  displayValue: string;
  empty: boolean;
}

export const PROPERTY_TYPE_LABELS: Record<PropertyType, string> = {
  text: "Text",
  list: "List",
  number: "Number",
  checkbox: "Checkbox",
  date: "Date",
  datetime: "Date & time",
  tags: "Tags",
};

const TAG_KEYS = new Set(["tags", "tag", "aliases", "cssclasses"]);
const DATE = /^\d{4}-\d{2}-\d{2}$/;
const DATETIME = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(?::\d{2})?$/;
const EMPTY = "Empty";

const isCollection = (value: PlainValue): boolean => typeof value === "object" && value !== null;

export function inferPropertyType(key: string, value: PlainValue): { type: PropertyType; advanced: boolean } {
  if (Array.isArray(value)) {
    if (value.some(isCollection)) return { type: "text", advanced: true };
    return { type: TAG_KEYS.has(key.trim().toLowerCase()) ? "tags" : "list", advanced: false };
  }
  if (isCollection(value)) return { type: "text", advanced: true };
  if (typeof value === "boolean") return { type: "checkbox", advanced: false };
  if (typeof value === "number") return { type: "number", advanced: false };
  if (typeof value === "string") {
    if (DATE.test(value)) return { type: "date", advanced: false };
    if (DATETIME.test(value)) return { type: "datetime", advanced: false };
  }
  return { type: "text", advanced: false };
}

/** The text form of a list element or scalar; null is empty. */
export const scalarText = (value: PlainValue): string => (value === null ? "" : String(value));

/** A list's (or a lone scalar's) values as trimmed texts, blanks and collections dropped. */
export function listTexts(value: PlainValue): string[] {
  const items = Array.isArray(value) ? value : [value];
  return items.filter((item) => !isCollection(item)).map((item) => scalarText(item).trim()).filter((text) => text !== "");
}

function display(value: PlainValue, type: PropertyType, advanced: boolean): string {
  if (advanced) return "JSON";
  if (Array.isArray(value) || type === "list" || type === "tags") return listTexts(value).join(", ") || EMPTY;
  if (value === null) return EMPTY;
  if (typeof value === "string") return value.trim() || EMPTY;
  return String(value);
}

export function propertyItemOf(key: string, value: PlainValue): PropertyItem {
  const { type, advanced } = inferPropertyType(key, value);
  const displayValue = display(value, type, advanced);
  return { key, value, type, advanced, displayValue, empty: !advanced && displayValue === EMPTY && !isScalarNamedEmpty(value) };
}

/** A value whose own text is "Empty" is not the empty placeholder. */
const isScalarNamedEmpty = (value: PlainValue) => typeof value === "string" && value.trim() === EMPTY;

/** One item per key, in the order `order` (the block's) gives, else the mapping's own. */
export function propertyItems(parsed: PlainMapping | null, order?: readonly string[]): PropertyItem[] {
  if (!parsed) return [];
  return orderedKeys(parsed, order).map((key) => propertyItemOf(key, parsed[key]!));
}

/** The first free property name: "property", else "property1", "property2"… */
export function freePropertyName(existing: PlainMapping | null): string {
  if (!existing || !Object.hasOwn(existing, "property")) return "property";
  for (let n = 1; ; n += 1) if (!Object.hasOwn(existing, `property${n}`)) return `property${n}`;
}

/** A typed token: trimmed, without leading "#". */
export const tokenText = (typed: string): string => typed.trim().replace(/^#+/, "").trim();

/** The list after adding `typed`, or null when it is empty or already there (ignoring case). */
export function addToken(values: readonly string[], typed: string): string[] | null {
  const token = tokenText(typed);
  if (!token) return null;
  const folded = token.toLowerCase();
  if (values.some((value) => tokenText(value).toLowerCase() === folded)) return null;
  return [...values, token];
}

/** The JSON text an advanced value edits as. */
export function compactJson(value: PlainValue): string {
  try {
    return JSON.stringify(value) ?? "null";
  } catch {
    return "null";
  }
}

/**
 * A number field's text as the value to write, or null when nothing may be written. A cleared
 * field writes 0. The field reports an entry it cannot read ("1,5", a word) as empty text too,
 * with `unreadable` set: that entry, like one too large to be finite, keeps the stored value.
 */
export function numberFieldValue(text: string, unreadable = false): number | null {
  if (unreadable) return null;
  const trimmed = text.trim();
  if (trimmed === "") return 0;
  const number = Number(trimmed);
  return Number.isFinite(number) ? number : null;
}

export const samePlainValue = (a: PlainValue, b: PlainValue): boolean => compactJson(a) === compactJson(b);
