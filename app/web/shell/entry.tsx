// What every window's page runs when it loads: the first theme, then one of three views chosen
// by the page URL's query. Also the loaders that fetch the editor's code ahead of time.

import { lazy, StrictMode, Suspense, useEffect, type ComponentType } from "react";
import { createRoot, type Root } from "react-dom/client";
import { activeThemeFor, applyThemeClass, resolveThemeWithOverrides } from "../lib/theme/themeModel";
import { buildThemeColorsCss, buildTypographyCss, setThemeColorsCss, setThemeTypographyCss } from "../lib/theme/themeStylesheets";
import { AppSettingsProvider } from "../settings/AppSettingsProvider";
import { initialAppSettings } from "../settings/startupCache";
import { systemPrefersDark } from "../settings/store";
import { installThemeStylesheetsListener } from "./commands";
import { isMacOS } from "./environment";
import { ErrorBoundary } from "./ErrorBoundary";
import { installGlobalErrorSink, reportTo } from "./errorSink";
import { MainWindow } from "./MainWindow";
import { loadEditorWorkspace } from "../documents/lazyLoads";
import { expectNotePaint, installDragRegions, isInsideShell, markStartup } from "./platform";

export { isMacOS } from "./environment";

export type WindowRoute = "about" | "settings" | "main";

/** "aboutWindow=1" wins over "settingsWindow=1"; any other value selects the main window. */
export function routeFor(search: string): WindowRoute {
  const query = new URLSearchParams(search);
  if (query.get("aboutWindow") === "1") return "about";
  if (query.get("settingsWindow") === "1") return "settings";
  return "main";
}

/** Paints the theme of the start-up settings before the first render. */
export function applyInitialTheme(): void {
  const settings = initialAppSettings();
  const light = resolveThemeWithOverrides(settings.lightTheme, settings.lightThemeOverrides);
  const dark = resolveThemeWithOverrides(settings.darkTheme, settings.darkThemeOverrides);
  setThemeColorsCss(buildThemeColorsCss(light, dark));
  setThemeTypographyCss(buildTypographyCss(settings));
  applyThemeClass(activeThemeFor(settings, systemPrefersDark()));
}

export function LoadingFallback() {
  return <div className="flex min-h-[100dvh] items-center justify-center text-sm text-muted-foreground">Loading…</div>;
}

export { loadEditorWorkspace, memoizeLoad, preloadMarkdownEditor } from "../documents/lazyLoads";

const AboutWindow = lazy(() => import("./about/AboutWindow"));
const SettingsWindow = lazy(() => import("../appearance/SettingsWindow"));

function Lazy({ view: View }: { view: ComponentType }) {
  return (
    <Suspense fallback={<LoadingFallback />}>
      <View />
    </Suspense>
  );
}

export function WindowView({ route }: { route: WindowRoute }) {
  useEffect(() => markStartup("react-mounted"), []);
  if (route === "about") return <Lazy view={AboutWindow} />;
  if (route === "settings") return <Lazy view={SettingsWindow} />;
  return <MainWindow />;
}

/** Runs once when the page loads; returns the mounted root. */
export function windowRoute(search: string = window.location.search, container: HTMLElement | null = document.getElementById("root")): Root {
  markStartup("entry-run");
  const route = routeFor(search);
  // The main window shows a note or the workspace: its chunks load while React mounts and the
  // start asks the host which note to open, instead of after.
  if (route === "main") {
    expectNotePaint();
    loadEditorWorkspace().catch(reportTo("load the editor"));
  }
  // Platform-specific layout in the stylesheets (the title bar's room for window buttons).
  document.documentElement.dataset.platform = isMacOS() ? "macos" : "other";
  applyInitialTheme();
  installGlobalErrorSink();
  if (isInsideShell()) {
    installThemeStylesheetsListener();
    installDragRegions();
  }
  if (!container) throw new Error('The page has no element with the id "root" to mount into');
  const root = createRoot(container);
  root.render(
    <StrictMode>
      <AppSettingsProvider>
        <ErrorBoundary name="window" block>
          <WindowView route={route} />
        </ErrorBoundary>
      </AppSettingsProvider>
    </StrictMode>,
  );
  return root;
}
