// Font stacks and the typography stylesheet built from the appearance settings.

import type { AppSettings, TypographyThemeId } from "../appSettings";

export interface FontOption {
  value: string;
  label: string;
  stack: string;
}

export const TEXT_FONT_OPTIONS: readonly FontOption[] = [
  { value: "system-sans", label: "System Sans", stack: '-apple-system, BlinkMacSystemFont, "SF Pro Text", "Segoe UI", Roboto, Helvetica, Arial, sans-serif' },
  { value: "alegreya", label: "Alegreya", stack: '"Alegreya", Georgia, Cambria, "Times New Roman", Times, serif' },
  { value: "georgia", label: "Georgia", stack: 'Georgia, Cambria, "Times New Roman", Times, serif' },
  { value: "system-serif", label: "System Serif", stack: 'ui-serif, Georgia, Cambria, "Times New Roman", Times, serif' },
];

export const CODE_FONT_OPTIONS: readonly FontOption[] = [
  { value: "sf-mono", label: "SF Mono", stack: '"SFMono-Regular", ui-monospace, Menlo, Consolas, "Liberation Mono", monospace' },
  { value: "menlo", label: "Menlo", stack: 'Menlo, "SFMono-Regular", ui-monospace, Consolas, "Liberation Mono", monospace' },
];

export const SERIF_READING_HEADING_STACK = '"Alegreya Sans", ui-sans-serif, -apple-system, BlinkMacSystemFont, "Segoe UI", sans-serif';

const SYSTEM_SANS_STACK = TEXT_FONT_OPTIONS[0].stack;
const SF_MONO_STACK = CODE_FONT_OPTIONS[0].stack;

/**
 * A font family name as a CSS string: backslash and double quote escaped, NUL replaced, and
 * control characters written as hexadecimal escapes, so no name can end the string and inject
 * CSS (family names come from font files and from the settings file).
 */
export function cssStringOf(name: string): string {
  let out = "";
  for (const char of name) {
    const code = char.codePointAt(0)!;
    if (code === 0) out += "\uFFFD";
    else if (code < 0x20 || code === 0x7f) out += `\\${code.toString(16)} `;
    else if (char === "\\" || char === '"') out += `\\${char}`;
    else out += char;
  }
  return `"${out}"`;
}

function stackFrom(options: readonly FontOption[], fallbackStack: string, id: unknown): string {
  const option = options.find((entry) => entry.value === id);
  if (option) return option.stack;
  if (typeof id === "string" && id.trim() !== "") return `${cssStringOf(id)}, ${fallbackStack}`;
  return fallbackStack;
}

/** A built-in text font's stack, or the named family in front of the system stack. */
export function textFontStack(id: string | null | undefined = "system-sans"): string {
  return stackFrom(TEXT_FONT_OPTIONS, SYSTEM_SANS_STACK, id ?? "system-sans");
}

export function codeFontStack(id: string | null | undefined = "sf-mono"): string {
  return stackFrom(CODE_FONT_OPTIONS, SF_MONO_STACK, id ?? "sf-mono");
}

export function textFontLabel(id: string): string {
  return TEXT_FONT_OPTIONS.find((option) => option.value === id)?.label ?? id;
}

export function codeFontLabel(id: string): string {
  return CODE_FONT_OPTIONS.find((option) => option.value === id)?.label ?? id;
}

export interface TypographyTokens {
  lineHeightNormal: string;
  lineHeightTight: string;
  headingLetterSpacing: string;
  blockGap: string;
  headingTop: string;
  headingBottom: string;
  h1Size: string;
  h2Size: string;
  h3Size: string;
  fileLineWidth: string;
  fileMargins: string;
}

// The host draws the opening note with copies of these presets, the font stacks above and the
// theme's colour mixing until the page has painted it: tests/fixtures/first-frame-look.json holds
// what both sides must agree on.
export const TYPOGRAPHY_PRESET_TOKENS: Readonly<Record<TypographyThemeId, TypographyTokens>> = {
  "system-default": {
    lineHeightNormal: "1.6", lineHeightTight: "1.15", headingLetterSpacing: "-0.018em", blockGap: "1.25em",
    headingTop: "1.8em", headingBottom: "0.55em", h1Size: "1.75em", h2Size: "1.4em", h3Size: "1.15em",
    fileLineWidth: "40rem", fileMargins: "28px",
  },
  "serif-reading": {
    lineHeightNormal: "1.625", lineHeightTight: "1.06", headingLetterSpacing: "-0.015em", blockGap: "1.35em",
    headingTop: "1.6em", headingBottom: "0.55em", h1Size: "2em", h2Size: "1.5em", h3Size: "1.2em",
    fileLineWidth: "42rem", fileMargins: "28px",
  },
  "dense-compact": {
    lineHeightNormal: "1.48", lineHeightTight: "1.15", headingLetterSpacing: "-0.02em", blockGap: "0.95em",
    headingTop: "1.6em", headingBottom: "0.5em", h1Size: "1.5em", h2Size: "1.25em", h3Size: "1.1em",
    fileLineWidth: "36rem", fileMargins: "20px",
  },
  "mono-accent": {
    lineHeightNormal: "1.55", lineHeightTight: "1.18", headingLetterSpacing: "-0.022em", blockGap: "1.1em",
    headingTop: "1.85em", headingBottom: "0.55em", h1Size: "1.55em", h2Size: "1.3em", h3Size: "1.1em",
    fileLineWidth: "38rem", fileMargins: "24px",
  },
};

const HEADING_WEIGHTS: Readonly<Record<string, readonly number[]>> = {
  "serif-reading": [500, 500, 500, 500, 500],
  "dense-compact": [680, 640, 600, 560, 520],
  "mono-accent": [620, 600, 580, 560, 540],
};
const DEFAULT_HEADING_WEIGHTS = [650, 600, 600, 560, 520];

const TYPOGRAPHY_PREAMBLE = [
  "/*",
  " * Orvex typography \u2014 interface, reading, code stacks, scale, and rhythm tokens.",
  " * Lives under ~/.orvex/themes/generated/ when using the generated disk profile. Typography settings from the app overwrite that profile\u2019s files.",
  " */",
  "",
  "",
].join("\n");

export function buildTypographyCss(settings: AppSettings, { includePreamble = true }: { includePreamble?: boolean } = {}): string {
  const theme = settings.typographyTheme;
  const tokens = TYPOGRAPHY_PRESET_TOKENS[theme] ?? TYPOGRAPHY_PRESET_TOKENS["system-default"];
  const weights = HEADING_WEIGHTS[theme] ?? DEFAULT_HEADING_WEIGHTS;
  const text = textFontStack(settings.textFont);
  const code = codeFontStack(settings.codeFont);
  const heading = theme === "mono-accent" ? code : theme === "serif-reading" ? SERIF_READING_HEADING_STACK : text;
  const properties: Array<[string, string]> = [
    ["--font-interface-theme", SYSTEM_SANS_STACK],
    ["--font-text-theme", text],
    ["--font-heading-theme", heading],
    ["--font-monospace-theme", code],
    ["--font-text-size", `${Math.round(settings.fontSize)}px`],
    ["--line-height-normal", tokens.lineHeightNormal],
    ["--line-height-tight", tokens.lineHeightTight],
    ["--file-line-width", tokens.fileLineWidth],
    ["--file-margins", tokens.fileMargins],
    ["--orvex-type-body-size", "var(--font-text-size)"],
    ["--orvex-type-body-line-height", "var(--line-height-normal)"],
    ["--orvex-type-heading-line-height", "var(--line-height-tight)"],
    ["--orvex-type-code-size", "0.92em"],
    ["--orvex-type-code-line-height", "1.5"],
    ["--orvex-type-h1-size", tokens.h1Size],
    ["--orvex-type-h2-size", tokens.h2Size],
    ["--orvex-type-h3-size", tokens.h3Size],
    ...weights.map((weight, index): [string, string] => [`--orvex-type-h${index + 1}-weight`, String(weight)]),
    ["--orvex-type-h5-style", "normal"],
    ["--orvex-type-h6-weight", "400"],
    ["--orvex-type-heading-letter-spacing", tokens.headingLetterSpacing],
    ["--orvex-type-heading-color", "var(--text-normal)"],
    ["--orvex-type-block-gap", tokens.blockGap],
    ["--orvex-type-heading-top", tokens.headingTop],
    ["--orvex-type-heading-bottom", tokens.headingBottom],
    ["--orvex-type-indent", "4rem"],
    ["--orvex-type-list-hanging-gap", "0.72rem"],
    ["--orvex-type-list-item-gap", "0.58em"],
    ["--orvex-type-list-item-pad-y", "0.08em"],
    ["--orvex-type-list-paragraph-gap", "0.36em"],
    ["--orvex-type-list-nested-gap", "0.38em"],
    ["--orvex-type-list-marker-size", "0.96em"],
    ["--orvex-type-list-color", "var(--text-normal)"],
    ["--orvex-type-list-line-pad-y", "0.14em"],
    ["--orvex-type-measure", "var(--file-line-width)"],
    ["--orvex-type-pad-x", "var(--file-margins)"],
    ["--orvex-type-pad-y", "28px"],
    ["--orvex-type-pad-y-end", "96px"],
  ];
  const body = properties.map(([property, value]) => `  ${property}: ${value};\n`).join("");
  return `${includePreamble ? TYPOGRAPHY_PREAMBLE : ""}:root {\n${body}}\n`;
}
