// Text widths in the editor's content font, for hanging list indents and task checkboxes. Widths
// come from a canvas and are cached per font signature for the page's lifetime.

export interface FontMeasurer {
  signature: string;
  /** Root font size in px: the checkbox box width and the rem size. */
  rootFontSize: number;
  measure(text: string): number;
}

const px = (value: string) => {
  const number = parseFloat(value);
  return Number.isFinite(number) ? number : 0;
};

function computedFont(style: CSSStyleDeclaration): string {
  if (style.font) return style.font;
  const parts: string[] = [];
  for (const part of [style.fontStyle, style.fontVariant, style.fontWeight, style.fontStretch]) {
    if (part && part !== "normal") parts.push(part);
  }
  const size = style.fontSize || "16px";
  parts.push(style.lineHeight && style.lineHeight !== "normal" ? `${size}/${style.lineHeight}` : size);
  parts.push(style.fontFamily || "sans-serif");
  return parts.join(" ");
}

export interface FontMetrics {
  font: string;
  letterSpacing: number;
  wordSpacing: number;
  rootFontSize: number;
}

export function readFontMetrics(content: HTMLElement): FontMetrics {
  const style = getComputedStyle(content);
  const root = parseFloat(getComputedStyle(content.ownerDocument.documentElement).fontSize);
  return {
    font: computedFont(style),
    letterSpacing: style.letterSpacing === "normal" ? 0 : px(style.letterSpacing),
    wordSpacing: style.wordSpacing === "normal" ? 0 : px(style.wordSpacing),
    rootFontSize: Number.isFinite(root) && root > 0 ? root : 16,
  };
}

export function fontSignature(metrics: FontMetrics): string {
  return [metrics.font, metrics.letterSpacing, metrics.wordSpacing, metrics.rootFontSize].join("|");
}

const widthCache = new Map<string, Map<string, number>>();
let canvasContext: CanvasRenderingContext2D | null | undefined;

function context(): CanvasRenderingContext2D | null {
  if (canvasContext !== undefined) return canvasContext;
  try {
    canvasContext = document.createElement("canvas").getContext("2d");
  } catch {
    canvasContext = null;
  }
  return canvasContext;
}

export function fontMeasurer(content: HTMLElement): FontMeasurer {
  const metrics = readFontMetrics(content);
  const signature = fontSignature(metrics);
  let cache = widthCache.get(signature);
  if (!cache) {
    cache = new Map();
    widthCache.set(signature, cache);
  }
  const widths = cache;
  return {
    signature,
    rootFontSize: metrics.rootFontSize,
    measure(raw: string): number {
      const text = raw.replace(/\t/g, "    ");
      if (!text) return 0;
      const cached = widths.get(text);
      if (cached !== undefined) return cached;
      const ctx = context();
      let width: number;
      if (ctx) {
        ctx.font = metrics.font;
        width = ctx.measureText(text).width;
      } else {
        width = text.length * metrics.rootFontSize * 0.5;
      }
      if (metrics.letterSpacing) width += metrics.letterSpacing * (text.length - 1);
      if (metrics.wordSpacing) width += metrics.wordSpacing * (text.split(" ").length - 1);
      widths.set(text, width);
      return width;
    },
  };
}

/** "--cm-list-indent: 12.5px": three decimals at most, no trailing zeros, negatives as 0. */
export function listIndentStyle(width: number): string {
  const value = Math.max(0, Number.isFinite(width) ? width : 0);
  return `--cm-list-indent: ${Number(value.toFixed(3))}px`;
}
