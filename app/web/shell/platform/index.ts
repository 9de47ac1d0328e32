// The front end's only door to the desktop shell. See docs/bridge-protocol.md.

export {
  NO_SHELL_ERROR,
  getIpc,
  invoke,
  isInsideShell,
  listen,
  subscribe,
  windowLabel,
  type EventHandler,
  type OrvexIpc,
} from "./ipc";
export {
  WINDOW_EVENTS,
  getCurrentWindow,
  type CloseRequestedPayload,
  type CurrentWindow,
  type DragDropPayload,
  type FocusChangedPayload,
} from "./window";
export { homeDir, openUrl } from "./opener";
export { ASSET_URL_PREFIX, convertFileSrc } from "./assets";
export { DRAG_REGION_ATTRIBUTE, NO_DRAG_ATTRIBUTE, dragRegionOf, installDragRegions } from "./dragRegion";
export { NOTE_PAINTED_ATTRIBUTE, expectNotePaint, isNotePaintPending, markNotePainted, markStartup, whenNotePainted } from "./startup";
