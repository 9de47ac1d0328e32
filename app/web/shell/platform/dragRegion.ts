// Window dragging from page elements.
//
// WebKitGTK has no CSS app-region, so an element marked with the drag-region attribute becomes a
// handle here: a primary-button press on it starts a window drag, a double press toggles
// maximize. Presses on controls inside a region (buttons, links, form fields, editable text and
// anything marked no-drag) are left alone.

import { isInsideShell } from "./ipc";
import { getCurrentWindow } from "./window";
import { reportTo } from "../errorSink";

export const DRAG_REGION_ATTRIBUTE = "data-orvex-drag-region";
export const NO_DRAG_ATTRIBUTE = "data-orvex-no-drag";

const INTERACTIVE_SELECTOR = [
  "button",
  "a",
  "input",
  "select",
  "textarea",
  "label",
  "[contenteditable='']",
  "[contenteditable='true']",
  "[role='button']",
  "[role='menuitem']",
  `[${NO_DRAG_ATTRIBUTE}]`,
].join(",");

/** The drag region a press on `target` belongs to, or null when the press is not a drag. */
export function dragRegionOf(target: EventTarget | null): Element | null {
  let node: Node | null = target instanceof Node ? target : null;
  if (node && !(node instanceof Element)) node = node.parentElement;
  for (let element = node as Element | null; element; element = element.parentElement) {
    if (element.matches(INTERACTIVE_SELECTOR)) return null;
    if (element.hasAttribute(DRAG_REGION_ATTRIBUTE)) {
      return element.getAttribute(DRAG_REGION_ATTRIBUTE) === "false" ? null : element;
    }
  }
  return null;
}

function onMouseDown(event: MouseEvent): void {
  if (event.button !== 0 || event.defaultPrevented) return;
  if (!isInsideShell()) return;
  if (!dragRegionOf(event.target)) return;
  event.preventDefault();
  const window = getCurrentWindow();
  const operation = event.detail >= 2 ? window.toggleMaximize() : window.startDragging();
  operation.catch(reportTo("drag the window"));
}

/** Installs the document-wide drag handling; returns the function that removes it. */
export function installDragRegions(target: Document = document): () => void {
  target.addEventListener("mousedown", onMouseDown);
  return () => target.removeEventListener("mousedown", onMouseDown);
}
