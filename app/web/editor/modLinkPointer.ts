// The pointer cursor over links: over safe web links always, over any link with Ctrl (or Cmd)
// held, which also marks the editor root "cm-mod-link-pointer". Never consumes the events.

import type { Extension } from "@codemirror/state";
import { EditorView, ViewPlugin } from "@codemirror/view";
import { imageLinkAt } from "./markdownRendering/imageTargets";
import { isSafeExternalUrl, linkAt, wikilinkAt } from "./markdownRendering/linkModel";

/** Whether (x, y) lies on the text of from..to (a client rectangle of it, edges included). */
export function pointerOverRange(view: EditorView, from: number, to: number, x: number, y: number): boolean {
  try {
    const length = view.state.doc.length;
    const start = Math.min(Math.max(from, 0), length);
    const end = Math.min(Math.max(to, 0), length);
    if (end <= start) return false;
    const a = view.domAtPos(start);
    const b = view.domAtPos(end);
    const range = view.dom.ownerDocument.createRange();
    range.setStart(a.node, a.offset);
    range.setEnd(b.node, b.offset);
    for (const rect of Array.from(range.getClientRects())) {
      if (rect.width > 0 && rect.height > 0 && x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom) return true;
    }
    return false;
  } catch {
    return false;
  }
}

const modifierHeld = (event: MouseEvent | KeyboardEvent) => event.ctrlKey || event.metaKey;

export const modLinkPointer: Extension = ViewPlugin.fromClass(
  class {
    pointer: { x: number; y: number } | null = null;
    modifier = false;

    constructor(readonly view: EditorView) {}

    refresh() {
      const root = this.view.dom;
      const clear = () => {
        root.classList.remove("cm-mod-link-pointer");
        root.style.cursor = "";
      };
      if (!this.pointer) return clear();
      const { x, y } = this.pointer;
      const pos = this.view.posAtCoords({ x, y });
      if (pos === null) return clear();
      const doc = this.view.state.doc;
      const link = wikilinkAt(doc, pos) ?? imageLinkAt(doc, pos) ?? linkAt(doc, pos);
      if (!link) return clear();
      if (!this.modifier) {
        const web = linkAt(doc, pos);
        if (!web || !isSafeExternalUrl(web.url)) return clear();
      }
      if (!pointerOverRange(this.view, link.from, link.to, x, y)) return clear();
      root.style.cursor = "pointer";
      root.classList.toggle("cm-mod-link-pointer", this.modifier);
    }

    destroy() {
      this.view.dom.classList.remove("cm-mod-link-pointer");
      this.view.dom.style.cursor = "";
    }
  },
  {
    eventObservers: {
      mousemove(event) {
        this.pointer = { x: event.clientX, y: event.clientY };
        this.modifier = modifierHeld(event);
        this.refresh();
      },
      mouseleave() {
        this.pointer = null;
        this.refresh();
      },
      keydown(event) {
        this.modifier = modifierHeld(event) || event.key === "Control" || event.key === "Meta";
        this.refresh();
      },
      keyup(event) {
        this.modifier = modifierHeld(event);
        this.refresh();
      },
      blur() {
        this.pointer = null;
        this.modifier = false;
        this.refresh();
      },
    },
  },
);
