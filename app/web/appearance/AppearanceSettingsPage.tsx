// The Appearance page of the settings window: mode, theme source (profiles on disk), editing
// mode (Simple Mode controls or the CSS source editor), colour overrides and typography.

import { Fragment, lazy, Suspense, useCallback, useEffect, useMemo, useState } from "react";
import type { AppSettings, ThemeEditorMode } from "../lib/appSettings";
import { THEME_EDITOR_MODE_LABELS, THEME_EDITOR_MODES, TYPOGRAPHY_THEME_IDS, TYPOGRAPHY_THEME_LABELS } from "../lib/appSettings";
import type { AppearanceSettings } from "../settings/store";
import { hostApi } from "../shell/hostApi";
import { reportTo } from "../shell/errorSink";
import type { SystemFont, ThemeSupportFiles } from "../shell/hostTypes";
import { isInsideShell } from "../shell/platform";
import { Button, Select, SelectContent, SelectGroup, SelectItem, SelectTrigger, SelectValue, ToggleGroup, ToggleGroupItem } from "../shell/ui";
import { AppearanceModePicker, NumberSlider, ThemeOverrideControls, ThemeSwatchCard } from "./appearanceControls";
import { typographyPresetPatch } from "./appearanceControlModel";
import { FontPicker } from "./FontPicker";
import { SettingsRow, SettingsSection } from "./settingsLayout";
import { CreateThemeFolderDialog, SwitchToSimpleModeDialog } from "./themeFolderDialogs";
import { GENERATED_PROFILE, GENERATED_PROFILE_LABEL, profileDisplayName, sortProfilesForDisplay, type ThemeProfileEntry } from "../lib/theme/themeModel";
import { writeGeneratedThemeFiles } from "../lib/theme/themeStylesheets";

// The CSS editor (CodeMirror) loads only when Source Code is chosen, so the window paints sooner.
const ThemeSourceEditor = lazy(() => import("./ThemeSourceEditor").then((module) => ({ default: module.ThemeSourceEditor })));

export interface AppearanceSettingsPageProps {
  settings: AppearanceSettings;
  onUpdate: (patch: Partial<AppSettings>) => Promise<void> | void;
  systemFonts: readonly SystemFont[];
  loadingSystemFonts: boolean;
  systemFontsError: string | null;
}

export function ThemeSourceNotice({ title, subtitle }: { title: string; subtitle: string }) {
  return (
    <div className="theme-source-notice mb-4 rounded-lg border border-amber-500/30 bg-amber-500/10 px-3 py-2.5" role="status">
      <p className="text-sm font-medium">{title}</p>
      <p className="mt-0.5 text-xs text-muted-foreground">{subtitle}</p>
    </div>
  );
}

const quietAction = "settings-quiet-action cursor-pointer bg-transparent p-0 text-xs";

export function AppearanceSettingsPage({ settings, onUpdate, systemFonts, loadingSystemFonts, systemFontsError }: AppearanceSettingsPageProps) {
  const inShell = isInsideShell();
  const update = useCallback((patch: Partial<AppSettings>) => void Promise.resolve(onUpdate(patch)).catch(reportTo("save the appearance settings")), [onUpdate]);
  const [customizeMode, setCustomizeMode] = useState<"light" | "dark">("light");
  const [supportFiles, setSupportFiles] = useState<ThemeSupportFiles | null>(null);
  const [profiles, setProfiles] = useState<ThemeProfileEntry[]>([]);
  const [profilesLoaded, setProfilesLoaded] = useState(false);
  const [confirmSimpleOpen, setConfirmSimpleOpen] = useState(false);
  const [advancedDirty, setAdvancedDirty] = useState(false);
  const [createOpen, setCreateOpen] = useState(false);
  const [exportOpen, setExportOpen] = useState(false);

  const mode: ThemeEditorMode = settings.themeEditorMode;
  const profile = settings.diskThemeProfile;
  const isGenerated = profile === GENERATED_PROFILE;

  const refreshProfiles = useCallback(async () => {
    const answer = await hostApi.theme.listProfiles();
    setProfiles(Array.isArray(answer?.profiles) ? answer.profiles : []);
    setProfilesLoaded(true);
  }, []);

  useEffect(() => {
    if (!inShell) return;
    hostApi.theme.supportFiles().then(setSupportFiles, reportTo("find the theme files"));
    refreshProfiles().catch(reportTo("list the theme profiles"));
  }, [inShell, profile, refreshProfiles]);

  useEffect(() => {
    if (mode !== "advanced") setAdvancedDirty(false);
  }, [mode]);

  const sortedProfiles = useMemo(() => sortProfilesForDisplay(profiles), [profiles]);
  const profileMissing = !profilesLoaded || !sortedProfiles.some((entry) => entry.folder === profile);
  const activeLabel = isGenerated ? GENERATED_PROFILE_LABEL : profileDisplayName(profile, sortedProfiles);
  const labelOf = (folder: string) => profileDisplayName(folder, sortedProfiles);

  const createProfile = async (displayName: string) => {
    const created = await hostApi.theme.createUserProfile(displayName);
    await refreshProfiles().catch(reportTo("list the theme profiles"));
    update({ diskThemeProfile: created.folder });
  };

  const chooseEditorMode = (value: unknown) => {
    if (value === "advanced") update({ themeEditorMode: "advanced" });
    else if (value === "ui") {
      if (mode === "advanced" && advancedDirty) setConfirmSimpleOpen(true);
      else update({ themeEditorMode: "ui" });
    }
  };

  let notice: { title: string; subtitle: string } | null = null;
  if (profileMissing) {
    notice = {
      title: "Theme source unavailable",
      subtitle: `\u201c${profile}\u201d isn't on disk. Reset to ${GENERATED_PROFILE_LABEL} or pick another folder below.`,
    };
  } else if (!isGenerated) {
    notice = {
      title: `Custom theme: ${activeLabel}`,
      subtitle: `Customize and Typography below only affect ${GENERATED_PROFILE_LABEL}. Edit this theme in Source Code, or switch theme source back.`,
    };
  }

  const quietActions: Array<{ key: string; label: string; run: () => void }> = [{ key: "new", label: "new folder", run: () => setCreateOpen(true) }];
  if (isGenerated) quietActions.push({ key: "export", label: "save appearance", run: () => setExportOpen(true) });
  if (profileMissing) {
    quietActions.push({ key: "reset", label: `reset to ${GENERATED_PROFILE_LABEL.toLowerCase()}`, run: () => update({ diskThemeProfile: GENERATED_PROFILE }) });
  }

  const editingLead =
    mode === "advanced"
      ? isGenerated
        ? "Source Code edits the CSS files directly. Simple controls are hidden so they don't drift."
        : "Edits the CSS files for this theme folder on disk."
      : isGenerated
        ? "Adjust colours and typography below, or switch to Source Code to edit the CSS files directly."
        : "Switch to Source Code to edit this theme's CSS files on disk.";

  return (
    <div className="appearance-settings-page">
      {notice && <ThemeSourceNotice title={notice.title} subtitle={notice.subtitle} />}

      <SettingsSection title="Theme" lead="Light or dark, plus where the active theme lives on disk.">
        <SettingsRow label="Mode" align="start" controlClassName="settings-panel-row-control-wide">
          {(labelId) => (
            <AppearanceModePicker settings={settings} appearance={settings.appearance} labelId={labelId} onChange={(appearance) => update({ appearance })} />
          )}
        </SettingsRow>
        {inShell && (
          <SettingsRow
            label="Theme source"
            align="start"
            controlClassName="settings-panel-row-control-wide"
            description={isGenerated ? "Simple mode controls below update the generated theme CSS. Orvex keeps those files in sync while App settings is selected." : undefined}
          >
            {(labelId) => (
              <div className="flex flex-col">
                <Select
                  value={profile}
                  onValueChange={(next) => {
                    if (typeof next === "string" && next !== "") update({ diskThemeProfile: next });
                  }}
                >
                  <SelectTrigger className="settings-select w-full min-w-0 theme-source-select" aria-labelledby={labelId}>
                    <SelectValue>{(value: string) => (profileMissing && value === profile && !sortedProfiles.some((p) => p.folder === value) ? `${value} (unavailable)` : labelOf(value))}</SelectValue>
                  </SelectTrigger>
                  <SelectContent align="end" className="settings-select-content">
                    <SelectGroup>
                      {sortedProfiles.map((entry) => (
                        <SelectItem key={entry.folder} value={entry.folder}>
                          {labelOf(entry.folder)}
                        </SelectItem>
                      ))}
                      {profileMissing && !sortedProfiles.some((entry) => entry.folder === profile) && (
                        <SelectItem value={profile}>{`${profile} (unavailable)`}</SelectItem>
                      )}
                    </SelectGroup>
                  </SelectContent>
                </Select>
                <div className="settings-quiet-actions">
                  {quietActions.map((action, index) => (
                    <Fragment key={action.key}>
                      {index > 0 && <span aria-hidden="true">·</span>}
                      <button type="button" className={quietAction} onClick={action.run}>
                        {action.label}
                      </button>
                    </Fragment>
                  ))}
                </div>
              </div>
            )}
          </SettingsRow>
        )}
        {supportFiles && (
          <details className="theme-files-details mt-2 text-xs">
            <summary className="cursor-pointer text-muted-foreground">Theme files and backdrops</summary>
            <div className="mt-2 flex flex-col gap-1.5">
              <code className="font-mono text-[11px] break-all">{supportFiles.colorsPath}</code>
              <code className="font-mono text-[11px] break-all">{supportFiles.typographyPath}</code>
              {inShell && (
                <Button
                  variant="outline"
                  size="sm"
                  className="settings-action-button self-start"
                  onClick={() => void hostApi.app.revealInFinder(supportFiles.supportDir).catch(reportTo("show the theme folder"))}
                >
                  Reveal in Finder
                </Button>
              )}
              <p className="text-muted-foreground">
                Optional backdrop files in the same folder: <code className="font-mono">background.webm</code>,{" "}
                <code className="font-mono">background.mp4</code>, <code className="font-mono">background.png</code>, or{" "}
                <code className="font-mono">background.jpg</code>. Video loops; images are static.
              </p>
            </div>
          </details>
        )}
      </SettingsSection>

      {inShell && (
        <SettingsSection title="Editing mode" lead={editingLead}>
          <SettingsRow label="Editor">
            {(labelId) => (
              <Select value={mode} onValueChange={chooseEditorMode}>
                <SelectTrigger className="settings-select w-full md:w-[220px] theme-editor-mode-select" aria-labelledby={labelId}>
                  <SelectValue>{(value: ThemeEditorMode) => THEME_EDITOR_MODE_LABELS[value] ?? value}</SelectValue>
                </SelectTrigger>
                <SelectContent align="end" className="settings-select-content">
                  <SelectGroup>
                    {THEME_EDITOR_MODES.map((value) => (
                      <SelectItem key={value} value={value}>
                        {THEME_EDITOR_MODE_LABELS[value]}
                      </SelectItem>
                    ))}
                  </SelectGroup>
                </SelectContent>
              </Select>
            )}
          </SettingsRow>
        </SettingsSection>
      )}

      {mode === "advanced" && inShell && (
        <SettingsSection title="Theme files" lead="On-disk CSS for the theme source above. Edits save back to the same files.">
          <Suspense fallback={null}>
            <ThemeSourceEditor fontSize={settings.fontSize} onDirtyChange={setAdvancedDirty} />
          </Suspense>
        </SettingsSection>
      )}

      {mode === "ui" && (
        <>
          <SettingsSection
            title="Customize"
            lead={
              isGenerated
                ? `Tune light and dark colours and contrast. Changes save to ${GENERATED_PROFILE_LABEL}.`
                : `Only applies when theme source is ${GENERATED_PROFILE_LABEL}. Switch back to use these controls.`
            }
          >
            <ToggleGroup
              aria-label="Light or dark theme to customize"
              value={[customizeMode]}
              onValueChange={(value: unknown[]) => {
                const next = value[0];
                if (next === "light" || next === "dark") setCustomizeMode(next);
              }}
              variant="default"
              size="sm"
              spacing={4}
              className="settings-appearance-customize-toggle settings-theme-toggle shrink-0"
            >
              {(["light", "dark"] as const).map((value) => (
                <ToggleGroupItem
                  key={value}
                  value={value}
                  className="settings-theme-toggle-item h-8 min-h-8 flex-1 justify-center px-3 text-[13px] font-medium leading-none"
                >
                  {value === "light" ? "Light" : "Dark"}
                </ToggleGroupItem>
              ))}
            </ToggleGroup>
            <h4 className="sr-only">Theme preview</h4>
            <div className="my-3">
              <ThemeSwatchCard
                label={customizeMode === "light" ? "Light" : "Dark"}
                themeId={customizeMode === "light" ? settings.lightTheme : settings.darkTheme}
                overrides={customizeMode === "light" ? settings.lightThemeOverrides : settings.darkThemeOverrides}
              />
            </div>
            <ThemeOverrideControls mode={customizeMode} settings={settings} onUpdate={update} />
          </SettingsSection>

          <SettingsSection title="Typography" lead={isGenerated ? "Fonts and sizing for the editor and preview." : `Only applies when theme source is ${GENERATED_PROFILE_LABEL}.`}>
            <SettingsRow label="Preset">
              {(labelId) => (
                <Select
                  value={settings.typographyTheme}
                  onValueChange={(next) => {
                    if (typeof next === "string") update(typographyPresetPatch(next));
                  }}
                >
                  <SelectTrigger className="settings-select w-full md:w-[220px]" aria-labelledby={labelId}>
                    <SelectValue>{(value: keyof typeof TYPOGRAPHY_THEME_LABELS) => TYPOGRAPHY_THEME_LABELS[value] ?? value}</SelectValue>
                  </SelectTrigger>
                  <SelectContent align="end" className="settings-select-content">
                    <SelectGroup>
                      {TYPOGRAPHY_THEME_IDS.map((id) => (
                        <SelectItem key={id} value={id}>
                          {TYPOGRAPHY_THEME_LABELS[id]}
                        </SelectItem>
                      ))}
                    </SelectGroup>
                  </SelectContent>
                </Select>
              )}
            </SettingsRow>
            <SettingsRow label="Text font">
              {(labelId) => (
                <FontPicker
                  kind="text"
                  value={settings.textFont}
                  fonts={systemFonts}
                  loading={loadingSystemFonts}
                  loadError={systemFontsError}
                  labelledBy={labelId}
                  onChange={(textFont) => update({ textFont })}
                  className="text-font-picker"
                />
              )}
            </SettingsRow>
            <SettingsRow label="Code font">
              {(labelId) => (
                <FontPicker
                  kind="code"
                  value={settings.codeFont}
                  fonts={systemFonts}
                  loading={loadingSystemFonts}
                  loadError={systemFontsError}
                  labelledBy={labelId}
                  onChange={(codeFont) => update({ codeFont })}
                  className="code-font-picker"
                />
              )}
            </SettingsRow>
            <SettingsRow label="Text size" controlClassName="settings-panel-row-control-wide">
              {(labelId) => <NumberSlider min={12} max={28} value={settings.fontSize} labelledBy={labelId} onChange={(fontSize) => update({ fontSize })} />}
            </SettingsRow>
          </SettingsSection>
        </>
      )}

      <CreateThemeFolderDialog open={createOpen} onOpenChange={setCreateOpen} variant="create" onSubmit={createProfile} />
      <CreateThemeFolderDialog
        open={exportOpen}
        onOpenChange={setExportOpen}
        variant="export"
        onSubmit={async (displayName) => {
          await writeGeneratedThemeFiles({ ...settings } as AppSettings);
          await createProfile(displayName);
        }}
      />
      <SwitchToSimpleModeDialog
        open={confirmSimpleOpen}
        onOpenChange={setConfirmSimpleOpen}
        advancedDirty={advancedDirty}
        onConfirm={() => update({ themeEditorMode: "ui" })}
      />
    </div>
  );
}
