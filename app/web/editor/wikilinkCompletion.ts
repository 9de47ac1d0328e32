// Completion of wikilink targets after "[[": the link model ranks the note names.

import type { CompletionContext, CompletionResult, CompletionSource } from "@codemirror/autocomplete";
import { type LinkTarget, wikilinkCompletions } from "./markdownRendering/linkModel";
import { headingCompletions } from "./input/headingCompletion";

export function wikilinkCompletionSource(getTargets: () => readonly LinkTarget[]): CompletionSource {
  return (context: CompletionContext): CompletionResult | null => {
    const anchorPart = headingCompletions(context);
    if (anchorPart) return anchorPart;
    const before = context.matchBefore(/\[\[[^\]|#\n]*$/);
    if (!before) return null;
    const query = before.text.slice(2);
    return {
      from: before.from + 2,
      options: wikilinkCompletions(getTargets(), query).map((entry) => ({
        label: entry.label,
        detail: entry.detail,
        apply: entry.target,
        type: entry.create ? "text" : "variable",
      })),
      filter: false,
    };
  };
}
