// One pane of the workspace (the note, the canvas, the plain text view): while its code loads it
// shows the loading block, and a failure while loading or drawing it stays inside the pane. The
// tabs, the title bar and the other documents keep working, and the document's text is safe in
// its tab. Showing another document clears the failure.

import { Suspense, type ReactNode } from "react";
import { ErrorBoundary } from "../ErrorBoundary";

export function WorkspacePane({ name, documentKey, children }: { name: string; documentKey: string; children: ReactNode }) {
  return (
    <ErrorBoundary name={name} block resetKey={documentKey}>
      <Suspense fallback={<div className="workspace-loading" aria-busy="true" />}>{children}</Suspense>
    </ErrorBoundary>
  );
}
