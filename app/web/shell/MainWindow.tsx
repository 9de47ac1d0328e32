// Placeholder for the main window's frame (title bar, tabs, workspace, status bar), which
// replaces this module. It already gives the window a drag strip so it can be moved.

import { DRAG_REGION_ATTRIBUTE } from "./platform/dragRegion";

export function MainWindow() {
  return (
    <div className="app-shell flex min-h-[100dvh] flex-col bg-background text-foreground">
      <div className="h-8 shrink-0 select-none" {...{ [DRAG_REGION_ATTRIBUTE]: "" }} aria-hidden="true" />
      <main className="flex flex-1 items-center justify-center text-sm text-muted-foreground">Orvex</main>
    </div>
  );
}

export default MainWindow;
