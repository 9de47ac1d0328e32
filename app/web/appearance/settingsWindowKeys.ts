// The keys that close the settings window. Escape closes it only when nothing inside the window
// handled it first: an open popup, menu, dialog or list, or the CSS editor (whose unsaved text a
// stray Escape would otherwise throw away). Ctrl/Cmd+W and Ctrl/Cmd+comma always close.

export interface CloseKeyEvent {
  key: string;
  code?: string;
  metaKey: boolean;
  ctrlKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  defaultPrevented: boolean;
}

const POPUP_SELECTOR = [
  "[role='dialog']",
  "[role='alertdialog']",
  "[role='menu']",
  "[role='listbox']",
  "[data-slot='popover-content']",
  "[data-slot='combobox-content']",
  "[data-slot='select-content']",
  "[data-slot='dropdown-menu-content']",
].join(",");

/** True when `event` asks to close the window by its keys alone. */
export function isSettingsCloseKey(event: CloseKeyEvent): boolean {
  if (event.key === "Escape") return true;
  if (!(event.metaKey || event.ctrlKey) || event.shiftKey || event.altKey) return false;
  return event.key.toLowerCase() === "w" || event.key === "," || event.code === "Comma";
}

/** Whether something in the page took this Escape: an open popup, or a target inside the CSS editor. */
export function escapeHandledInside(target: EventTarget | null, doc: Document = document): boolean {
  if (target instanceof Element && target.closest(".cm-editor")) return true;
  return doc.querySelector(POPUP_SELECTOR) !== null;
}

/**
 * Decides for one keydown. `handledInside` is what `escapeHandledInside` said when the key first
 * reached the window (before popups closed themselves).
 */
export function shouldCloseSettingsWindow(event: CloseKeyEvent, handledInside: boolean): boolean {
  if (!isSettingsCloseKey(event)) return false;
  if (event.key !== "Escape") return true;
  return !event.defaultPrevented && !handledInside;
}
