// Lint of a note in live preview: frontmatter that does not parse, wikilinks that lead nowhere,
// and tables whose rows do not match their header.

import { type Diagnostic, linter } from "@codemirror/lint";
import type { Extension, Text } from "@codemirror/state";
import { frontmatterYamlError, MISSING_CLOSING_FENCE_ERROR } from "../documents/frontmatter";
import { scanFrontmatterFencesInDoc } from "../documents/frontmatterFences";
import { linkTargetExists, type LinkTarget } from "./markdownRendering/linkModel";
import { lintMarkdownTables } from "./markdownRendering/tableCheck";

const WIKILINK = /\[\[([^\]\n]+)\]\]/g;

export function linkDiagnostics(doc: Text, targets: readonly LinkTarget[], documentRelPath: string | null): Diagnostic[] {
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
      const pipe = match[1].indexOf("|");
      const target = (pipe < 0 ? match[1] : match[1].slice(0, pipe)).trim();
      if (!target || linkTargetExists(targets, target, documentRelPath)) continue;
      const from = line.from + match.index;
      diagnostics.push({ from, to: from + match[0].length, severity: "warning", message: `Unresolved wikilink: ${target}` });
    }
  }
  for (const diagnostic of lintMarkdownTables(doc)) {
    if (diagnostic.from >= bodyStart) diagnostics.push(diagnostic);
  }
  return diagnostics;
}

export function linkLint(getTargets: () => readonly LinkTarget[], getDocumentRelPath: () => string | null): Extension {
  return linter((view) => linkDiagnostics(view.state.doc, getTargets(), getDocumentRelPath()));
}
