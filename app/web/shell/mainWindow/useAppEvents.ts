// The host's events for a window: files opened from outside, the native menu's actions (run one
// after another) and notes the bridge changed on disk.

import { useEffect, useRef } from "react";
import type { DocumentController } from "../../documents/documentController";
import { listenAppEvent } from "../commands";

export type MenuHandlers = Record<string, () => Promise<unknown> | unknown>;

/** Paths named by the bridge match open paths regardless of case, separators and a trailing slash. */
export const bridgePathKey = (path: string) => path.replace(/\\/g, "/").replace(/\/+$/, "").toLowerCase();

/** `menuHandlers` may change on every rendering; the latest ones answer. */
export function useAppEvents(controller: DocumentController, menuHandlers: MenuHandlers): void {
  const handlers = useRef(menuHandlers);
  handlers.current = menuHandlers;
  useEffect(() => {
    let disposed = false;
    let menuQueue: Promise<unknown> = Promise.resolve();
    const unlisteners = [
      listenAppEvent<{ path?: unknown }>("orvex://open-file", (payload) => {
        if (typeof payload?.path === "string" && payload.path) void controller.openPathInWorkspace(payload.path);
      }),
      listenAppEvent<{ action?: unknown }>("orvex://menu", (payload) => {
        const handler = typeof payload?.action === "string" ? handlers.current[payload.action] : undefined;
        if (!handler) return;
        menuQueue = menuQueue.then(() => (disposed ? undefined : handler())).catch((error: unknown) => console.error("orvex: menu action failed", error));
      }),
      listenAppEvent<{ paths?: unknown }>("orvex://bridge-files-updated", async (payload) => {
        const paths = Array.isArray(payload?.paths) ? payload.paths.filter((path): path is string => typeof path === "string") : [];
        if (paths.length === 0) return;
        const keys = new Set(paths.map(bridgePathKey));
        for (const tab of controller.state.tabs) {
          if (disposed) return;
          const path = tab.document.path;
          if (!path || tab.document.dirty || !keys.has(bridgePathKey(path))) continue;
          await controller.loadFileIntoTab(tab.id, path);
        }
      }),
    ];
    return () => {
      disposed = true;
      for (const unlisten of unlisteners) void unlisten.then((stop) => stop());
    };
  }, [controller]);
}
