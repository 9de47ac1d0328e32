// The Appearance page's building blocks: the light/dark/system picker with its miniature theme
// previews, the theme swatch card, the colour control and the per-appearance override rows.

import { Monitor, Moon, Sun, type LucideIcon } from "lucide-react";
import { useId, type CSSProperties, type ReactNode } from "react";
import type { AppSettings, Appearance, ThemeOverrides } from "../lib/appSettings";
import type { AppearanceSettings } from "../settings/store";
import {
  Button,
  Input,
  Popover,
  PopoverContent,
  PopoverDescription,
  PopoverHeader,
  PopoverTitle,
  PopoverTrigger,
  Select,
  SelectContent,
  SelectGroup,
  SelectItem,
  SelectTrigger,
  SelectValue,
  Slider,
} from "../shell/ui";
import { typedColor } from "./appearanceControlModel";
import { normalizeHexColor } from "../lib/theme/colorMath";
import { SettingsRow } from "./settingsLayout";
import { DARK_THEMES, LIGHT_THEMES, resolveThemeWithOverrides, themeSelectionPatch, type ResolvedTheme } from "../lib/theme/themeModel";

export const APPEARANCE_MODE_OPTIONS: ReadonlyArray<{ value: Appearance; label: string; icon: LucideIcon }> = [
  { value: "light", label: "Light", icon: Sun },
  { value: "dark", label: "Dark", icon: Moon },
  { value: "auto", label: "System", icon: Monitor },
];

const mix = (a: string, weight: number, b: string) => `color-mix(in srgb, ${a} ${weight}%, ${b})`;

export function ThemePreviewHeader({ theme, compact = false, trailing }: { theme: ResolvedTheme; compact?: boolean; trailing?: ReactNode }) {
  const c = theme.colors;
  const background = theme.type === "light" ? mix(c.background, 90, "white") : mix(c.background, 88, "black");
  return (
    <div
      className={`flex items-center gap-1.5 border-b ${compact ? "h-5 px-1.5" : "h-7 px-2.5"}`}
      style={{ background, borderColor: c.border }}
    >
      <span
        className={`rounded-full border ${compact ? "px-1 text-[7px]" : "px-1.5 text-[9px]"}`}
        style={{ background: mix(c.surfaceFloat, 72, "transparent"), borderColor: mix(c.muted, 24, "transparent"), color: mix(c.foreground, 92, "transparent") }}
      >
        note
      </span>
      <span className={`rounded-full ${compact ? "h-1 w-6" : "h-1.5 w-10"}`} style={{ background: c.muted, opacity: 0.28 }} />
      {trailing && <span className="ml-auto">{trailing}</span>}
    </div>
  );
}

export function ThemePreviewBody({ theme, compact = false, tag }: { theme: ResolvedTheme; compact?: boolean; tag?: string }) {
  const c = theme.colors;
  return (
    <div className={`flex flex-col ${compact ? "gap-1 p-1.5" : "gap-1.5 p-2.5"}`} style={{ background: c.surfaceFloat, color: c.foreground }}>
      <span className={`rounded-full ${compact ? "h-1 w-3/4" : "h-1.5 w-3/4"}`} style={{ background: c.foreground, opacity: compact ? 0.88 : 0.9 }} />
      <span className={`rounded-full ${compact ? "h-1 w-1/2" : "h-1.5 w-1/2"}`} style={{ background: c.muted, opacity: compact ? 0.32 : 0.38 }} />
      {tag && (
        <span
          className={`self-start rounded border uppercase ${compact ? "px-1 text-[7px]" : "px-1.5 text-[9px]"}`}
          style={{ background: c.selection, borderColor: c.border, color: c.textAccent }}
        >
          {tag}
        </span>
      )}
    </div>
  );
}

export function ThemePreview({ theme, tag, trailing }: { theme: ResolvedTheme; tag?: string; trailing?: ReactNode }) {
  return (
    <div className="flex min-h-[76px] flex-1 flex-col">
      <ThemePreviewHeader theme={theme} compact trailing={trailing} />
      <ThemePreviewBody theme={theme} compact tag={tag} />
    </div>
  );
}

export function AppearanceModePicker({
  settings,
  appearance,
  onChange,
  labelId,
}: {
  settings: Pick<AppSettings, "lightTheme" | "lightThemeOverrides" | "darkTheme" | "darkThemeOverrides">;
  appearance: Appearance;
  onChange: (mode: Appearance) => void;
  labelId?: string;
}) {
  const name = useId();
  const light = resolveThemeWithOverrides(settings.lightTheme, settings.lightThemeOverrides);
  const dark = resolveThemeWithOverrides(settings.darkTheme, settings.darkThemeOverrides);
  return (
    <div role="radiogroup" aria-labelledby={labelId} className="grid grid-cols-3 gap-2">
      {APPEARANCE_MODE_OPTIONS.map(({ value, label, icon: Icon }) => {
        const selected = appearance === value;
        const theme = value === "dark" ? dark : light;
        const c = theme.colors;
        const cardStyle: CSSProperties = {
          background: c.surfaceFloat,
          color: c.foreground,
          borderColor: selected ? c.accent : c.border,
          boxShadow: selected ? `0 0 0 1px ${c.accent}, 0 1px 2px rgb(0 0 0 / 0.06)` : undefined,
        };
        const pill = (
          <span className="flex items-center gap-1 rounded-full px-1.5 py-0.5 text-[9px]" style={{ background: c.selection, color: c.textAccent }}>
            <Icon className="size-2.5" aria-hidden="true" />
            {label}
          </span>
        );
        return (
          <label
            key={value}
            className="appearance-mode-card relative flex cursor-pointer flex-col overflow-hidden rounded-lg border shadow-xs transition hover:shadow-sm active:scale-[0.99] has-[:focus-visible]:ring-2 has-[:focus-visible]:ring-ring motion-reduce:transition-none motion-reduce:active:scale-100"
            style={cardStyle}
            data-selected={selected ? "true" : undefined}
          >
            <input
              type="radio"
              className="sr-only"
              name={name}
              value={value}
              checked={selected}
              aria-label={`Appearance: ${label}`}
              onChange={() => onChange(value)}
            />
            {value === "auto" ? (
              <>
                <div className="flex">
                  <div className="flex-1 border-r" style={{ borderColor: light.colors.border }}>
                    <ThemePreview theme={light} tag="LIGHT" />
                  </div>
                  <ThemePreview theme={dark} tag="DARK" />
                </div>
                <div
                  className="flex items-center justify-center gap-1 border-t py-1 text-[9px] tracking-wider uppercase"
                  style={{ background: light.colors.selection, borderColor: light.colors.border, color: light.colors.textAccent }}
                >
                  <Monitor className="size-2.5" aria-hidden="true" />
                  System
                </div>
              </>
            ) : (
              <ThemePreview theme={theme} tag={value === "dark" ? "DARK" : "LIGHT"} trailing={pill} />
            )}
          </label>
        );
      })}
    </div>
  );
}

export function ThemeSwatchCard({ label, themeId, overrides }: { label: string; themeId: string; overrides: ThemeOverrides }) {
  const theme = resolveThemeWithOverrides(themeId, overrides);
  const c = theme.colors;
  return (
    <div className="overflow-hidden rounded-lg border" style={{ borderColor: c.border }}>
      <ThemePreviewHeader theme={theme} />
      <ThemePreviewBody theme={theme} tag={label.toUpperCase()} />
      <div className="border-t px-2.5 py-1 font-mono text-[11px] tabular-nums" style={{ background: c.surface, borderColor: c.border, color: c.muted }}>
        {`${c.background.toUpperCase()} / ${c.foreground.toUpperCase()}`}
      </div>
    </div>
  );
}

export function ColorControl({
  label,
  settingsRowTitleId,
  value,
  onChange,
}: {
  label: string;
  settingsRowTitleId?: string;
  value: string;
  onChange: (color: string) => void;
}) {
  const shown = normalizeHexColor(value) ?? "#000000";
  return (
    <Popover>
      <PopoverTrigger
        render={
          <Button
            variant="outline"
            size="sm"
            className="settings-color-control-trigger h-8 w-full min-w-0 justify-between px-2.5 font-mono tabular-nums"
            aria-labelledby={settingsRowTitleId}
          />
        }
      >
        <span className="size-3.5 shrink-0 rounded-full border border-border" style={{ background: shown }} aria-hidden="true" />
        <span>{value.toUpperCase()}</span>
      </PopoverTrigger>
      <PopoverContent align="end" className="w-64 gap-2">
        <PopoverHeader>
          <PopoverTitle>{label}</PopoverTitle>
          <PopoverDescription>#RRGGBB or the picker</PopoverDescription>
        </PopoverHeader>
        <input
          type="color"
          value={shown}
          aria-label={`${label} picker`}
          className="h-8 w-full cursor-pointer rounded border border-border bg-transparent"
          onChange={(event) => onChange(normalizeHexColor(event.target.value) ?? shown)}
        />
        <Input
          className="settings-color-control-input h-8 min-w-0 font-mono"
          value={value}
          aria-label={label}
          spellCheck={false}
          onChange={(event) => {
            const color = typedColor(event.target.value);
            if (color) onChange(color);
          }}
        />
      </PopoverContent>
    </Popover>
  );
}

/** A slider in steps of 1 with its number beside it; reports finite numbers only. */
export function NumberSlider({
  min,
  max,
  value,
  labelledBy,
  describedBy,
  onChange,
}: {
  min: number;
  max: number;
  value: number;
  labelledBy?: string;
  describedBy?: string;
  onChange: (value: number) => void;
}) {
  return (
    <div className="flex items-center gap-3">
      <Slider
        min={min}
        max={max}
        step={1}
        value={[value]}
        aria-labelledby={labelledBy}
        aria-describedby={describedBy}
        onValueChange={(next) => {
          const number = Array.isArray(next) ? next[0] : next;
          if (typeof number === "number" && Number.isFinite(number)) onChange(number);
        }}
      />
      <span className="w-8 text-right text-xs tabular-nums">{value}</span>
    </div>
  );
}

export function ThemeOverrideControls({
  mode,
  settings,
  onUpdate,
}: {
  mode: "light" | "dark";
  settings: AppearanceSettings;
  onUpdate: (patch: Partial<AppSettings>) => void;
}) {
  const isLight = mode === "light";
  const id = isLight ? settings.lightTheme : settings.darkTheme;
  const overrides = isLight ? settings.lightThemeOverrides : settings.darkThemeOverrides;
  const list = isLight ? LIGHT_THEMES : DARK_THEMES;
  const prefix = isLight ? "Light" : "Dark";
  const update = (part: Partial<ThemeOverrides>) =>
    onUpdate(isLight ? { lightThemeOverrides: { ...settings.lightThemeOverrides, ...part } } : { darkThemeOverrides: { ...settings.darkThemeOverrides, ...part } });
  const nameOf = (themeId: string) => list.find((theme) => theme.id === themeId)?.name ?? themeId;

  return (
    <>
      <SettingsRow label="Base theme">
        {(labelId) => (
          <Select
            value={id}
            onValueChange={(next) => {
              if (typeof next === "string") onUpdate(themeSelectionPatch(mode, next));
            }}
          >
            <SelectTrigger className="settings-select w-full md:w-[220px]" aria-labelledby={labelId}>
              <SelectValue>{(value: string) => nameOf(value)}</SelectValue>
            </SelectTrigger>
            <SelectContent align="end" className="settings-select-content">
              <SelectGroup>
                {list.map((theme) => (
                  <SelectItem key={theme.id} value={theme.id}>
                    {theme.name}
                  </SelectItem>
                ))}
              </SelectGroup>
            </SelectContent>
          </Select>
        )}
      </SettingsRow>
      {(["accent", "background", "foreground"] as const).map((key) => (
        <SettingsRow key={key} label={key[0].toUpperCase() + key.slice(1)} controlClassName="settings-panel-row-control-wide">
          {(labelId) => (
            <ColorControl
              label={`${prefix} ${key}`}
              settingsRowTitleId={labelId}
              value={overrides[key]}
              onChange={(color) => update({ [key]: color })}
            />
          )}
        </SettingsRow>
      ))}
      <SettingsRow
        label="Contrast"
        description="Panels and borders vs background. Default is 50."
        align="start"
        controlClassName="settings-panel-row-control-wide"
      >
        {(labelId, descriptionId) => (
          <NumberSlider
            min={0}
            max={100}
            value={overrides.contrast}
            labelledBy={labelId}
            describedBy={descriptionId}
            onChange={(contrast) => update({ contrast })}
          />
        )}
      </SettingsRow>
    </>
  );
}
