// The checkbox drawn in place of a task prefix ("- [ ] ") away from the cursor.

import { WidgetType } from "@codemirror/view";

export class TaskCheckboxWidget extends WidgetType {
  // No position: the widget moves with edits above it, and a click finds its line from the DOM.
  constructor(
    readonly checked: boolean,
    readonly containerWidth: number,
    readonly checkboxOffset: number,
  ) {
    super();
  }

  override eq(other: TaskCheckboxWidget): boolean {
    return (
      other.checked === this.checked &&
      other.containerWidth === this.containerWidth &&
      other.checkboxOffset === this.checkboxOffset
    );
  }

  toDOM(): HTMLElement {
    const widget = document.createElement("span");
    widget.className = this.checked ? "cm-task-checkbox-widget is-checked" : "cm-task-checkbox-widget";
    widget.setAttribute("role", "checkbox");
    widget.setAttribute("aria-checked", this.checked ? "true" : "false");
    widget.style.width = `${this.containerWidth}px`;
    widget.style.setProperty("--cm-task-checkbox-offset", `${this.checkboxOffset}px`);
    const box = document.createElement("span");
    box.className = "cm-task-checkbox-box";
    widget.appendChild(box);
    return widget;
  }

  // The task-toggling mousedown handler acts on clicks here.
  override ignoreEvent(): boolean {
    return false;
  }
}
