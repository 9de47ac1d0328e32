// Files and folders dragged onto the window: the overlay while a drag is over it, and opening
// what a drop resolves to (notes found in dropped folders, each in a tab).

import { useCallback, useEffect, useState, type RefObject } from "react";
import type { DocumentController } from "../../documents/documentController";
import { contextFolderScope } from "../../lib/contextFolders";
import { recentFilePaths } from "../../lib/recentFiles";
import { getAppSettingsSnapshot } from "../../settings/store";
import { isEditableDocument } from "../../lib/documentKinds";
import { markdownDropResolve, quickOpenSetScope } from "../commands";
import { loadEditorWorkspace } from "../../documents/lazyLoads";
import type { DragDropPayload } from "../platform";
import { getWindowAdapter } from "../windowAdapter";
import { reportError, reportTo } from "../errorSink";

const yieldToEventLoop = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/** A drag is worth showing when it carries a document or something that looks like a folder. */
export function isDroppableSelection(paths: string[]): boolean {
  return paths.some((path) => {
    if (isEditableDocument(path)) return true;
    const segments = path.split(/[/\\]/);
    const last = segments[segments.length - 1] ?? "";
    return last.length > 0 && !last.includes(".");
  });
}

export function useDroppedFiles(
  controller: DocumentController,
  mounted: RefObject<boolean>,
  showNotice: (text: string) => void,
): { dragging: boolean; scanning: boolean } {
  const [dragging, setDragging] = useState(false);
  const [scanning, setScanning] = useState(false);

  const handleDroppedPaths = useCallback(
    async (paths: string[]) => {
      setScanning(true);
      try {
        const answer = await markdownDropResolve(paths);
        if (!answer?.paths?.length) return;
        const current = getAppSettingsSnapshot();
        const scope = [
          ...(answer.scopePaths ?? []),
          ...contextFolderScope(
            current.quickOpenContextFolders,
            recentFilePaths(),
            current.quickOpenContextFolderDismissals,
            current.quickOpenContextFolderSuppressions,
          ),
        ];
        quickOpenSetScope(scope).catch(reportTo("update the quick open folders"));
        if (answer.paths.length > 1) showNotice(`opened ${answer.paths.length} files`);
        loadEditorWorkspace().catch(reportTo("load the editor"));
        for (const [index, path] of answer.paths.entries()) {
          if (index > 0) await yieldToEventLoop();
          if (!mounted.current) return;
          await controller.openPathInWorkspace(path, { newTab: index > 0 });
        }
      } catch {
        // A drop that cannot be resolved opens nothing.
      } finally {
        if (mounted.current) setScanning(false);
      }
    },
    [controller, mounted, showNotice],
  );

  useEffect(() => {
    const subscription = getWindowAdapter()
      .onDragDropEvent((payload: DragDropPayload) => {
        const paths = Array.isArray(payload?.paths) ? payload.paths : [];
        if (payload?.type === "enter") setDragging(isDroppableSelection(paths));
        else if (payload?.type === "leave") setDragging(false);
        else if (payload?.type === "drop") {
          setDragging(false);
          void handleDroppedPaths(paths);
        }
      })
      .catch((error: unknown) => {
        reportError("listen for dropped files", error);
        return () => {};
      });
    return () => void subscription.then((stop) => stop());
  }, [handleDroppedPaths]);

  return { dragging, scanning };
}
