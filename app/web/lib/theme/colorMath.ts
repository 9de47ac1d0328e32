// Colour arithmetic over "#rrggbb" texts. Every function is pure and total: input that is not a
// colour is handed back unchanged (or gives null / a neutral value where stated).

export interface Rgb {
  r: number;
  g: number;
  b: number;
}

const HEX3 = /^#([0-9a-fA-F])([0-9a-fA-F])([0-9a-fA-F])$/;
const HEX6 = /^#([0-9a-fA-F]{2})([0-9a-fA-F]{2})([0-9a-fA-F]{2})$/;

export function parseHexColor(text: unknown): Rgb | null {
  if (typeof text !== "string") return null;
  const trimmed = text.trim();
  const short = HEX3.exec(trimmed);
  if (short) {
    const [r, g, b] = short.slice(1).map((digit) => parseInt(digit + digit, 16));
    return { r, g, b };
  }
  const long = HEX6.exec(trimmed);
  if (long) {
    const [r, g, b] = long.slice(1).map((pair) => parseInt(pair, 16));
    return { r, g, b };
  }
  return null;
}

const clamp = (value: number, min: number, max: number) => Math.min(max, Math.max(min, value));
export const clamp01 = (value: number) => clamp(value, 0, 1);

function channelHex(value: number): string {
  return clamp(Math.round(value), 0, 255).toString(16).padStart(2, "0");
}

export function rgbToHex({ r, g, b }: Rgb): string {
  return `#${channelHex(r)}${channelHex(g)}${channelHex(b)}`;
}

/** "#" and six lower-case digits for a string that parses, else null. */
export function normalizeHexColor(value: unknown): string | null {
  const rgb = parseHexColor(value);
  return rgb ? rgbToHex(rgb) : null;
}

/** weight × a + (1 − weight) × b per channel; `a` unchanged when either colour does not parse. */
export function mixColors(a: string, b: string, weight: number): string {
  const first = parseHexColor(a);
  const second = parseHexColor(b);
  if (!first || !second) return a;
  const w = clamp01(weight);
  return rgbToHex({
    r: w * first.r + (1 - w) * second.r,
    g: w * first.g + (1 - w) * second.g,
    b: w * first.b + (1 - w) * second.b,
  });
}

/** CSS rgba() text with the alpha written with three decimals, e.g. rgba(142, 96, 36, 0.350). */
export function withAlpha(colour: string, alpha: number): string {
  const rgb = parseHexColor(colour);
  if (!rgb) return colour;
  return `rgba(${rgb.r}, ${rgb.g}, ${rgb.b}, ${clamp01(alpha).toFixed(3)})`;
}

function linearise(channel: number): number {
  const c = channel / 255;
  return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
}

/** WCAG 2 relative luminance; 0.5 for a colour that does not parse. */
export function relativeLuminance(colour: string): number {
  const rgb = parseHexColor(colour);
  if (!rgb) return 0.5;
  return 0.2126 * linearise(rgb.r) + 0.7152 * linearise(rgb.g) + 0.0722 * linearise(rgb.b);
}

export function contrastRatio(a: string, b: string): number {
  const la = relativeLuminance(a);
  const lb = relativeLuminance(b);
  return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
}

function rgbToHsl({ r, g, b }: Rgb): { h: number; s: number; l: number } {
  const rn = r / 255;
  const gn = g / 255;
  const bn = b / 255;
  const max = Math.max(rn, gn, bn);
  const min = Math.min(rn, gn, bn);
  const delta = max - min;
  const l = (max + min) / 2;
  if (delta === 0) return { h: 0, s: 0, l };
  const s = delta / (1 - Math.abs(2 * l - 1));
  let h: number;
  if (max === rn) h = 60 * (((gn - bn) / delta) % 6);
  else if (max === gn) h = 60 * ((bn - rn) / delta + 2);
  else h = 60 * ((rn - gn) / delta + 4);
  if (h < 0) h += 360;
  return { h, s, l };
}

function hslToRgb(h: number, s: number, l: number): Rgb {
  const c = (1 - Math.abs(2 * l - 1)) * s;
  const hp = h / 60;
  const x = c * (1 - Math.abs((hp % 2) - 1));
  let r = 0;
  let g = 0;
  let b = 0;
  if (hp < 1) [r, g, b] = [c, x, 0];
  else if (hp < 2) [r, g, b] = [x, c, 0];
  else if (hp < 3) [r, g, b] = [0, c, x];
  else if (hp < 4) [r, g, b] = [0, x, c];
  else if (hp < 5) [r, g, b] = [x, 0, c];
  else [r, g, b] = [c, 0, x];
  const m = l - c / 2;
  return { r: (r + m) * 255, g: (g + m) * 255, b: (b + m) * 255 };
}

/** Shifts hue (degrees), scales saturation and shifts lightness; unchanged when not a colour. */
export function shiftHsl(colour: string, hueShift: number, saturationFactor: number, lightnessShift: number): string {
  const rgb = parseHexColor(colour);
  if (!rgb) return colour;
  const { h, s, l } = rgbToHsl(rgb);
  const hue = (((h + hueShift + 360) % 360) + 360) % 360;
  return rgbToHex(hslToRgb(hue, clamp01(s * saturationFactor), clamp01(l + lightnessShift)));
}

export const WCAG_TEXT_CONTRAST = 4.5;

/** The contrast a text colour can reach at best against white or near-black, capped at 4.5. */
export function achievableContrast(foreground: string): number {
  return Math.min(
    WCAG_TEXT_CONTRAST,
    Math.max(contrastRatio(foreground, "#ffffff"), contrastRatio(foreground, "#0a0a0a")),
  );
}

/**
 * `colour` when `text` on it reaches `target`; else the first mix of 1 %, 2 %, … 100 % of `colour`
 * with white or near-black (whichever suits `text` better) that reaches it; else that reference.
 */
export function ensureContrast(text: string, colour: string, target: number): string {
  if (contrastRatio(text, colour) >= target) return colour;
  const ref = contrastRatio(text, "#ffffff") >= contrastRatio(text, "#0a0a0a") ? "#ffffff" : "#0a0a0a";
  for (let i = 1; i <= 100; i += 1) {
    const candidate = mixColors(colour, ref, i / 100);
    if (contrastRatio(text, candidate) >= target) return candidate;
  }
  return ref;
}
