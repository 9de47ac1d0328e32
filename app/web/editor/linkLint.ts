// Lint of a note in live preview: frontmatter that does not parse, wikilinks that lead nowhere,
// and tables whose rows do not match their header.

import { ensureSyntaxTree, syntaxTree } from "@codemirror/language";
import { type Diagnostic, linter } from "@codemirror/lint";
import type { Extension, Text } from "@codemirror/state";
import { frontmatterYamlError, MISSING_CLOSING_FENCE_ERROR } from "../lib/frontmatter/frontmatter";
import { scanFrontmatterFencesInDoc } from "../lib/frontmatter/frontmatterFences";
import { wikilinksIn } from "../lib/wikilinks";
import { linkTargetExists, type LinkTarget, wikilinkTargetText } from "./markdownRendering/linkModel";
import { collectCodeRanges, overlapsAny, type TextRange } from "./markdownRendering/math";
import { lintMarkdownTables } from "./markdownRendering/tableCheck";

/** How long the lint may spend parsing the rest of a long note to find its code. */
const CODE_PARSE_BUDGET_MS = 100;


/**
 * Above this length only the lines in view are linted (and tables not at all): a whole-note pass
 * over a note of millions of characters would hold up typing for seconds.
 */
export const WHOLE_NOTE_LINT_LIMIT = 500_000;

/**
 * `codeRanges` (sorted, disjoint) are code spans and blocks: a wikilink there is an example, not a
 * link. `ranges` limits the pass to those parts of the note (tables are then not checked).
 */
export function linkDiagnostics(
  doc: Text,
  targets: readonly LinkTarget[],
  documentRelPath: string | null,
  codeRanges: readonly TextRange[] = [],
  ranges: ReadonlyArray<{ from: number; to: number }> | null = null,
): Diagnostic[] {
  const diagnostics: Diagnostic[] = [];
  const scan = scanFrontmatterFencesInDoc(doc);
  if (scan.hasOpeningFence && !scan.hasClosingFence) {
    diagnostics.push({ from: 0, to: Math.min(3, doc.length), severity: "error", message: MISSING_CLOSING_FENCE_ERROR });
  } else if (scan.hasOpeningFence) {
    const error = frontmatterYamlError(doc, scan);
    if (error) diagnostics.push({ from: 0, to: scan.frontmatterEnd ?? scan.bodyStart, severity: "error", message: error });
  }
  const bodyStart = scan.hasOpeningFence ? scan.bodyStart : 0;
  for (const range of ranges ?? [{ from: 0, to: doc.length }]) {
    const first = doc.lineAt(Math.min(Math.max(bodyStart, range.from), doc.length)).number;
    const last = doc.lineAt(Math.min(range.to, doc.length)).number;
    for (let n = first; n <= last; n += 1) {
      const line = doc.line(n);
      if (line.to < bodyStart || !line.text.includes("[[")) continue;
      for (const link of wikilinksIn(line.text)) {
        const target = wikilinkTargetText(link.body);
        const from = line.from + link.from;
        const to = line.from + link.to;
        if (!target || overlapsAny(codeRanges, from, to)) continue;
        if (linkTargetExists(targets, target, documentRelPath)) continue;
        diagnostics.push({ from, to, severity: "warning", message: `Unresolved wikilink: ${target}` });
      }
    }
  }
  if (ranges) return diagnostics;
  for (const diagnostic of lintMarkdownTables(doc)) {
    if (diagnostic.from >= bodyStart) diagnostics.push(diagnostic);
  }
  return diagnostics;
}

export function linkLint(getTargets: () => readonly LinkTarget[], getDocumentRelPath: () => string | null): Extension {
  return linter((view) => {
    const long = view.state.doc.length > WHOLE_NOTE_LINT_LIMIT;
    // A long note's code is read only as far as the parser has got (no extra parse for the lint).
    const tree = long ? syntaxTree(view.state) : (ensureSyntaxTree(view.state, view.state.doc.length, CODE_PARSE_BUDGET_MS) ?? syntaxTree(view.state));
    return linkDiagnostics(view.state.doc, getTargets(), getDocumentRelPath(), collectCodeRanges(tree), long ? view.visibleRanges : null);
  });
}
