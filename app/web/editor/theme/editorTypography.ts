// Typography and highlight styles of the markdown editor, one of each for live preview and for
// source mode (monospace throughout, headings at body size in blue).

import { HighlightStyle, type TagStyle } from "@codemirror/language";
import { EditorView } from "@codemirror/view";
import { tags as t } from "@lezer/highlight";
import { codeHighlightSpecs } from "./orvexCodeMirrorSharedTheme";

const liveTypography = EditorView.theme({
  "&, .cm-content": { fontFamily: "var(--font-text-theme)" },
  ".cm-content": {
    lineHeight: "var(--orvex-type-body-line-height)",
    fontVariantNumeric: "proportional-nums",
    fontFeatureSettings: '"ss01" 1, "cv11" 1, "kern" 1, "liga" 1, "calt" 1',
  },
});

const sourceTypography = EditorView.theme({
  "&, .cm-content": { fontFamily: "var(--font-monospace-theme)" },
  ".cm-content": {
    lineHeight: "var(--orvex-type-code-line-height)",
    letterSpacing: "-0.011em",
    fontVariantNumeric: "tabular-nums",
    fontFeatureSettings: '"kern" 1, "liga" 1, "calt" 1',
  },
});

export function editorTypographyTheme(livePreview: boolean) {
  return livePreview ? liveTypography : sourceTypography;
}

const heading = {
  fontFamily: "var(--font-heading-theme)",
  color: "var(--orvex-type-heading-color)",
  letterSpacing: "var(--orvex-type-heading-letter-spacing)",
  lineHeight: "var(--orvex-type-heading-line-height)",
};

const HEADING_TAGS = [t.heading1, t.heading2, t.heading3, t.heading4, t.heading5, t.heading6];

const liveSpecs: TagStyle[] = [
  { tag: t.heading1, ...heading, fontSize: "var(--orvex-type-h1-size)", fontWeight: "var(--orvex-type-h1-weight)", paddingTop: "0.04em", paddingBottom: "0.08em" },
  { tag: t.heading2, ...heading, fontSize: "var(--orvex-type-h2-size)", fontWeight: "var(--orvex-type-h2-weight)", paddingTop: "0.04em", paddingBottom: "0.08em" },
  { tag: t.heading3, ...heading, fontSize: "var(--orvex-type-h3-size)", fontWeight: "var(--orvex-type-h3-weight)" },
  { tag: t.heading4, ...heading, fontWeight: "var(--orvex-type-h4-weight)" },
  {
    tag: t.heading5,
    ...heading,
    color: "var(--orvex-editor-muted-fg)",
    fontWeight: "var(--orvex-type-h5-weight)",
    fontStyle: "var(--orvex-type-h5-style)",
  },
  { tag: t.heading6, ...heading, color: "var(--orvex-editor-muted-fg)", fontWeight: "var(--orvex-type-h6-weight)" },
  { tag: t.strong, fontWeight: "700" },
  { tag: t.emphasis, fontStyle: "italic" },
  {
    tag: t.quote,
    color: "color-mix(in srgb, var(--orvex-editor-muted-fg) 72%, var(--text-normal))",
    fontFamily: "var(--font-text-theme)",
    fontStyle: "italic",
    letterSpacing: "0.005em",
  },
  {
    tag: t.strikethrough,
    color: "var(--orvex-editor-muted-fg)",
    textDecoration: "line-through var(--orvex-editor-muted-fg)",
    opacity: "0.7",
  },
  ...codeHighlightSpecs,
];

/** Source mode: the same rules without sizes, line heights, paddings or spacing, all monospace. */
function toSource(spec: TagStyle): TagStyle {
  const {
    fontSize: _fontSize,
    lineHeight: _lineHeight,
    paddingTop: _paddingTop,
    paddingBottom: _paddingBottom,
    letterSpacing: _letterSpacing,
    ...rest
  } = spec as TagStyle & Record<string, unknown>;
  const tags = Array.isArray(spec.tag) ? spec.tag : [spec.tag];
  const isHeading = tags.some((tag) => HEADING_TAGS.includes(tag));
  return {
    ...rest,
    tag: spec.tag,
    fontFamily: "var(--font-monospace-theme)",
    ...(isHeading ? { color: "var(--tt-color-text-blue)" } : {}),
  };
}

const liveHighlight = HighlightStyle.define(liveSpecs);
const sourceHighlight = HighlightStyle.define(liveSpecs.map(toSource));

export function editorHighlightStyle(livePreview: boolean): HighlightStyle {
  return livePreview ? liveHighlight : sourceHighlight;
}
