// The window's document timers and the moments it must not lose text: autosave 700 ms after the
// last change of the tabs, the session 400 ms after it, on "pagehide" and before the window
// closes (after the dirty tabs are flushed), and the disk polling. They follow the tab store
// directly, so a change of the tabs re-renders nothing.

import { useStore } from "jotai";
import { useEffect, type RefObject } from "react";
import { SESSION_WRITE_DELAY_MS, type DocumentController } from "../../documents/documentController";
import { tabsStateAtom } from "../../documents/tabsState";
import { useDiskChangePolling } from "../../documents/useDocumentActions";
import { interceptWindowClose } from "../windowAdapter";
import { reportError } from "../errorSink";

export function useDocumentTimers(controller: DocumentController, mounted: RefObject<boolean>, startDone: RefObject<boolean>): void {
  const store = useStore();

  useEffect(() => {
    const persist = () => startDone.current && controller.persistWindowSession();
    let tabs = store.get(tabsStateAtom).tabs;
    controller.scheduleAutosave();
    let sessionTimer = setTimeout(persist, SESSION_WRITE_DELAY_MS);
    const unsubscribe = store.sub(tabsStateAtom, () => {
      const state = store.get(tabsStateAtom);
      if (state.tabs !== tabs) {
        tabs = state.tabs;
        controller.scheduleAutosave();
      }
      clearTimeout(sessionTimer);
      sessionTimer = setTimeout(persist, SESSION_WRITE_DELAY_MS);
    });
    return () => {
      unsubscribe();
      clearTimeout(sessionTimer);
    };
  }, [controller, store, startDone]);
  useEffect(() => () => controller.cancelAutosaves(), [controller]);

  useEffect(() => {
    const onPageHide = () => startDone.current && controller.persistWindowSession();
    window.addEventListener("pagehide", onPageHide);
    return () => window.removeEventListener("pagehide", onPageHide);
  }, [controller, startDone]);

  useEffect(() => {
    const registration = interceptWindowClose(async (_request, control) => {
      if (!mounted.current) return true;
      return controller.prepareWindowClose({ quitting: control.quitting, holdExit: control.holdExit });
    }).catch((error: unknown) => {
      reportError("watch for the window closing", error);
      return () => {};
    });
    return () => void registration.then((stop) => stop());
  }, [controller, mounted]);

  useDiskChangePolling(
    (tabId, path) => controller.loadFileIntoTab(tabId, path),
    (tabId) => controller.markTabDiskConflict(tabId),
    (tabId, snapshot) => controller.refreshTabDiskBaseline(tabId, snapshot),
  );
}
