// Lint of a note in live preview: frontmatter that does not parse, wikilinks that lead nowhere,
// and tables whose rows do not match their header.

import { ensureSyntaxTree, syntaxTree } from "@codemirror/language";
import { type Diagnostic, linter } from "@codemirror/lint";
import type { Extension, Text } from "@codemirror/state";
import { frontmatterYamlError, MISSING_CLOSING_FENCE_ERROR } from "../documents/frontmatter";
import { scanFrontmatterFencesInDoc } from "../documents/frontmatterFences";
import { linkTargetExists, type LinkTarget, wikilinkTargetText } from "./markdownRendering/linkModel";
import { collectCodeRanges, overlapsAny, type TextRange } from "./markdownRendering/math";
import { lintMarkdownTables } from "./markdownRendering/tableCheck";

/** How long the lint may spend parsing the rest of a long note to find its code. */
const CODE_PARSE_BUDGET_MS = 100;

const WIKILINK = /\[\[([^\]\n]+)\]\]/g;

/** `codeRanges` (sorted, disjoint) are code spans and blocks: a wikilink there is an example, not a link. */
export function linkDiagnostics(
  doc: Text,
  targets: readonly LinkTarget[],
  documentRelPath: string | null,
  codeRanges: readonly TextRange[] = [],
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
  for (let n = doc.lineAt(Math.min(bodyStart, doc.length)).number; n <= doc.lines; n += 1) {
    const line = doc.line(n);
    if (line.to < bodyStart || !line.text.includes("[[")) continue;
    for (const match of line.text.matchAll(WIKILINK)) {
      const target = wikilinkTargetText(match[1]);
      const from = line.from + match.index;
      if (!target || overlapsAny(codeRanges, from, from + match[0].length)) continue;
      if (linkTargetExists(targets, target, documentRelPath)) continue;
      diagnostics.push({ from, to: from + match[0].length, severity: "warning", message: `Unresolved wikilink: ${target}` });
    }
  }
  for (const diagnostic of lintMarkdownTables(doc)) {
    if (diagnostic.from >= bodyStart) diagnostics.push(diagnostic);
  }
  return diagnostics;
}

export function linkLint(getTargets: () => readonly LinkTarget[], getDocumentRelPath: () => string | null): Extension {
  return linter((view) => {
    const tree = ensureSyntaxTree(view.state, view.state.doc.length, CODE_PARSE_BUDGET_MS) ?? syntaxTree(view.state);
    return linkDiagnostics(view.state.doc, getTargets(), getDocumentRelPath(), collectCodeRanges(tree));
  });
}
