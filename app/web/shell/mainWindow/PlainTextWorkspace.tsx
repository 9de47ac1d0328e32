// The document body until the editor and canvas workspaces take over: the document's text in a
// plain text area that reports every edit, so saving, autosave and conflicts work end to end.

import { useEffect, useRef, type ChangeEvent } from "react";
import { focusIsFree } from "../focus";

export interface PlainTextWorkspaceProps {
  filePath: string;
  documentText: string;
  fileReadOnly?: boolean;
  onDocumentTextChange: (text: string, options?: { dirty?: boolean }) => void;
}

export function PlainTextWorkspace({ filePath, documentText, fileReadOnly = false, onDocumentTextChange }: PlainTextWorkspaceProps) {
  // A document just opened takes the keyboard focus (the window keys each document's view).
  const area = useRef<HTMLTextAreaElement>(null);
  useEffect(() => {
    const element = area.current;
    if (element && focusIsFree(element)) element.focus();
  }, []);
  return (
    <textarea
      ref={area}
      className="plain-text-workspace"
      aria-label={`text of ${filePath}`}
      spellCheck={false}
      readOnly={fileReadOnly}
      value={documentText}
      onChange={(event: ChangeEvent<HTMLTextAreaElement>) => onDocumentTextChange(event.target.value, { dirty: true })}
    />
  );
}
