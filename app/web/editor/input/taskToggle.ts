// Task items toggle by their checkbox or a click on their prefix, in either mode.

import type { Extension } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { TASK_PREFIX } from "../language/lineSyntax";
import { semanticRefreshEffect } from "../theme/semanticRefresh";
import { overlapsCode } from "./codeAt";

/** Swaps "[ ]" and "[x]" on a line (by number); false when the line is no task (one in a code block is text). */
export function toggleTaskAtLine(view: EditorView, lineNumber: number): boolean {
  const { doc } = view.state;
  if (view.state.readOnly || lineNumber < 1 || lineNumber > doc.lines) return false;
  const line = doc.line(lineNumber);
  const match = TASK_PREFIX.exec(line.text);
  if (!match || overlapsCode(view.state, line.from, line.from + match[0].length)) return false;
  const at = line.from + match[1]!.length + 1;
  view.dispatch({
    changes: { from: at, to: at + 1, insert: match[3] === " " ? "x" : " " },
    effects: semanticRefreshEffect.of(null),
    userEvent: "input.task",
  });
  return true;
}

export function taskToggleHandler(): Extension {
  return EditorView.domEventHandlers({
    mousedown(event, view) {
      if (event.button !== 0 || view.state.readOnly) return false;
      const { doc } = view.state;
      const box = (event.target as Element | null)?.closest?.<HTMLElement>(".cm-task-checkbox-widget");
      let lineNumber: number | null = null;
      if (box && view.contentDOM.contains(box)) {
        let from: number;
        try {
          from = view.posAtDOM(box);
        } catch {
          return false;
        }
        lineNumber = doc.lineAt(Math.min(Math.max(from, 0), doc.length)).number;
      } else {
        const pos = view.posAtCoords({ x: event.clientX, y: event.clientY });
        if (pos === null) return false;
        const line = doc.lineAt(pos);
        const match = TASK_PREFIX.exec(line.text);
        if (!match || pos - line.from >= match[0].length) return false;
        lineNumber = line.number;
      }
      if (!toggleTaskAtLine(view, lineNumber)) return false;
      event.preventDefault();
      return true;
    },
  });
}
