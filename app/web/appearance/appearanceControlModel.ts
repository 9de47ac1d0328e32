// The pure rules behind the Appearance page's controls: typography presets, the font picker's
// groups, and the colour field's accepted text.

import { DEFAULT_APP_SETTINGS, type AppSettings, type TypographyThemeId } from "../lib/appSettings";
import type { SystemFont } from "../shell/hostTypes";
import { normalizeHexColor, parseHexColor } from "../lib/theme/colorMath";
import { CODE_FONT_OPTIONS, codeFontLabel, codeFontStack, TEXT_FONT_OPTIONS, textFontLabel, textFontStack } from "../lib/theme/typography";

export const TYPOGRAPHY_PRESET_DEFAULTS: Readonly<
  Record<TypographyThemeId, Pick<AppSettings, "textFont" | "codeFont" | "fontSize">>
> = {
  "system-default": { textFont: "system-sans", codeFont: "sf-mono", fontSize: 15 },
  "serif-reading": { textFont: "alegreya", codeFont: "sf-mono", fontSize: 16 },
  "dense-compact": { textFont: "system-sans", codeFont: "sf-mono", fontSize: 13 },
  "mono-accent": { textFont: "system-sans", codeFont: "menlo", fontSize: 14 },
};

/** Choosing a preset also resets the fonts and the size. */
export function typographyPresetPatch(typographyTheme: string): Partial<AppSettings> {
  const known = Object.hasOwn(TYPOGRAPHY_PRESET_DEFAULTS, typographyTheme);
  if (!known) {
    const { textFont, codeFont, fontSize } = DEFAULT_APP_SETTINGS;
    return { typographyTheme: "system-default", textFont, codeFont, fontSize };
  }
  const theme = typographyTheme as TypographyThemeId;
  return { typographyTheme: theme, ...TYPOGRAPHY_PRESET_DEFAULTS[theme] };
}

export type FontKind = "text" | "code";

export interface FontPickerItem {
  value: string;
  label: string;
  isMonospace: boolean;
  unavailable: boolean;
  previewStack: string;
}

export interface FontPickerGroup {
  key: "current" | "suggested" | "installed";
  label: "Current" | "Suggested" | "Installed";
  items: FontPickerItem[];
}

const accentInsensitive = new Intl.Collator(undefined, { sensitivity: "accent" });

/** Two font ids name the same family when they compare equal ignoring letter case. */
export function sameFontFamily(a: string, b: string): boolean {
  return accentInsensitive.compare(a, b) === 0;
}

export function fontPickerGroups(kind: FontKind, value: string, fonts: readonly SystemFont[]): FontPickerGroup[] {
  const builtIns = kind === "text" ? TEXT_FONT_OPTIONS : CODE_FONT_OPTIONS;
  const builtInNames = new Set(builtIns.flatMap((option) => [option.value.toLowerCase(), option.label.toLowerCase()]));
  const preview = kind === "text" ? textFontStack : codeFontStack;
  const label = kind === "text" ? textFontLabel : codeFontLabel;
  const item = (value: string, itemLabel: string, isMonospace: boolean, unavailable = false): FontPickerItem => ({
    value,
    label: itemLabel,
    isMonospace,
    unavailable,
    previewStack: preview(value),
  });

  const current: FontPickerItem[] = [];
  if (value !== "") {
    const listed = fonts.find((font) => sameFontFamily(font.family, value));
    const builtIn = builtIns.find((option) => sameFontFamily(option.value, value));
    if (listed) current.push(item(listed.family, listed.label, listed.isMonospace));
    else if (builtIn) current.push(item(builtIn.value, builtIn.label, kind === "code"));
    else current.push(item(value, label(value), kind === "code", true));
  }
  const suggested = builtIns.filter((option) => !sameFontFamily(option.value, value)).map((option) => item(option.value, option.label, kind === "code"));
  const installed = fonts
    .filter((font) => font.source === "system")
    .filter((font) => kind === "text" || font.isMonospace)
    .filter((font) => !sameFontFamily(font.family, value))
    .filter((font) => !builtInNames.has(font.family.toLowerCase()) && !builtInNames.has(font.label.toLowerCase()))
    .map((font) => item(font.family, font.label, font.isMonospace));

  const groups: FontPickerGroup[] = [
    { key: "current", label: "Current", items: current },
    { key: "suggested", label: "Suggested", items: suggested },
    { key: "installed", label: "Installed", items: installed },
  ];
  return groups.filter((group) => group.items.length > 0);
}

/** The colour a typed text stands for (#RGB or #RRGGBB, lower case), or null while it is not one. */
export function typedColor(text: string): string | null {
  const trimmed = text.trim();
  if (!/^#([0-9a-fA-F]{3}|[0-9a-fA-F]{6})$/.test(trimmed) || !parseHexColor(trimmed)) return null;
  return normalizeHexColor(trimmed);
}
