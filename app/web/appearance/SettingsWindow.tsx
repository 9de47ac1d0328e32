// The settings window: a sidebar of categories and the selected page. It loads the installed font
// list once for the Appearance page, keeps this window's theme stylesheets in step with disk, and
// closes on Escape, Ctrl/Cmd+W and Ctrl/Cmd+comma.

import { FolderSearch, Link2, Palette, type LucideIcon } from "lucide-react";
import { lazy, Suspense, useEffect, useMemo, useState, type ComponentType } from "react";
import { useAppSettings } from "../settings/AppSettingsProvider";
import type { AppSettings } from "../lib/appSettings";
import { appearanceSettingsOf, getAppSettingsSnapshot, type AppearanceSettings } from "../settings/store";
import { onThemeStylesheetsChanged, settingsListSystemFonts } from "../shell/commands";
import { isMacOS } from "../shell/environment";
import type { SystemFont } from "../shell/hostTypes";
import { DRAG_REGION_ATTRIBUTE, getCurrentWindow, isInsideShell } from "../shell/platform";
import { AppearanceSettingsPage } from "./AppearanceSettingsPage";
import { escapeHandledInside, shouldCloseSettingsWindow } from "./settingsWindowKeys";
import { reloadThemeStylesheets, syncThemeStylesheets } from "../lib/theme/themeStylesheets";
import "./settingsWindow.css";
import { reportTo } from "../shell/errorSink";

export { SettingsRow, SettingsSection, SettingsSwitchRow, settingsErrorText } from "./settingsLayout";

const ContextFoldersPage = lazy(() => import("../quick-open/ContextFoldersPage"));

export type SettingsCategory = "appearance" | "context-folders" | "bridge";

interface CategoryInfo {
  id: SettingsCategory;
  label: string;
  icon: LucideIcon;
  title: string;
  lead: string;
}

export const SETTINGS_CATEGORIES: readonly CategoryInfo[] = [
  { id: "appearance", label: "Appearance", icon: Palette, title: "Appearance", lead: "Theme, colours, and typography for the editor." },
  {
    id: "context-folders",
    label: "Context folders",
    icon: FolderSearch,
    title: "Context folders",
    lead: "Folders included when you search with \u2318K. Recently opened files add their folder automatically.",
  },
  { id: "bridge", label: "Bridge", icon: Link2, title: "Bridge", lead: "Mirror external note sources as read-only Markdown in Finder." },
];

export function parseSettingsCategory(value: unknown): SettingsCategory | null {
  return value === "appearance" || value === "context-folders" || value === "bridge" ? value : null;
}

/** The categories this platform offers: the bridge on macOS only. */
export function visibleCategories(macOS: boolean = isMacOS()): CategoryInfo[] {
  return SETTINGS_CATEGORIES.filter((category) => category.id !== "bridge" || macOS);
}

export function useSettingsWindowSettings(): { settings: AppearanceSettings; updateSettings: (patch: Partial<AppSettings>) => Promise<void> } {
  const { settings, updateSettings } = useAppSettings();
  const appearance = useMemo(() => appearanceSettingsOf(settings), [settings]);
  return { settings: appearance, updateSettings };
}

/** The font list, asked for once per panel; a late answer after the panel went away is dropped. */
function useSystemFonts() {
  const [state, setState] = useState<{ fonts: SystemFont[]; loading: boolean; error: string | null }>({
    fonts: [],
    loading: true,
    error: null,
  });
  useEffect(() => {
    let alive = true;
    settingsListSystemFonts()
      .then((answer) => {
        if (alive) setState({ fonts: Array.isArray(answer?.fonts) ? answer.fonts : [], loading: false, error: null });
      })
      .catch((error: unknown) => {
        if (alive) {
          setState({ fonts: [], loading: false, error: error instanceof Error ? error.message : "Could not load installed fonts." });
        }
      });
    return () => {
      alive = false;
    };
  }, []);
  return state;
}

// Bridge settings come with the notes mirror; the category is never visible on Linux.
const BridgePage: ComponentType = () => null;

export function SettingsPanel({
  settings,
  onUpdate,
  requestedCategory = "appearance",
}: {
  settings: AppearanceSettings;
  onUpdate: (patch: Partial<AppSettings>) => Promise<void> | void;
  requestedCategory?: SettingsCategory;
}) {
  const categories = visibleCategories();
  const visible = (id: SettingsCategory) => categories.some((category) => category.id === id);
  const [active, setActive] = useState<SettingsCategory>(visible(requestedCategory) ? requestedCategory : "appearance");
  useEffect(() => {
    if (categories.some((category) => category.id === requestedCategory)) setActive(requestedCategory);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- follows the requested category only
  }, [requestedCategory]);
  const fonts = useSystemFonts();
  const current = categories.find((category) => category.id === active) ?? categories[0];

  return (
    <div className="settings-layout">
      <aside className="settings-sidebar" {...{ [DRAG_REGION_ATTRIBUTE]: "" }}>
        <nav className="settings-nav" aria-label="Settings categories">
          {categories.map(({ id, label, icon: Icon }) => (
            <button
              key={id}
              type="button"
              className={`settings-nav-item${id === active ? " settings-nav-item-active" : ""}`}
              aria-current={id === active ? "page" : undefined}
              onClick={() => setActive(id)}
            >
              <Icon className="size-4 shrink-0" aria-hidden="true" />
              <span>{label}</span>
            </button>
          ))}
        </nav>
      </aside>
      <div className="settings-content">
        <header className="settings-content-header">
          <h1 className="settings-content-title">{current.title}</h1>
          <p className="settings-content-lead">{current.lead}</p>
        </header>
        <div className="settings-content-body">
          {current.id === "appearance" && (
            <AppearanceSettingsPage
              settings={settings}
              onUpdate={onUpdate}
              systemFonts={fonts.fonts}
              loadingSystemFonts={fonts.loading}
              systemFontsError={fonts.error}
            />
          )}
          {current.id === "context-folders" && (
            <Suspense fallback={null}>
              <ContextFoldersPage />
            </Suspense>
          )}
          {current.id === "bridge" && <BridgePage />}
        </div>
      </div>
    </div>
  );
}

function useSettingsWindowLifecycle(): void {
  useEffect(() => {
    if (!isInsideShell()) return;
    syncThemeStylesheets(getAppSettingsSnapshot()).catch(reportTo("apply the theme stylesheets"));
    return onThemeStylesheetsChanged(() => {
      reloadThemeStylesheets().catch(reportTo("reload the theme stylesheets"));
    });
  }, []);

  useEffect(() => {
    const handledInside = new WeakMap<KeyboardEvent, boolean>();
    // Capture runs before popups close themselves on Escape, so an open one is still in the page.
    const onCapture = (event: KeyboardEvent) => {
      if (event.key === "Escape") handledInside.set(event, escapeHandledInside(event.target));
    };
    const onKeyDown = (event: KeyboardEvent) => {
      if (!shouldCloseSettingsWindow(event, handledInside.get(event) ?? false)) return;
      event.preventDefault();
      getCurrentWindow()
        .close()
        .catch(reportTo("close the settings window"));
    };
    window.addEventListener("keydown", onCapture, true);
    window.addEventListener("keydown", onKeyDown);
    return () => {
      window.removeEventListener("keydown", onCapture, true);
      window.removeEventListener("keydown", onKeyDown);
    };
  }, []);
}

export default function SettingsWindow() {
  const [requested] = useState<SettingsCategory>(
    () => parseSettingsCategory(new URLSearchParams(window.location.search).get("category")) ?? "appearance",
  );
  const { settings, updateSettings } = useSettingsWindowSettings();
  useSettingsWindowLifecycle();
  return (
    <div className="settings-window-root settings-scene-layer relative h-full min-h-0 min-w-0 overflow-hidden bg-background">
      <div className="settings-window-drag-strip" aria-hidden="true" {...{ [DRAG_REGION_ATTRIBUTE]: "" }} />
      <div className="settings-window-body flex min-h-0 min-w-0 flex-1 flex-col">
        <SettingsPanel settings={settings} onUpdate={updateSettings} requestedCategory={requested} />
      </div>
    </div>
  );
}
