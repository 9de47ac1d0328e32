import { syntaxHighlighting } from "@codemirror/language";
import { markdown } from "@codemirror/lang-markdown";
import { EditorState, type Extension } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { afterEach, describe, expect, it } from "vitest";
import { editorBaseTheme } from "./editorBaseTheme";
import { editorHighlightStyle } from "./editorTypography";
import { createBaseEditorTheme } from "./orvexCodeMirrorSharedTheme";

let view: EditorView | null = null;
afterEach(() => {
  view?.destroy();
  view = null;
});

function mount(extensions: Extension, doc = "x") {
  view = new EditorView({ state: EditorState.create({ doc, extensions }), parent: document.body });
  return view;
}

/** The declarations the theme's stylesheet gives to elements matching `selectorPart`. */
function rulesFor(selectorPart: string): string {
  const sheets = [...(document.adoptedStyleSheets ?? []), ...Array.from(document.styleSheets)];
  return sheets
    .flatMap((sheet) => Array.from(sheet.cssRules))
    .filter((rule): rule is CSSStyleRule => "selectorText" in rule && (rule as CSSStyleRule).selectorText.includes(selectorPart))
    .map((rule) => rule.cssText)
    .join("\n");
}

function line(editor: EditorView, className: string): HTMLElement {
  const element = document.createElement("div");
  element.className = `cm-line ${className}`;
  editor.contentDOM.appendChild(element);
  return element;
}

describe("editor theme", () => {
  it("hides frontmatter lines", () => {
    const editor = mount([editorBaseTheme]);
    expect(getComputedStyle(line(editor, "cm-frontmatter-hidden")).display).toBe("none");
    expect(getComputedStyle(line(editor, "cm-frontmatter-line")).display).toBe("block");
  });

  it("draws an unknown callout type as a note and danger with the caution icon and its own accent", () => {
    mount([editorBaseTheme]);
    const start = rulesFor(".cm-callout-start::before");
    expect(start).toMatch(/background-color: var\(--cm-callout-accent, var\(--orvex-callout-note, var\(--accent\)\)\)/);
    const danger = rulesFor(".cm-callout-start.cm-callout-danger::before");
    const caution = rulesFor(".cm-callout-start.cm-callout-caution::before");
    const note = rulesFor(".cm-callout-start.cm-callout-note::before");
    const maskOf = (css: string) => /mask-image: (url\([^)]*\))/.exec(css)?.[1];
    expect(maskOf(danger)).toBeDefined();
    expect(maskOf(danger)).toBe(maskOf(caution));
    expect(maskOf(danger)).not.toBe(maskOf(note));
    expect(rulesFor(".cm-line.cm-callout-danger")).toContain("--cm-callout-accent: var(--orvex-callout-danger)");
  });

  it("applies the settings window's sizes", () => {
    const editor = mount([createBaseEditorTheme({ fontSizePx: 13, scrollerMaxHeight: "min(50vh, 420px)", contentLineHeight: 1.42 })]);
    expect(getComputedStyle(editor.dom).fontSize).toBe("13px");
    expect(rulesFor(".cm-scroller")).toContain("max-height: min(50vh, 420px)");
    expect(getComputedStyle(editor.contentDOM).lineHeight).toBe("1.42");
  });

  it("shows source-mode headings in monospace blue at body size", () => {
    const editor = mount([markdown(), syntaxHighlighting(editorHighlightStyle(false))], "# Title\n\nbody");
    const title = Array.from(editor.contentDOM.querySelectorAll(".cm-line span")).find((span) => span.textContent?.includes("Title"));
    expect(title).toBeDefined();
    const css = rulesFor(`.${title!.className.split(" ")[0]}`);
    expect(css).toContain("var(--font-monospace-theme)");
    expect(css).toContain("var(--tt-color-text-blue)");
    expect(css).not.toContain("font-size");
  });
});
