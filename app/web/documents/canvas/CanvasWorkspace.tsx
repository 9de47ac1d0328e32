// The view of one open canvas document in the main window: the canvas editor with the files of
// the canvas's folder for its picker. It owns no document state: every edit goes to the main
// window through `onDocumentTextChange`.

import { useCallback, useEffect, useState } from "react";
import { isSafeExternalUrl } from "../../editor/markdownRendering/linkModel";
import { hostApi } from "../../shell/hostApi";
import { parentDirOf } from "../../shell/pathHelpers";
import type { AvailableFile } from "./CanvasDialogs";
import { JsonCanvasEditor } from "./JsonCanvasEditor";
import "./canvas.css";

export interface CanvasWorkspaceProps {
  filePath: string;
  documentText: string;
  /** The file cannot be written: the board is read-only. */
  fileReadOnly?: boolean;
  onOpenPath: (path: string) => Promise<unknown> | unknown;
  onDocumentTextChange: (text: string) => void;
}

/** Opens http, https and mailto addresses in the browser; anything else is not opened. */
export function openCanvasUrl(url: string, openExternal: (url: string) => Promise<{ ok: boolean }> = hostApi.app.openExternal): boolean {
  const value = url.trim();
  if (!isSafeExternalUrl(value)) return false;
  void openExternal(value);
  return true;
}

export function CanvasWorkspace({ filePath, documentText, fileReadOnly = false, onOpenPath, onDocumentTextChange }: CanvasWorkspaceProps) {
  const folderPath = parentDirOf(filePath) ?? filePath;
  const [availableFiles, setAvailableFiles] = useState<AvailableFile[]>([]);

  useEffect(() => {
    let current = true;
    hostApi.links
      .targets(folderPath)
      .then((answer) => {
        if (current) setAvailableFiles((answer?.targets ?? []).map((target) => ({ title: target.name, relPath: target.relPath })));
      })
      .catch(() => {
        if (current) setAvailableFiles([]);
      });
    return () => {
      current = false;
    };
  }, [folderPath, filePath]);

  const openPath = useCallback((path: string) => void onOpenPath(path), [onOpenPath]);

  return (
    <div className="editor-surface editor-mode-json-canvas">
      <div className="editor-pane">
        <JsonCanvasEditor
          filePath={filePath}
          folderPath={folderPath}
          contentText={documentText}
          availableFiles={availableFiles}
          fileReadOnly={fileReadOnly}
          onChangeText={onDocumentTextChange}
          onOpenPath={openPath}
          onOpenUrl={(url) => void openCanvasUrl(url)}
        />
      </div>
    </div>
  );
}

export default CanvasWorkspace;
