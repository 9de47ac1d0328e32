// Operations on the page's own window, through the shell's window facility.

import { invoke, listen, windowLabel, type EventHandler } from "./ipc";

export interface DragDropPayload {
  type: "enter" | "over" | "drop" | "leave";
  paths: string[];
  position: { x: number; y: number };
}

export interface CloseRequestedPayload {
  /** "close" for the window's own close, "quit" when the program is quitting or relaunching. */
  reason?: "close" | "quit";
}

export interface FocusChangedPayload {
  focused: boolean;
}

/** Events the shell sends about the window they concern. */
export const WINDOW_EVENTS = {
  closeRequested: "shell://close-requested",
  dragDrop: "shell://drag-drop",
  focusChanged: "shell://focus-changed",
} as const;

export interface CurrentWindow {
  /** The window's label, or null outside the shell. */
  readonly label: string | null;
  /** Acts like the window's close button: a close-requested listener gets the event instead. */
  close(): Promise<void>;
  /** Closes the window without raising close-requested. */
  destroy(): Promise<void>;
  startDragging(): Promise<void>;
  setTitle(title: string): Promise<void>;
  toggleMaximize(): Promise<void>;
  /**
   * While a handler is registered the window stays open when the user asks to close it; the
   * page decides and calls `destroy`.
   */
  onCloseRequested(handler: (request: CloseRequestedPayload) => void): Promise<() => void>;
  /** While the program quits: wait for this page without the usual time limit (it saves or asks). */
  holdExit(): Promise<void>;
  /** Calls the quit (or relaunch) off: the user kept edits that could not be saved. */
  cancelExit(): Promise<void>;
  onDragDrop(handler: EventHandler<DragDropPayload>): Promise<() => void>;
  onFocusChanged(handler: EventHandler<FocusChangedPayload>): Promise<() => void>;
}

async function windowCall(operation: string, args: Record<string, unknown> = {}): Promise<void> {
  await invoke(`plugin:window|${operation}`, args);
}

export function getCurrentWindow(): CurrentWindow {
  return {
    label: windowLabel(),
    close: () => windowCall("close"),
    destroy: () => windowCall("destroy"),
    startDragging: () => windowCall("start_dragging"),
    setTitle: (title) => windowCall("set_title", { title }),
    toggleMaximize: () => windowCall("toggle_maximize"),
    holdExit: () => windowCall("hold_exit"),
    cancelExit: () => windowCall("cancel_exit"),
    onCloseRequested: (handler) =>
      listen<CloseRequestedPayload | null>(WINDOW_EVENTS.closeRequested, (payload) => handler(payload ?? {})),
    onDragDrop: (handler) => listen(WINDOW_EVENTS.dragDrop, handler),
    onFocusChanged: (handler) => listen(WINDOW_EVENTS.focusChanged, handler),
  };
}
