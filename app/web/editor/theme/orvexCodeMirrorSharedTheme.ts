// The editor look shared by the markdown editor and the settings window's CSS editor: the base
// chrome (gutters, selection, cursor, tooltips), the code highlight rules and the completion
// tooltip. Every colour and font comes from the theme's CSS custom properties.

import { HighlightStyle, type TagStyle } from "@codemirror/language";
import { EditorView } from "@codemirror/view";
import { tags as t } from "@lezer/highlight";

export { EditorView } from "@codemirror/view";
export { EditorState, Compartment } from "@codemirror/state";
export { css as cssLanguage } from "@codemirror/lang-css";
export { syntaxHighlighting } from "@codemirror/language";

type StyleSpec = Parameters<typeof EditorView.theme>[0];

const mix = (color: string, percent: number, other = "transparent") => `color-mix(in srgb, ${color} ${percent}%, ${other})`;

/** Gutter, line number, focus, selection, cursor, active line, bracket and tooltip rules. */
export const chromeRules: StyleSpec = {
  ".cm-gutters": {
    backgroundColor: "var(--background-primary)",
    color: "var(--text-faint)",
    borderRight: "1px solid var(--orvex-border-subtle)",
    paddingRight: "4px",
  },
  ".cm-lineNumbers .cm-gutterElement": {
    fontFamily: "var(--font-monospace-theme)",
    fontSize: "0.75em",
    minWidth: "3ch",
    opacity: "0.62",
    padding: "0 4px 0 8px",
    fontVariantNumeric: "tabular-nums",
  },
  ".cm-lineNumbers .cm-gutterElement.cm-activeLineGutter": {
    color: "var(--text-normal)",
    opacity: "0.82",
    fontWeight: "600",
  },
  "&.cm-focused": { outline: "none" },
  "&.cm-focused > .cm-scroller > .cm-selectionLayer .cm-selectionBackground, .cm-selectionBackground, .cm-content ::selection, .cm-selectionLayer .cm-selectionBackground":
    { backgroundColor: "var(--orvex-editor-selection)" },
  ".cm-cursor, .cm-dropCursor": {
    borderLeft: "1.5px solid var(--caret-color)",
    marginLeft: "-0.75px",
    pointerEvents: "none",
  },
  ".cm-cursor-secondary": { opacity: "0.88" },
  ".cm-dropCursor": { position: "absolute" },
  ".cm-activeLine": { backgroundColor: mix("var(--muted)", 9) },
  ".cm-activeLineGutter": { backgroundColor: mix("var(--muted)", 11) },
  ".cm-matchingBracket": {
    backgroundColor: mix("var(--orvex-editor-link)", 15),
    outline: `1px solid ${mix("var(--orvex-editor-link)", 30)}`,
    borderRadius: "2px",
  },
  ".cm-tooltip": {
    border: "1px solid var(--orvex-editor-border)",
    backgroundColor: "var(--background-secondary)",
    color: "var(--text-normal)",
    borderRadius: "8px",
  },
};

export interface BaseEditorThemeOptions {
  fontSizePx: number;
  contentLineHeight?: number | string;
  scrollerMaxHeight?: string;
}

export function createBaseEditorTheme({ fontSizePx, contentLineHeight, scrollerMaxHeight }: BaseEditorThemeOptions) {
  const lineHeight = contentLineHeight === undefined ? "var(--orvex-type-body-line-height)" : String(contentLineHeight);
  return EditorView.theme({
    "&": {
      fontSize: `${fontSizePx}px`,
      fontFamily: "var(--font-text-theme)",
      backgroundColor: "var(--background-primary)",
      color: "var(--text-normal)",
      userSelect: "text",
    },
    ".cm-content": {
      width: "100%",
      padding: "6px 0",
      caretColor: "var(--caret-color)",
      fontFamily: "var(--font-monospace-theme)",
      lineHeight,
      letterSpacing: "-0.011em",
      fontFeatureSettings: '"kern" 1, "liga" 1, "calt" 1',
      fontVariantNumeric: "tabular-nums",
    },
    ".cm-line": { display: "block", lineHeight },
    ...chromeRules,
    ".cm-scroller": { maxHeight: scrollerMaxHeight ?? "none", overflow: "auto" },
    ".cm-css-color-picker-wrapper": { outline: "1px solid var(--orvex-border-subtle)" },
  });
}

/** The selection layer's background in light and dark editors, focused or not. */
export const editorSelectionTheme = EditorView.baseTheme({
  "&light .cm-selectionLayer .cm-selectionBackground, &light.cm-focused .cm-selectionLayer .cm-selectionBackground": {
    backgroundColor: "var(--orvex-editor-selection)",
  },
  "&dark .cm-selectionLayer .cm-selectionBackground, &dark.cm-focused .cm-selectionLayer .cm-selectionBackground": {
    backgroundColor: "var(--orvex-editor-selection)",
  },
});

const faint = { color: "var(--text-faint)", opacity: "0.72" };

export const codeHighlightSpecs: readonly TagStyle[] = [
  {
    tag: t.monospace,
    color: "var(--text-normal)",
    fontFamily: "var(--font-monospace-theme)",
    fontSize: "var(--orvex-type-code-size)",
    lineHeight: "var(--orvex-type-code-line-height)",
  },
  { tag: [t.keyword, t.operator, t.controlKeyword, t.definitionKeyword], color: "var(--tt-color-text-pink)" },
  { tag: [t.typeName, t.className, t.namespace], color: "var(--tt-color-text-orange)" },
  { tag: [t.number, t.integer, t.float, t.bool, t.null], color: "var(--tt-color-text-purple)" },
  { tag: [t.function(t.variableName), t.function(t.definition(t.variableName)), t.function(t.propertyName)], color: "var(--tt-color-text-blue)" },
  { tag: [t.definition(t.variableName), t.special(t.variableName)], color: "var(--tt-color-text-yellow)" },
  { tag: t.propertyName, color: "var(--tt-color-text-blue)" },
  {
    tag: t.link,
    color: "var(--orvex-editor-link)",
    textDecoration: "underline",
    textDecorationColor: mix("var(--orvex-editor-link)", 45),
    textUnderlineOffset: "0.14em",
  },
  {
    tag: t.url,
    color: "var(--orvex-editor-link)",
    opacity: "0.9",
    textDecoration: "underline",
    textDecorationColor: mix("var(--orvex-editor-link)", 38),
    textUnderlineOffset: "0.14em",
  },
  { tag: t.quote, color: "var(--orvex-editor-muted-fg)" },
  { tag: t.list, color: "var(--text-normal)" },
  { tag: t.labelName, color: "var(--tt-color-text-orange)" },
  { tag: t.string, color: "var(--tt-color-text-green)" },
  { tag: [t.processingInstruction, t.contentSeparator, t.escape, t.meta, t.comment], ...faint },
  { tag: t.invalid, color: "var(--danger)", textDecoration: "underline wavy var(--danger)" },
];

export const codeHighlightStyle = HighlightStyle.define([...codeHighlightSpecs]);

export const autocompleteTheme = EditorView.theme({
  ".cm-tooltip.cm-tooltip-autocomplete": {
    border: "none",
    backgroundColor: "var(--popover)",
    color: "var(--popover-foreground)",
    borderRadius: "8px",
    boxShadow: `0 4px 6px -1px ${mix("#000", 12)}, 0 2px 4px -2px ${mix("#000", 12)}, 0 0 0 1px ${mix("var(--foreground)", 10)}`,
    overflow: "hidden",
    fontFamily: "var(--font-interface-theme)",
    fontSize: "14px",
    fontWeight: "400",
    maxWidth: "min(36rem, min(95vw, calc(100vw - 24px)))",
  },
  ".cm-tooltip.cm-tooltip-autocomplete > ul": {
    whiteSpace: "nowrap",
    overflowY: "auto",
    minWidth: "min(400px, 100%)",
    maxHeight: "min(18rem, min(44vh, 360px))",
    padding: "4px",
  },
  ".cm-tooltip.cm-tooltip-autocomplete > ul > li": {
    display: "flex",
    gap: "8px",
    padding: "6px 8px",
    lineHeight: "1.4",
    borderRadius: "2px",
    overflow: "hidden",
    textOverflow: "ellipsis",
    cursor: "default",
    color: "var(--foreground)",
  },
  ".cm-completionLabel": { flex: "1 1 auto", overflow: "hidden", textOverflow: "ellipsis" },
  ".cm-completionDetail": {
    marginLeft: "auto",
    fontSize: "12px",
    fontStyle: "normal",
    color: "var(--muted-foreground)",
    minWidth: "min(8rem, 38%)",
    maxWidth: "58%",
    overflow: "hidden",
    textOverflow: "ellipsis",
  },
  ".cm-completionIcon": { width: "16px", height: "16px", opacity: "0.7", color: "var(--muted-foreground)" },
  ".cm-completionMatchedText": {
    textDecoration: "underline",
    textDecorationColor: mix("var(--foreground)", 28),
    textUnderlineOffset: "2px",
    fontWeight: "500",
  },
  ".cm-tooltip-autocomplete ul li[aria-selected]": {
    backgroundColor: "var(--background-modifier-hover)",
    color: "var(--foreground)",
  },
  ".cm-tooltip-autocomplete-disabled ul li[aria-selected]": {
    backgroundColor: mix("var(--background-modifier-hover)", 85),
    opacity: "0.92",
  },
});
