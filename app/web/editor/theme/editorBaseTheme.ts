// The markdown editor's base theme: the styles of every class the live preview, tables, widgets,
// find panel and lint produce. Colours, fonts and sizes are the theme's custom properties; the
// theme itself holds no colour of its own apart from transparency mixes.

import { EditorView } from "@codemirror/view";
import { CALLOUT_ICON_OF, CALLOUT_KINDS } from "../markdownRendering/callouts";
import { calloutIconMaskUrl } from "../markdownRendering/calloutIcons";
import { chromeRules } from "./orvexCodeMirrorSharedTheme";

type StyleSpec = Parameters<typeof EditorView.theme>[0];

const mix = (color: string, percent: number, other = "transparent") => `color-mix(in srgb, ${color} ${percent}%, ${other})`;
const LINK = "var(--orvex-editor-link)";
const MONO = "var(--font-monospace-theme)";
const UI = "var(--font-interface-theme)";
const focusRing = `0 0 0 2px ${mix("var(--accent)", 58)}`;
const HIGHLIGHT_COLORS = ["red", "orange", "yellow", "green", "blue", "purple", "brown", "pink"] as const;

function calloutRules(): StyleSpec {
  const rules: StyleSpec = {};
  for (const kind of CALLOUT_KINDS) {
    rules[`.cm-line.cm-callout-${kind}`] = { "--cm-callout-accent": `var(--orvex-callout-${kind})` };
    rules[`.cm-line.cm-callout-start.cm-callout-${kind}::before`] = {
      maskImage: calloutIconMaskUrl(CALLOUT_ICON_OF[kind]),
      WebkitMaskImage: calloutIconMaskUrl(CALLOUT_ICON_OF[kind]),
    };
  }
  return rules;
}

function highlightRules(): StyleSpec {
  const rules: StyleSpec = {};
  for (const color of HIGHLIGHT_COLORS) rules[`.cm-highlight-${color}`] = { backgroundColor: `var(--tt-color-highlight-${color})` };
  return rules;
}

const searchPanelRules: StyleSpec = {
  ".cm-panel.cm-search": {
    position: "relative",
    display: "flex",
    flexDirection: "column",
    gap: "8px",
    backgroundColor: mix("var(--shell-panel)", 62, "var(--background-primary)"),
    color: "var(--foreground)",
    borderTop: "1px solid var(--shell-border-soft)",
    padding: "8px 40px 8px 8px",
    fontFamily: UI,
    fontSize: "12px",
    fontWeight: "450",
    boxShadow: `inset 0 1px 0 ${mix("var(--surface-float)", 42)}`,
    backdropFilter: "blur(14px) saturate(1.03)",
  },
  ".cm-panel.cm-search .orvex-cm-search-close": {
    position: "absolute",
    top: "8px",
    right: "8px",
    zIndex: "2",
    width: "28px",
    height: "28px",
    display: "inline-flex",
    alignItems: "center",
    justifyContent: "center",
    border: "1px solid transparent",
    background: "transparent",
    borderRadius: "10px",
    color: mix("var(--muted)", 82, "var(--foreground)"),
    fontFamily: UI,
    fontSize: "16px",
    cursor: "pointer",
    transition: "color 120ms ease, background-color 120ms ease, box-shadow 120ms ease",
  },
  ".cm-panel.cm-search .orvex-cm-search-close:hover": {
    color: "var(--foreground)",
    backgroundColor: mix("var(--foreground)", 7, "var(--shell-panel)"),
  },
  ".cm-panel.cm-search .orvex-cm-search-close:active": { backgroundColor: mix("var(--foreground)", 11, "var(--shell-panel)") },
  ".cm-panel.cm-search .orvex-cm-search-close:focus-visible": { outline: "none", boxShadow: `0 0 0 1px var(--background-primary), ${focusRing}` },
  ".orvex-cm-search-row": { display: "flex", flexWrap: "wrap", alignItems: "center", gap: "8px", width: "100%" },
  ".orvex-cm-search-row .orvex-cm-search-input": { flex: "1 1 140px", minWidth: "min(100%, 140px)", maxWidth: "360px" },
  ".orvex-cm-search-actions, .orvex-cm-search-toggles": { display: "flex", flexWrap: "wrap", gap: "8px" },
  ".orvex-cm-search-toggles": { marginLeft: "auto" },
  ".orvex-cm-search-label": {
    display: "inline-flex",
    alignItems: "center",
    gap: "8px",
    whiteSpace: "nowrap",
    cursor: "pointer",
    fontFamily: UI,
    fontSize: "12px",
    fontWeight: "450",
    color: mix("var(--muted)", 88, "var(--foreground)"),
  },
  ".orvex-cm-search-btn": {
    height: "28px",
    padding: "0 11px",
    borderRadius: "9px",
    border: "1px solid var(--shell-border-soft)",
    backgroundColor: mix("var(--shell-panel-alt)", 72),
    color: "var(--foreground)",
    fontFamily: UI,
    fontSize: "12px",
    fontWeight: "560",
    lineHeight: "1",
  },
  ".orvex-cm-search-btn:hover": {
    borderColor: mix("var(--accent)", 35, "var(--shell-border-soft)"),
    backgroundColor: mix("var(--accent)", 9, "var(--shell-panel-alt)"),
  },
  ".orvex-cm-search-btn:active": { transform: "translateY(0.5px)" },
  ".orvex-cm-search-btn:focus-visible": { outline: "none", boxShadow: `0 0 0 1px var(--background-primary), ${focusRing}` },
  ".orvex-cm-search-input": {
    minHeight: "32px",
    border: `1px solid ${mix("var(--border)", 78)}`,
    borderRadius: "8px",
    backgroundColor: mix("var(--background-primary)", 92),
    padding: "4px 10px",
    fontFamily: UI,
    fontSize: "13px",
    lineHeight: "1.25",
  },
  ".orvex-cm-search-input::placeholder": { color: "var(--text-faint)" },
  ".orvex-cm-search-input:focus": {
    outline: "none",
    borderColor: mix("var(--ring)", 55, "var(--border)"),
    boxShadow: `0 0 0 3px ${mix("var(--ring)", 35)}`,
  },
  ".cm-panel.cm-search input[type=checkbox]": { width: "14px", height: "14px", borderRadius: "4px", accentColor: "var(--accent)", margin: "0" },
  ".cm-panel.cm-search button, .cm-panel.cm-search input": { margin: "0", fontFamily: UI },
};

const liveTableRules: StyleSpec = {
  ".cm-table-line": { fontFamily: MONO, fontVariantNumeric: "tabular-nums", width: "100%" },
  ".cm-table-active-row": { backgroundColor: mix(LINK, 8), borderRadius: "3px" },
  ".cm-table-active-row::before": { color: LINK, opacity: "0.9" },
  ".cm-table-active-cell": { backgroundColor: mix(LINK, 16), borderRadius: "3px", outline: `1px solid ${mix(LINK, 35)}` },
  "&.cm-table-context-menu-open .cm-table-active-row, &.cm-table-context-menu-open .cm-table-active-cell": {
    backgroundColor: "transparent",
    outline: "none",
  },
  "&.cm-table-context-menu-open .cm-table-active-row::before": { opacity: "0" },
  ".cm-live-table-wrap": {
    position: "relative",
    marginBlock: "0.2rem",
    overflowX: "auto",
    // A cell's HTML stays inside the table: a span placed fixed covered the whole window.
    contain: "layout paint",
    border: "1px solid var(--orvex-border-subtle)",
    borderRadius: "6px",
    backgroundColor: mix("var(--background-secondary)", 85),
  },
  ".cm-live-table-wrap table": {
    width: "max-content",
    minWidth: "100%",
    tableLayout: "auto",
    borderCollapse: "collapse",
    fontVariantNumeric: "tabular-nums",
  },
  ".cm-live-table-wrap th, .cm-live-table-wrap td": {
    border: "1px solid var(--orvex-border-subtle)",
    padding: "0",
    verticalAlign: "top",
    lineHeight: "1.45",
    position: "relative",
  },
  '.cm-live-table-cell-content[contenteditable="plaintext-only"]': {
    display: "block",
    padding: "0.36em 0.55em",
    cursor: "text",
    minHeight: "1.35em",
    overflowWrap: "anywhere",
  },
  '.cm-live-table-cell-content[contenteditable="plaintext-only"]:focus': {
    outline: "none",
    backgroundColor: "transparent",
    borderRadius: "3px",
  },
  ".cm-live-table-wrap th": { backgroundColor: "var(--orvex-editor-pre-bg)", color: "var(--orvex-editor-muted-fg)", fontWeight: "600" },
};

const widgetRules: StyleSpec = {
  ".cm-embed-widget": {
    display: "block",
    border: "1px solid var(--orvex-border-subtle)",
    borderLeft: `3px solid ${mix(LINK, 60)}`,
    borderRadius: "8px",
    backgroundColor: "var(--background-secondary)",
    padding: "0.5rem 0.65rem",
    marginBlock: "0.3rem",
  },
  ".cm-embed-widget.cm-embed-widget-missing": { borderLeftColor: mix("var(--link-missing)", 75), opacity: "0.85" },
  ".cm-embed-widget.cm-embed-widget-excalidraw": { borderLeftColor: mix(LINK, 45), padding: "0.45rem 0.5rem" },
  ".cm-embed-widget.cm-embed-widget-excalidraw .cm-embed-widget-content": { marginTop: "0" },
  ".cm-embed-widget-title": {
    appearance: "none",
    border: "none",
    background: "none",
    padding: "0",
    font: "inherit",
    color: LINK,
    fontWeight: "600",
    cursor: "pointer",
  },
  ".cm-embed-widget-content": {
    marginTop: "0.35rem",
    color: "var(--text-muted)",
    whiteSpace: "pre-wrap",
    fontSize: "0.9em",
    lineHeight: "1.45",
  },
  ".cm-embed-widget-image, .cm-embed-widget-image-button": { appearance: "none", border: "none", background: "none", padding: "0" },
  ".cm-embed-widget-image-button": { display: "block", width: "100%", borderRadius: "10px", cursor: "pointer" },
  ".cm-embed-widget-image-button:hover .cm-embed-widget-image-preview": {
    borderColor: mix(LINK, 20, "var(--orvex-border-subtle)"),
    boxShadow: `0 10px 24px ${mix("var(--foreground)", 10)}`,
  },
  ".cm-embed-widget-image-button:active .cm-embed-widget-image-preview": { transform: "translateY(1px)" },
  ".cm-embed-widget-image-button:focus-visible": { outline: "none" },
  ".cm-embed-widget-image-button:focus-visible .cm-embed-widget-image-preview": {
    borderColor: mix(LINK, 48, "var(--orvex-border-subtle)"),
    boxShadow: `0 0 0 3px ${mix(LINK, 18)}`,
  },
  ".cm-embed-widget-image-preview": {
    display: "block",
    maxWidth: "100%",
    height: "auto",
    borderRadius: "8px",
    border: "1px solid var(--orvex-border-subtle)",
    backgroundColor: "var(--surface-float)",
    boxShadow: `0 1px 2px ${mix("var(--foreground)", 8)}`,
    transition: "border-color 180ms ease, box-shadow 180ms ease, transform 180ms ease",
  },
  ".cm-markdown-image-widget": { display: "inline-block", maxWidth: "100%", verticalAlign: "top" },
  ".cm-markdown-image-widget .cm-embed-widget-image-preview": { margin: "0" },
  ".cm-markdown-image-widget.cm-markdown-image-widget-inline": { maxWidth: "min(22rem, 60vw)" },
  ".cm-markdown-youtube-widget": { display: "inline-block", maxWidth: "100%", verticalAlign: "top" },
  ".cm-markdown-youtube-widget.cm-markdown-youtube-widget-inline, .cm-markdown-youtube-widget-inline .cm-markdown-youtube-frame": {
    maxWidth: "min(22rem, 60vw)",
  },
  ".cm-markdown-youtube-frame": {
    position: "relative",
    width: "100%",
    aspectRatio: "16 / 9",
    borderRadius: "8px",
    border: "1px solid var(--orvex-border-subtle)",
    backgroundColor: "var(--surface-float)",
    overflow: "hidden",
  },
  ".cm-markdown-youtube-frame iframe, .cm-markdown-youtube-poster-stack, .cm-markdown-youtube-poster": {
    position: "absolute",
    inset: "0",
    width: "100%",
    height: "100%",
    border: "0",
  },
  ".cm-markdown-youtube-poster": { objectFit: "cover" },
  ".cm-markdown-youtube-play": {
    position: "absolute",
    top: "50%",
    left: "50%",
    transform: "translate(-50%, -50%)",
    width: "5rem",
    height: "5rem",
    borderRadius: "50%",
    border: "none",
    display: "flex",
    alignItems: "center",
    justifyContent: "center",
    backgroundColor: mix("var(--foreground)", 18),
    color: "var(--background)",
    boxShadow: `0 2px 12px ${mix("var(--foreground)", 22)}`,
    cursor: "pointer",
  },
  ".cm-markdown-youtube-play:hover": { backgroundColor: mix("var(--foreground)", 28) },
  ".cm-markdown-youtube-play svg": { width: "3.1rem", height: "3.1rem", transform: "translateX(0.22rem)" },
  ".cm-markdown-youtube-play:focus-visible": { outline: "none", boxShadow: `0 0 0 3px ${mix(LINK, 35)}` },
  ".cm-html-block-widget": {
    display: "block",
    width: "100%",
    maxWidth: "min(100%, var(--orvex-type-measure))",
    marginInline: "auto",
    // What a note's HTML draws stays inside its block: a fixed or far-placed element covered the
    // whole window (title bar and tabs included) and took every click; wide content scrolls.
    contain: "layout paint",
    overflowX: "auto",
  },
  ".cm-html-block-widget a[href], .cm-html-block-widget a[data-wikilink]": { cursor: "pointer" },
};

export const editorBaseTheme = EditorView.theme({
  "&": {
    fontFamily: "var(--font-text-theme)",
    backgroundColor: "var(--background-primary)",
    color: "var(--text-normal)",
    userSelect: "text",
  },
  ".cm-content": {
    paddingTop: "var(--orvex-type-pad-y)",
    paddingBottom: "var(--orvex-type-pad-y-end)",
    caretColor: "var(--caret-color)",
    fontFamily: "var(--font-text-theme)",
    lineHeight: "var(--orvex-type-body-line-height)",
    fontOpticalSizing: "auto",
    fontSynthesis: "none",
    fontFeatureSettings: '"ss01" 1, "cv11" 1, "kern" 1, "liga" 1, "calt" 1',
    fontVariantNumeric: "proportional-nums",
    textRendering: "optimizeLegibility",
  },
  "&.cm-text-font-sf .cm-content": { letterSpacing: "-0.011em" },
  ".cm-line": {
    display: "block",
    lineHeight: "var(--orvex-type-body-line-height)",
    width: "100%",
    minWidth: "100%",
    maxWidth: "100%",
    boxSizing: "border-box",
    scrollMarginBottom: "var(--orvex-type-pad-y-end)",
  },
  ...chromeRules,
  ".cm-foldGutter .cm-gutterElement": {
    color: "var(--text-faint)",
    opacity: "0.55",
    transition: "opacity 120ms ease",
    display: "flex",
    alignItems: "flex-start",
    lineHeight: "1",
  },
  ".cm-foldGutter .cm-gutterElement:hover": { opacity: "1" },
  ".cm-foldGutter .cm-gutterElement.cm-activeLineGutter": { opacity: "0.78" },
  ".cm-foldGutter .cm-gutterElement.cm-activeLineGutter:hover": { opacity: "1" },
  ".cm-foldGutter .cm-gutterElement span": { display: "block", lineHeight: "1" },
  ".cm-searchMatch": {
    backgroundColor: mix("var(--tt-color-text-yellow)", 20),
    outline: `1px solid ${mix("var(--tt-color-text-yellow)", 45)}`,
  },
  ".cm-searchMatch.cm-searchMatch-selected": {
    backgroundColor: mix("var(--tt-color-text-yellow)", 30),
    outline: `1px solid ${mix("var(--tt-color-text-yellow)", 60)}`,
  },
  ...searchPanelRules,
  ...highlightRules(),
  ".cm-wikilink-existing": {
    color: LINK,
    textDecoration: "underline",
    textDecorationColor: mix(LINK, 40),
    cursor: "pointer",
  },
  ".cm-wikilink-missing": {
    color: "var(--link-missing)",
    textDecoration: "underline wavy",
    textDecorationColor: mix("var(--link-missing)", 55),
    cursor: "pointer",
  },
  ".cm-external-link": { textDecorationLine: "underline", textDecorationStyle: "solid", textUnderlineOffset: "0.2em" },
  ".cm-line.cm-list-line": {
    textIndent: "calc(-1 * var(--cm-list-indent, 0px))",
    paddingLeft: "calc(var(--cm-list-indent, 0px) + var(--orvex-type-list-hanging-gap, 0px))",
    paddingTop: "var(--orvex-type-list-line-pad-y, 0.06em)",
    paddingBottom: "var(--orvex-type-list-line-pad-y, 0.06em)",
    color: "var(--orvex-type-list-color, inherit)",
  },
  ".cm-task-checkbox-widget": {
    display: "inline-flex",
    alignItems: "center",
    justifyContent: "flex-start",
    height: "1.1em",
    verticalAlign: "text-bottom",
    cursor: "pointer",
    textDecoration: "none",
  },
  ".cm-task-checkbox-widget *": { textDecoration: "none" },
  ".cm-task-checkbox-box": {
    width: "1rem",
    height: "1rem",
    boxSizing: "border-box",
    borderRadius: "4px",
    border: "1px solid var(--input)",
    backgroundColor: mix("var(--surface)", 92),
    marginLeft: "var(--cm-task-checkbox-offset, 0px)",
  },
  ".cm-task-checkbox-widget.is-checked .cm-task-checkbox-box": {
    borderColor: "var(--primary)",
    backgroundColor: "var(--primary)",
  },
  ".cm-line.cm-task-checked-line": {
    color: "var(--orvex-editor-muted-fg)",
    textDecoration: "line-through",
    textDecorationThickness: "1px",
    textDecorationColor: mix("var(--orvex-editor-muted-fg)", 50),
  },
  ".cm-line.cm-blockquote-line": {
    borderLeft: `2px solid ${mix("var(--orvex-editor-blockquote-border)", 84)}`,
    paddingLeft: "0.95em",
    paddingRight: "0.2em",
    color: mix("var(--orvex-editor-muted-fg)", 82, "var(--text-normal)"),
    fontFamily: "var(--font-text-theme)",
    fontStyle: "italic",
    letterSpacing: "0.005em",
  },
  ".cm-line.cm-blockquote-line.cm-list-line": {
    paddingLeft: "calc(0.95em + var(--cm-list-indent, 0px) + var(--orvex-type-list-hanging-gap, 0px))",
  },
  ".cm-line.cm-blockquote-start": { paddingTop: "0.05em" },
  ".cm-line.cm-blockquote-end": { paddingBottom: "0.05em" },
  ".cm-line.cm-callout-line": {
    borderLeft: "3px solid var(--cm-callout-accent, var(--orvex-callout-note, var(--accent)))",
    paddingLeft: "8px",
    paddingRight: "6px",
  },
  ".cm-line.cm-callout-line.cm-list-line": {
    paddingLeft: "calc(8px + var(--cm-list-indent, 0px) + var(--orvex-type-list-hanging-gap, 0px))",
  },
  ".cm-line.cm-callout-start": { paddingTop: "0.02em", position: "relative" },
  ".cm-line.cm-callout-end": { paddingBottom: "0.02em" },
  ".cm-line.cm-callout-start::before": {
    content: '""',
    display: "inline-block",
    width: "0.9em",
    height: "0.9em",
    marginRight: "0.42em",
    verticalAlign: "-0.08em",
    backgroundColor: "var(--cm-callout-accent, var(--orvex-callout-note, var(--accent)))",
    maskImage: calloutIconMaskUrl("note"),
    WebkitMaskImage: calloutIconMaskUrl("note"),
    maskSize: "contain",
    WebkitMaskSize: "contain",
    maskRepeat: "no-repeat",
    WebkitMaskRepeat: "no-repeat",
  },
  ...calloutRules(),
  ".cm-line.cm-fenced-code-line": {
    fontFamily: MONO,
    backgroundColor: mix("var(--background-primary)", 54, "var(--background-secondary)"),
    lineHeight: "var(--orvex-type-code-line-height)",
    paddingLeft: "1em",
    paddingRight: "1em",
    color: "var(--text-normal)",
    width: "100%",
  },
  ".cm-line.cm-fenced-code-start": { paddingTop: "0.35em" },
  ".cm-line.cm-fenced-code-end": { paddingBottom: "0.35em" },
  ".cm-line.cm-fenced-code-language-line": { position: "relative", paddingRight: "4.25em" },
  ".cm-line.cm-fenced-code-language-line::after": {
    content: "attr(data-code-lang)",
    position: "absolute",
    right: "0.75em",
    top: "0.08em",
    color: "var(--text-faint)",
    fontSize: "0.78em",
    fontWeight: "500",
    letterSpacing: "0.01em",
    pointerEvents: "none",
    textTransform: "none",
  },
  ".cm-frontmatter-line": {
    fontFamily: MONO,
    backgroundColor: mix("var(--foreground)", 5),
    width: "100%",
  },
  ".cm-frontmatter-line *": {
    color: "var(--text-normal) !important",
    fontStyle: "normal !important",
    fontWeight: "400 !important",
    textDecoration: "none !important",
  },
  ".cm-frontmatter-line .cm-frontmatter-fence, .cm-frontmatter-fence": {
    color: `${LINK} !important`,
    fontWeight: "600 !important",
  },
  ".cm-line.cm-frontmatter-hidden": { display: "none" },
  ".cm-inline-code": {
    backgroundColor: "var(--orvex-inline-code-bg)",
    borderRadius: "var(--orvex-inline-code-radius)",
    padding: "var(--orvex-inline-code-pad-y) var(--orvex-inline-code-pad-x)",
    boxDecorationBreak: "clone",
    WebkitBoxDecorationBreak: "clone",
  },
  ...liveTableRules,
  ".cm-diagnostic.cm-diagnostic-error": { borderBottom: "1px dotted var(--danger)" },
  ".cm-diagnostic.cm-diagnostic-warning": { borderBottom: "1px dotted var(--warn)" },
  ...widgetRules,
});
