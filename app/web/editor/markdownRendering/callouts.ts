// Callouts: a blockquote whose first line is "[!type]" (or "!type") with an optional fold sign
// and title. Parsing is light (the live preview uses it too); rendering lives with the renderer.

import type { CalloutIconName } from "./calloutIcons";

export type CalloutKind =
  | "note"
  | "abstract"
  | "info"
  | "todo"
  | "tip"
  | "important"
  | "success"
  | "question"
  | "warning"
  | "caution"
  | "failure"
  | "danger"
  | "bug"
  | "example"
  | "quote";

export interface CalloutHeader {
  rawType: string;
  calloutType: string;
  normalizedType: CalloutKind;
  title: string;
  hasExplicitTitle: boolean;
  isFoldable: boolean;
  defaultFolded: boolean;
}

export interface ParsedCallout {
  metadata: CalloutHeader;
  bodyMarkdown: string;
}

const KIND_BY_TYPE: Record<string, CalloutKind> = {
  note: "note",
  abstract: "abstract",
  summary: "abstract",
  tldr: "abstract",
  info: "info",
  todo: "todo",
  tip: "tip",
  hint: "tip",
  important: "important",
  success: "success",
  check: "success",
  done: "success",
  question: "question",
  help: "question",
  faq: "question",
  warning: "warning",
  attention: "warning",
  caution: "caution",
  failure: "failure",
  fail: "failure",
  missing: "failure",
  danger: "danger",
  error: "danger",
  bug: "bug",
  example: "example",
  quote: "quote",
  cite: "quote",
};

export const CALLOUT_KINDS: readonly CalloutKind[] = [
  "note",
  "abstract",
  "info",
  "todo",
  "tip",
  "important",
  "success",
  "question",
  "warning",
  "caution",
  "failure",
  "danger",
  "bug",
  "example",
  "quote",
];

/** The icon of each kind: note, abstract and info share one, caution and danger share one. */
export const CALLOUT_ICON_OF: Record<CalloutKind, CalloutIconName> = {
  note: "note",
  abstract: "note",
  info: "note",
  todo: "todo",
  tip: "tip",
  important: "important",
  success: "success",
  question: "question",
  warning: "warning",
  caution: "caution",
  failure: "failure",
  danger: "caution",
  bug: "bug",
  example: "example",
  quote: "quote",
};

export function calloutKindOf(type: string): CalloutKind {
  return Object.hasOwn(KIND_BY_TYPE, type.trim().toLowerCase()) ? KIND_BY_TYPE[type.trim().toLowerCase()] : "note";
}

function typeInWords(type: string): string {
  const words = type
    .replace(/[_-]+/g, " ")
    .split(/\s+/)
    .filter((word) => word.length > 0)
    .map((word) => word.charAt(0).toUpperCase() + word.slice(1).toLowerCase());
  return words.length > 0 ? words.join(" ") : "Note";
}

const HEADER = /^(?:\[!([A-Za-z0-9_-]+)\]|!([A-Za-z0-9_-]+))([+-]?)[ \t]*(.*)$/;

export function parseCalloutHeader(line: string): CalloutHeader | null {
  const match = HEADER.exec(line.trim());
  if (!match) return null;
  const rawType = match[1] ?? match[2] ?? "";
  if (!rawType) return null;
  const fold = match[3];
  const written = match[4].trim();
  return {
    rawType,
    calloutType: rawType.toLowerCase(),
    normalizedType: calloutKindOf(rawType),
    title: written || typeInWords(rawType),
    hasExplicitTitle: written.length > 0,
    isFoldable: fold === "+" || fold === "-",
    defaultFolded: fold === "-",
  };
}

export function parseCalloutQuoteLine(line: string): CalloutHeader | null {
  const trimmed = line.trim();
  if (!trimmed.startsWith(">")) return null;
  return parseCalloutHeader(trimmed.slice(1).replace(/^\s/, ""));
}

const QUOTE_LINE = /^[ \t]{0,3}>[ \t]?(.*)$/;

export function parseCallout(raw: string): ParsedCallout | null {
  let text = raw.replace(/\r\n/g, "\n");
  if (text.endsWith("\n")) text = text.slice(0, -1);
  const lines: string[] = [];
  for (const line of text.split("\n")) {
    if (line.trim() === "") {
      lines.push("");
      continue;
    }
    const quoted = QUOTE_LINE.exec(line);
    if (quoted) lines.push(quoted[1]);
    else if (lines.length === 0) return null;
    else lines.push(line);
  }
  if (lines.length === 0) return null;
  const metadata = parseCalloutHeader(lines[0]);
  if (!metadata) return null;
  const rest = lines.slice(1);
  while (rest.length > 0 && rest[0].trim() === "") rest.shift();
  return { metadata, bodyMarkdown: rest.join("\n").trimEnd() };
}
