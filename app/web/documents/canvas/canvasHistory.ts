// The canvas editor's text life cycle, without React: which text is current, what a commit
// reports, undo and redo over whole-text snapshots, and which incoming texts are the editor's own
// reports coming back (those are ignored, so a late echo never reverts a newer edit or breaks a
// drag).

export type CommitOutcome = { report: false } | { report: true; text: string };

export class CanvasTextHistory {
  private current: string;
  private undoStack: string[] = [];
  private redoStack: string[] = [];
  /** Texts reported to the document and not yet seen coming back, oldest first. */
  private awaitingEcho: string[] = [];

  constructor(text: string) {
    this.current = text;
  }

  get text(): string {
    return this.current;
  }

  get canUndo(): boolean {
    return this.undoStack.length > 0;
  }

  get canRedo(): boolean {
    return this.redoStack.length > 0;
  }

  /** A new text from the editor: pushed on the undo stack and reported unless it is unchanged. */
  commit(text: string): CommitOutcome {
    if (text === this.current) return { report: false };
    this.undoStack.push(this.current);
    this.redoStack = [];
    return this.report(text);
  }

  undo(): CommitOutcome {
    const previous = this.undoStack.pop();
    if (previous === undefined) return { report: false };
    this.redoStack.push(this.current);
    return this.report(previous);
  }

  redo(): CommitOutcome {
    const next = this.redoStack.pop();
    if (next === undefined) return { report: false };
    this.undoStack.push(this.current);
    return this.report(next);
  }

  /**
   * A text given to the editor from outside. Answers true when the editor must show it: it is
   * neither the current text nor one of the editor's own reports still on its way back.
   */
  receive(text: string): boolean {
    const echoed = this.awaitingEcho.indexOf(text);
    if (echoed >= 0) {
      // This report and every older one have arrived.
      this.awaitingEcho.splice(0, echoed + 1);
      return false;
    }
    if (text === this.current) return false;
    this.current = text;
    this.awaitingEcho = [];
    return true;
  }

  /** Another document: its text, with empty stacks. */
  reset(text: string): void {
    this.current = text;
    this.undoStack = [];
    this.redoStack = [];
    this.awaitingEcho = [];
  }

  private report(text: string): CommitOutcome {
    this.current = text;
    this.awaitingEcho.push(text);
    // A document that never echoes (a closed tab) must not grow this list without end.
    if (this.awaitingEcho.length > 64) this.awaitingEcho.shift();
    return { report: true, text };
  }
}
