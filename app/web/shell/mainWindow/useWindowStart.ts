// What a window opens when its page starts: the file the host queued for it, else its saved tabs.

import { useEffect, useRef, type RefObject } from "react";
import type { DocumentController } from "../../documents/documentController";
import { takePendingOpenFile } from "../commands";
import { loadEditorWorkspace } from "../../documents/lazyLoads";
import { reportTo } from "../errorSink";
import { markNotePainted, markStartup } from "../platform";
import { getActiveTab, type DocumentTab } from "../../documents/tabsState";
import { fileKindOf } from "../../lib/documentKinds";

/**
 * Whether the tab a start left active paints no note: none open, its opening failed, or it is a
 * canvas or another file that the note's editor does not show.
 */
export function startPaintsNoNote(active: DocumentTab | null | undefined): boolean {
  if (!active || active.document.error) return true;
  const path = active.document.path;
  return !path || fileKindOf(path) !== "markdown";
}

/** Whether the view is mounted, for answers that arrive after it went. */
export function useMountedRef(): RefObject<boolean> {
  const mounted = useRef(false);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  return mounted;
}

/**
 * Asks once per page (also when the view is mounted twice). The answer's ref turns true once the
 * start is done: until then the (still empty) tabs must not be written over the session they are
 * about to restore.
 */
export function useWindowStart(controller: DocumentController, mounted: RefObject<boolean>): RefObject<boolean> {
  const startRequested = useRef(false);
  const startDone = useRef(false);
  useEffect(() => {
    loadEditorWorkspace().catch(reportTo("load the editor"));
    if (startRequested.current) return;
    startRequested.current = true;
    takePendingOpenFile()
      .then(async (answer) => {
        if (!mounted.current) return;
        try {
          markStartup("start-answered");
          if (answer?.path) await controller.openPathInWorkspace(answer.path);
          else await controller.restoreWindowSession();
          markStartup("note-opened");
        } finally {
          startDone.current = true;
        }
      })
      .catch(() => {
        // Without an answer nothing is opened and the session is not restored.
        startDone.current = true;
      })
      // A start that opened no note (or failed, or opened a canvas) shows no note to wait for: the
      // host's drawing of it gives way to the page now, and work held back for the note runs now,
      // not at its time limit.
      .finally(() => {
        if (mounted.current && startPaintsNoNote(getActiveTab(controller.state))) markNotePainted();
      });
  }, [controller, mounted]);
  return startDone;
}
