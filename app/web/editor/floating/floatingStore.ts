// The bridge between the editor view and its floating parts (slash menu, selection toolbar, link
// panel): the view plugin tells the store after every update that can move or change them, and
// the slash menu's keys get the first look at key presses while it is open.

import { type Extension, Prec, type StateEffectType } from "@codemirror/state";
import { EditorView, ViewPlugin, type ViewUpdate } from "@codemirror/view";

export class FloatingStore {
  view: EditorView | null = null;
  private readonly listeners = new Set<() => void>();
  /** Set while the slash menu is open: answers whether it used the key. */
  slashKeys: ((event: KeyboardEvent) => boolean) | null = null;
  /** Set by the floating parts: the editor lost the focus to `next` (null when nothing took it). */
  onBlur: ((next: Element | null) => void) | null = null;

  subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  emit(): void {
    for (const listener of [...this.listeners]) listener();
  }
}

export function floatingParts(store: FloatingStore, refresh: StateEffectType<null>): Extension {
  const plugin = ViewPlugin.define((view) => {
    store.view = view;
    queueMicrotask(() => store.emit());
    return {
      update(update: ViewUpdate) {
        if (
          update.docChanged ||
          update.selectionSet ||
          update.viewportChanged ||
          update.geometryChanged ||
          update.focusChanged ||
          update.transactions.some((tr) => tr.effects.some((effect) => effect.is(refresh)))
        ) {
          store.emit();
        }
      },
      destroy() {
        if (store.view === view) store.view = null;
        store.emit();
      },
    };
  });
  const keys = Prec.highest(
    EditorView.domEventHandlers({
      keydown(event) {
        if (!store.slashKeys || event.altKey || event.ctrlKey || event.metaKey || (event.shiftKey && event.key === "Tab")) return false;
        return store.slashKeys(event);
      },
      blur(event) {
        store.onBlur?.(event.relatedTarget as Element | null);
        return false;
      },
    }),
  );
  return [plugin, keys];
}
