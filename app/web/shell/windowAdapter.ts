// The few operations on its own window that the views need.

import { appSetWindowTitle } from "./commands";
import { isMacOS } from "./environment";
import { getCurrentWindow, windowLabel, type CloseRequestedPayload, type DragDropPayload, type EventHandler } from "./platform";
import { reportTo } from "./errorSink";

export interface WindowAdapter {
  setTitle(title: string): Promise<void>;
  startDragging(): Promise<void>;
  destroy(): Promise<void>;
  onDragDropEvent(handler: EventHandler<DragDropPayload>): Promise<() => void>;
}

export function getWindowAdapter(): WindowAdapter {
  const current = getCurrentWindow();
  return {
    // On macOS the host's own command also moves the traffic-light buttons after a title change.
    setTitle: async (title) => {
      if (isMacOS()) await appSetWindowTitle(title);
      else await current.setTitle(title);
    },
    startDragging: () => current.startDragging(),
    destroy: () => current.destroy(),
    onDragDropEvent: (handler) => current.onDragDrop(handler),
  };
}

/** The window's label, the key of its session and its queue of files to open ("main" outside the shell). */
export function currentWindowLabel(): string {
  return windowLabel() ?? "main";
}

/** Asks the shell to close the window; a close interception gets the request first. */
export function closeCurrentWindow(): Promise<void> {
  return getCurrentWindow().close();
}

/** What a close handler may do beyond answering: keep a quitting program waiting for it. */
export interface CloseControl {
  /** The program is quitting or relaunching (not just this window closing). */
  quitting: boolean;
  /** Keeps a quitting program waiting for this window while it saves or asks the user. */
  holdExit(): Promise<void>;
}

/**
 * While registered, a request to close the window runs `beforeClose` first and then destroys the
 * window. `beforeClose` gets the request (its reason says whether the program is quitting) and may
 * answer false to keep the window open (for example while unsaved edits need the user's decision);
 * during a quit that calls the quit off. A quit that arrives while a close is already being decided
 * holds the program until that decision, which then counts for the quit too.
 */
export function interceptWindowClose(beforeClose: (request: CloseRequestedPayload, control: CloseControl) => unknown): Promise<() => void> {
  const current = getCurrentWindow();
  let closing = false;
  let quitRequested = false;
  const holdExit = () => current.holdExit().catch(reportTo("hold the quit while the window saves"));
  return current.onCloseRequested(async (request) => {
    if (request?.reason === "quit") quitRequested = true;
    if (closing) {
      if (request?.reason === "quit") await holdExit();
      return;
    }
    closing = true;
    try {
      let keepOpen = false;
      try {
        const control: CloseControl = { quitting: quitRequested, holdExit };
        keepOpen = (await beforeClose(request, control)) === false;
      } catch (error) {
        console.error("orvex: close handler failed", error);
      }
      if (!keepOpen) await current.destroy();
      else if (quitRequested) await current.cancelExit();
    } catch (error) {
      console.error("orvex: could not close the window", error);
    } finally {
      closing = false;
      quitRequested = false;
    }
  });
}
