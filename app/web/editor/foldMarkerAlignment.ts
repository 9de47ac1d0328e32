// Fold markers line up with the top of the largest text on their line (a heading's marker sits
// level with the heading, not with the line box above it). Runs once per animation frame.

import { type EditorView, ViewPlugin, type ViewUpdate } from "@codemirror/view";

function referenceTop(line: HTMLElement): number {
  let top = line.getBoundingClientRect().top;
  let largest = parseFloat(getComputedStyle(line).fontSize) || 0;
  for (const span of Array.from(line.querySelectorAll<HTMLElement>("span"))) {
    if (!span.textContent?.trim()) continue;
    const size = parseFloat(getComputedStyle(span).fontSize) || 0;
    if (size > largest * 1.04) {
      largest = size;
      top = span.getBoundingClientRect().top;
    }
  }
  return top;
}

export const foldMarkerAlignment = ViewPlugin.fromClass(
  class {
    frame = 0;

    constructor(readonly view: EditorView) {
      this.schedule();
    }

    update(update: ViewUpdate) {
      if (update.geometryChanged || update.viewportChanged || update.docChanged || update.heightChanged) this.schedule();
    }

    schedule() {
      if (this.frame || typeof requestAnimationFrame !== "function") return;
      this.frame = requestAnimationFrame(() => {
        this.frame = 0;
        this.align();
      });
    }

    align() {
      const markers = this.view.dom.querySelectorAll<HTMLElement>(".cm-foldGutter .cm-gutterElement");
      for (const marker of Array.from(markers)) {
        const span = marker.firstElementChild as HTMLElement | null;
        if (!span) continue;
        if (!marker.textContent?.trim()) {
          span.style.transform = "";
          continue;
        }
        const markerTop = marker.getBoundingClientRect().top;
        const block = this.view.lineBlockAtHeight(markerTop - this.view.documentTop + 1);
        const { node } = this.view.domAtPos(block.from);
        const element = (node.nodeType === 1 ? (node as Element) : node.parentElement)?.closest<HTMLElement>(".cm-line");
        if (!element) continue;
        const offset = referenceTop(element) - markerTop;
        span.style.transform = Math.abs(offset) < 0.5 ? "" : `translateY(${offset}px)`;
      }
    }

    destroy() {
      if (this.frame) cancelAnimationFrame(this.frame);
    }
  },
);
