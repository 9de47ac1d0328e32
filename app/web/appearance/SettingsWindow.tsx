// Placeholder for the settings window (categories, appearance page), which replaces this module.

import { DRAG_REGION_ATTRIBUTE } from "../shell/platform/dragRegion";

export default function SettingsWindow() {
  return (
    <div className="flex min-h-[100dvh] flex-col bg-background text-foreground">
      <div className="h-[38px] shrink-0 select-none" {...{ [DRAG_REGION_ATTRIBUTE]: "" }} aria-hidden="true" />
      <main className="flex flex-1 items-center justify-center text-sm text-muted-foreground">Settings</main>
    </div>
  );
}
