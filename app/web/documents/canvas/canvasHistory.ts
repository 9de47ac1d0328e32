// The canvas editor's text life cycle, without React: which text is current, what a commit
// reports, undo and redo over whole-text snapshots, and which incoming texts are the editor's own
// reports coming back (those are ignored, so a late echo never reverts a newer edit or breaks a
// drag).

export type CommitOutcome = { report: false } | { report: true; text: string };

/** How far back undo reaches: a number of steps, and at most this many characters of snapshots. */
export interface HistoryLimits {
  steps: number;
  characters: number;
}

// Undo reaches back as far as memory allows: every step of a drag is a step of its own and holds
// the whole board's text, so only the size of the snapshots is bounded, not their number.
export const DEFAULT_HISTORY_LIMITS: HistoryLimits = { steps: Number.POSITIVE_INFINITY, characters: 64_000_000 };

export class CanvasTextHistory {
  private current: string;
  private undoStack: string[] = [];
  private undoCharacters = 0;
  private redoStack: string[] = [];
  /** Texts reported to the document and not yet seen coming back, oldest first. */
  private awaitingEcho: string[] = [];

  constructor(
    text: string,
    private readonly limits: HistoryLimits = DEFAULT_HISTORY_LIMITS,
  ) {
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
    this.pushUndo(this.current);
    this.redoStack = [];
    return this.report(text);
  }

  undo(): CommitOutcome {
    const previous = this.undoStack.pop();
    if (previous === undefined) return { report: false };
    this.undoCharacters -= previous.length;
    this.redoStack.push(this.current);
    return this.report(previous);
  }

  redo(): CommitOutcome {
    const next = this.redoStack.pop();
    if (next === undefined) return { report: false };
    this.pushUndo(this.current);
    return this.report(next);
  }

  /** Keeps the newest steps within the limits; the oldest are forgotten (the latest always stays). */
  private pushUndo(text: string): void {
    this.undoStack.push(text);
    this.undoCharacters += text.length;
    const { steps, characters } = this.limits;
    let drop = 0;
    while (this.undoStack.length - drop > 1 && (this.undoStack.length - drop > steps || this.undoCharacters > characters)) {
      this.undoCharacters -= this.undoStack[drop]!.length;
      drop += 1;
    }
    if (drop > 0) this.undoStack.splice(0, drop);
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
    this.undoCharacters = 0;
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
