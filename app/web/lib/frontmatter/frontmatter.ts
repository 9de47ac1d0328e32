// The YAML frontmatter block of a markdown text: split it from the body, parse it into plain data
// and a tree of nodes for the properties panel, lint it for the editor, and read the "readonly"
// marker. Parsing never throws; problems come back as `parseError`.

import type { Text } from "@codemirror/state";
import { isMap, isScalar, parseDocument, type DocumentOptions, type ParseOptions, type SchemaOptions } from "yaml";
import type { FileSnapshot } from "../../shell/hostTypes";
import { scanFrontmatterFences, type FenceScan, type LineEnding } from "./frontmatterFences";

export type YamlOptions = ParseOptions & DocumentOptions & SchemaOptions;

/** Duplicate keys are accepted (the later value wins); errors are kept short, without a source excerpt. */
export const FRONTMATTER_YAML_OPTIONS: YamlOptions = Object.freeze({
  prettyErrors: false,
  keepSourceTokens: true,
  uniqueKeys: false,
});

export const MISSING_CLOSING_FENCE_ERROR = "Frontmatter starts with --- but missing closing --- fence.";
export const INVALID_YAML_ERROR = "Invalid YAML frontmatter.";

export type PlainValue = null | string | number | boolean | PlainValue[] | { [key: string]: PlainValue };
export type PlainMapping = { [key: string]: PlainValue };
export type FrontmatterPath = Array<string | number>;
export type FrontmatterNodeKind = "null" | "array" | "object" | "string" | "number" | "boolean";

export interface FrontmatterNode {
  path: FrontmatterPath;
  label: string;
  kind: FrontmatterNodeKind;
  value: PlainValue;
  children: FrontmatterNode[];
}

export interface FrontmatterParse {
  hasOpeningFence: boolean;
  hasClosingFence: boolean;
  exists: boolean;
  yaml: string | null;
  body: string;
  bodyStart: number;
  frontmatterStart: number;
  frontmatterEnd: number | null;
  lineEnding: LineEnding;
  parseError: string | null;
  parsed: PlainMapping | null;
  nodes: FrontmatterNode[];
  /**
   * The keys of `parsed` in the order the block writes them (a plain object puts keys such as
   * "2024" first); absent where the parse was not made from a block.
   */
  keys?: string[];
}

export function isPlainMapping(value: unknown): value is PlainMapping {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** Any parsed value as plain data: collections element by element, other non-JSON values as text. */
export function toPlainValue(value: unknown): PlainValue {
  if (value === null || value === undefined) return null;
  if (typeof value === "string" || typeof value === "boolean") return value;
  if (typeof value === "number") return value;
  if (Array.isArray(value)) return value.map(toPlainValue);
  if (value instanceof Map) {
    const out: PlainMapping = {};
    for (const [key, entry] of value) setOwn(out, String(key), toPlainValue(entry));
    return out;
  }
  if (typeof value === "object" && Object.getPrototypeOf(value) === Object.prototype) {
    const out: PlainMapping = {};
    for (const [key, entry] of Object.entries(value)) setOwn(out, key, toPlainValue(entry));
    return out;
  }
  return String(value);
}

/** Sets a key as an own data property, so a key such as "__proto__" stays an ordinary key. */
export function setOwn(target: PlainMapping, key: string, value: PlainValue): void {
  Object.defineProperty(target, key, { value, enumerable: true, writable: true, configurable: true });
}

function kindOf(value: PlainValue): FrontmatterNodeKind {
  if (value === null) return "null";
  if (Array.isArray(value)) return "array";
  if (typeof value === "object") return "object";
  return typeof value as "string" | "number" | "boolean";
}

function buildNode(path: FrontmatterPath, label: string, value: PlainValue): FrontmatterNode {
  let children: FrontmatterNode[] = [];
  if (Array.isArray(value)) {
    children = value.map((item, index) => buildNode([...path, index], `[${index}]`, item));
  } else if (isPlainMapping(value)) {
    children = Object.entries(value).map(([key, item]) => buildNode([...path, key], key, item));
  }
  return { path, label, kind: kindOf(value), value, children };
}

/** The keys of `mapping`, in the order `order` gives them where it names them. */
export function orderedKeys(mapping: PlainMapping, order?: readonly string[]): string[] {
  const own = Object.keys(mapping);
  if (!order) return own;
  const seen = new Set<string>();
  const keys: string[] = [];
  for (const key of [...order, ...own]) {
    if (seen.has(key) || !Object.hasOwn(mapping, key)) continue;
    seen.add(key);
    keys.push(key);
  }
  return keys;
}

export function frontmatterNodes(mapping: PlainMapping | null, order?: readonly string[]): FrontmatterNode[] {
  if (!mapping) return [];
  return orderedKeys(mapping, order).map((key) => buildNode([key], key, mapping[key]!));
}

type YamlReading = { ok: true; value: PlainValue; keys: string[] } | { ok: false; error: string };

/** A mapping key as the plain data names it. */
const plainKey = (key: unknown): string => {
  if (isScalar(key)) return key.value === null || key.value === undefined ? "" : String(key.value);
  return String(key);
};

/** Parses YAML text into plain data (and the root keys in the text's order), or the first error's message. */
export function readYaml(yamlText: string): YamlReading {
  try {
    const doc = parseDocument(yamlText, FRONTMATTER_YAML_OPTIONS);
    if (doc.errors.length > 0) return { ok: false, error: doc.errors[0]?.message || INVALID_YAML_ERROR };
    const keys = isMap(doc.contents) ? doc.contents.items.map((pair) => plainKey(pair.key)) : [];
    return { ok: true, value: toPlainValue(doc.toJS()), keys };
  } catch (error) {
    // toJS refuses documents that expand too many aliases.
    return { ok: false, error: error instanceof Error && error.message ? error.message : INVALID_YAML_ERROR };
  }
}

export function parseFrontmatter(text: string): FrontmatterParse {
  const scan = scanFrontmatterFences(text);
  const base: FrontmatterParse = {
    hasOpeningFence: scan.hasOpeningFence,
    hasClosingFence: scan.hasClosingFence,
    exists: false,
    yaml: null,
    body: text.slice(scan.bodyStart),
    bodyStart: scan.bodyStart,
    frontmatterStart: scan.frontmatterStart,
    frontmatterEnd: null,
    lineEnding: scan.lineEnding,
    parseError: null,
    parsed: null,
    nodes: [],
  };
  if (!scan.hasOpeningFence) return base;
  if (!scan.hasClosingFence) return { ...base, body: "", parseError: MISSING_CLOSING_FENCE_ERROR };

  const yamlText = text.slice(scan.yamlStart ?? 0, scan.yamlEnd ?? 0);
  const reading = readYaml(yamlText);
  if (!reading.ok) {
    return { ...base, exists: true, yaml: yamlText, frontmatterEnd: scan.frontmatterEnd, parseError: reading.error };
  }
  const blank = yamlText.trim() === "";
  if (!isPlainMapping(reading.value) && !(blank && reading.value === null)) {
    // A list, a scalar, only comments or an explicit null: the fences are ordinary text.
    const start = scan.bomPrefix.length;
    return { ...base, hasOpeningFence: false, hasClosingFence: false, body: text.slice(start), bodyStart: start };
  }
  const parsed = isPlainMapping(reading.value) ? reading.value : null;
  return {
    ...base,
    exists: true,
    yaml: yamlText,
    frontmatterEnd: scan.frontmatterEnd,
    parsed,
    nodes: frontmatterNodes(parsed, reading.keys),
    keys: parsed ? orderedKeys(parsed, reading.keys) : [],
  };
}

/** The first YAML error of the editor document's frontmatter block, or null. */
export function frontmatterYamlError(doc: Text, scan: FenceScan): string | null {
  if (!scan.hasOpeningFence || !scan.hasClosingFence) return null;
  if (scan.yamlStart === null || scan.yamlEnd === null || scan.yamlEnd <= scan.yamlStart) return null;
  const reading = readYaml(doc.sliceString(scan.yamlStart, scan.yamlEnd));
  return reading.ok ? null : reading.error;
}

/** Whether a freshly read file opens read-only: the host says so, or the frontmatter key `readonly` does. */
export function isReadOnlySnapshot(snapshot: Pick<FileSnapshot, "text" | "readOnly">): boolean {
  if (snapshot.readOnly) return true;
  const { exists, parsed } = parseFrontmatter(snapshot.text);
  if (!exists || !parsed || !Object.prototype.hasOwnProperty.call(parsed, "readonly")) return false;
  const marker = parsed.readonly;
  return marker === true || marker === "true" || marker === "yes";
}
