// Completion of the part after "#" in a wikilink: this note's headings, or after "#^" its block ids.
// A link into another note gets no candidates (its headings are not known here).

import type { CompletionContext, CompletionResult } from "@codemirror/autocomplete";
import { parseWikilinkBody } from "../markdownRendering/linkModel";
import { documentBlockIds, documentHeadings } from "../scrollTargets";

export const MAX_ANCHOR_COMPLETIONS = 80;

export function headingCompletions(context: CompletionContext): CompletionResult | null {
  const before = context.matchBefore(/\[\[[^\]\n]*$/);
  if (!before) return null;
  const typed = before.text.slice(2);
  const body = typed.split("|")[0]!.trim();
  if (!body.includes("#")) return null;
  const parsed = parseWikilinkBody(body);
  const block = body.includes("#^");
  const marker = block ? "#^" : "#";
  const part = (block ? parsed.blockId : parsed.heading) ?? "";
  const note = parsed.note.trim();
  const candidates = note ? [] : block ? documentBlockIds(context.state) : documentHeadings(context.state);
  const wanted = part.toLowerCase();
  const options = candidates
    .filter((candidate) => !wanted || candidate.toLowerCase().includes(wanted))
    .slice(0, MAX_ANCHOR_COMPLETIONS)
    .map((candidate) => ({ label: candidate, type: "property", apply: `${note}${marker}${candidate}` }));
  // Asked again on every keystroke: the list narrows as more is typed, and "#^" turns headings into block ids.
  // While an alias is typed after "|", a chosen heading replaces only the part before it: the alias stays.
  const bar = typed.indexOf("|");
  return { from: before.from + 2, ...(bar >= 0 ? { to: before.from + 2 + bar } : {}), options, filter: false };
}
