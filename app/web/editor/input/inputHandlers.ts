// The editor's input extensions: task toggling, link clicks, table paste, and copy or cut as HTML.

import type { Extension } from "@codemirror/state";
import { type ClipboardGetters, copyAsHtmlHandlers, tablePasteHandler } from "./clipboardHandlers";
import { type LinkClickGetters, linkClickHandlers } from "./linkClicks";
import { taskToggleHandler } from "./taskToggle";
import "./findReplacePanel.css";

export function inputHandlers(getters: LinkClickGetters & ClipboardGetters): Extension {
  return [taskToggleHandler(), linkClickHandlers(getters), tablePasteHandler(), copyAsHtmlHandlers(getters)];
}
