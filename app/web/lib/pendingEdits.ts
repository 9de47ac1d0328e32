// Edits that live outside a document's text for a moment (a table cell being typed in, written
// into the note after a pause) register here, so that whoever reads the texts for good (the
// window closing, the program quitting, a tab closing) can have them written in first.

const flushers = new Set<() => void>();

/** Registers `flush`, which writes held edits into their document now; answers its release. */
export function holdPendingEdits(flush: () => void): () => void {
  flushers.add(flush);
  return () => void flushers.delete(flush);
}

/** Writes every held edit into its document now. */
export function flushPendingEdits(): void {
  for (const flush of Array.from(flushers)) flush();
}
