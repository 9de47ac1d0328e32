// The document body until the editor and canvas workspaces take over: the document's text in a
// plain text area that reports every edit, so saving, autosave and conflicts work end to end.

import type { ChangeEvent } from "react";

export interface PlainTextWorkspaceProps {
  filePath: string;
  documentText: string;
  fileReadOnly?: boolean;
  onDocumentTextChange: (text: string, options?: { dirty?: boolean }) => void;
}

export function PlainTextWorkspace({ filePath, documentText, fileReadOnly = false, onDocumentTextChange }: PlainTextWorkspaceProps) {
  return (
    <textarea
      className="plain-text-workspace"
      aria-label={`text of ${filePath}`}
      spellCheck={false}
      readOnly={fileReadOnly}
      value={documentText}
      onChange={(event: ChangeEvent<HTMLTextAreaElement>) => onDocumentTextChange(event.target.value, { dirty: true })}
    />
  );
}
