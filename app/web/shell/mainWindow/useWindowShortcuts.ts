// The window's own shortcuts: Ctrl+W closes the active tab (the window when none is open) and
// Ctrl+, opens the settings.

import { useEffect } from "react";
import type { DocumentController } from "../../documents/documentController";
import { appOpenSettings } from "../commands";
import { closeCurrentWindow } from "../windowAdapter";
import { reportTo } from "../errorSink";

export function useWindowShortcuts(controller: DocumentController): void {
  useEffect(() => {
    const plainModifier = (event: KeyboardEvent) => (event.metaKey || event.ctrlKey) && !event.shiftKey && !event.altKey;
    const onKeyDownCapture = (event: KeyboardEvent) => {
      if (!plainModifier(event) || event.key.toLowerCase() !== "w") return;
      const { tabs, activeTabId } = controller.state;
      event.preventDefault();
      if (tabs.length === 0) {
        void closeCurrentWindow().catch(reportTo("close the window"));
        return;
      }
      const target = tabs.length === 1 ? tabs[0]!.id : activeTabId;
      if (target) void controller.closeTab(target);
    };
    const onKeyDown = (event: KeyboardEvent) => {
      if (!(event.metaKey || event.ctrlKey)) return;
      if (plainModifier(event) && event.key === ",") {
        event.preventDefault();
        void appOpenSettings("appearance").catch(reportTo("open the settings window"));
      }
    };
    window.addEventListener("keydown", onKeyDownCapture, true);
    window.addEventListener("keydown", onKeyDown);
    return () => {
      window.removeEventListener("keydown", onKeyDownCapture, true);
      window.removeEventListener("keydown", onKeyDown);
    };
  }, [controller]);
}
