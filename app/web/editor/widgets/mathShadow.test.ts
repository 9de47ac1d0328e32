import { EditorView } from "@codemirror/view";
import { describe, expect, it, vi } from "vitest";
import { loadKatex } from "../markdownRendering/renderLibraries";
import { mountWidgetView } from "../../test/widgetView";

// Formulas named "hostile N" render as the hostile HTML of row N, so that the widget's own path
// to its shadow root meets markup KaTeX itself would never give.
const HOSTILE = [
  '<img src="x" onerror="window.__ran = 1"><span class="katex">a</span>',
  '<script>window.__ran = 2</script><span class="katex">b</span>',
  '<a href="javascript:window.__ran = 3">c</a><svg><animate onbegin="window.__ran = 4"/></svg>',
  '<style>.cm-content { display: none }</style><span onclick="window.__ran = 5">d</span>',
];
vi.mock("../markdownRendering/math", async (importOriginal) => {
  const actual = await importOriginal<typeof import("../markdownRendering/math")>();
  return {
    ...actual,
    renderMath: (latex: string, displayMode: boolean) => {
      const hostile = /^hostile (\d)$/.exec(latex.trim());
      return hostile ? HOSTILE[Number(hostile[1])]! : actual.renderMath(latex, displayMode);
    },
  };
});

const mount = (doc: string) => mountWidgetView(doc).view;

const widgets = (view: EditorView) => [...view.contentDOM.querySelectorAll<HTMLElement>(".cm-math-widget")];

describe("math drawn in a shadow root", () => {
  it("keeps every formula, MathML included, out of the editable content's own text, and shows the source at the cursor", async () => {
    await loadKatex();
    const doc = "Before $x^2$ after\n\n$$\n\\frac{a}{b}\n$$\n\nend";
    const view = mount(doc);
    const drawn = widgets(view);
    expect(drawn.map((widget) => widget.className)).toEqual(["cm-math-widget cm-math-widget-inline", "cm-math-widget cm-math-widget-block"]);
    // What a screen reader reads: KaTeX's MathML with the source as its annotation, inside each widget's shadow root.
    expect(drawn.map((widget) => widget.shadowRoot?.querySelector(".katex-mathml annotation")?.textContent)).toEqual(["x^2", "\\frac{a}{b}"]);
    expect(drawn.every((widget) => widget.shadowRoot?.querySelector(".katex-html") !== null)).toBe(true);
    // What the editing code walks of the editable content: the text around the formulas, none of theirs.
    expect(view.contentDOM.textContent).toBe("Before  afterend");

    view.dispatch({ selection: { anchor: doc.indexOf("x^2") } });
    expect(widgets(view)).toHaveLength(1);
    expect(view.contentDOM.textContent).toContain("$x^2$");
    view.dispatch({ selection: { anchor: doc.length } });
    expect(widgets(view).map((widget) => widget.shadowRoot?.querySelector(".katex-mathml annotation")?.textContent)).toEqual(["x^2", "\\frac{a}{b}"]);
  });

  it.each(HOSTILE.map((_html, row) => [row]))("sanitises the widget HTML of hostile row %i before it reaches the shadow root", async (row) => {
    const view = mount(`Before $hostile ${row}$ after\n\nend`);
    const root = widgets(view)[0]?.shadowRoot;
    expect(root).toBeTruthy();
    await new Promise((resolve) => setTimeout(resolve, 20));
    const elements = [...root!.querySelectorAll("*")];
    expect(elements.filter((element) => [...element.attributes].some((attribute) => /^on/i.test(attribute.name))).map((e) => e.localName)).toEqual([]);
    expect(elements.filter((element) => /javascript:/i.test(element.getAttribute("href") ?? "")).length).toBe(0);
    // The only style element is the widget's own copy of KaTeX's rules (where sheets cannot be adopted).
    expect(root!.querySelectorAll("script, animate").length).toBe(0);
    expect([...root!.querySelectorAll("style")].every((style) => !style.textContent?.includes(".cm-content"))).toBe(true);
    expect((window as { __ran?: number }).__ran).toBeUndefined();
  });

  // Fractions stacked in numerators cost WebKit twice the time per level to lay out; stacked in
  // denominators (a continued fraction) they cost nothing more.
  const nest = (levels: number, step: (inner: string) => string) => Array.from({ length: levels }).reduce<string>((inner) => step(inner), "x");
  it.each([
    ["ten fractions stacked in numerators", nest(10, (inner) => `\\frac{${inner}}{y}`), true],
    ["eleven fractions stacked in numerators", nest(11, (inner) => `\\frac{${inner}}{y}`), false],
    ["thirty \\over stacked in numerators", nest(30, (inner) => `{${inner} \\over y}`), false],
    ["eleven numerators with a root between each", nest(11, (inner) => `\\frac{\\sqrt{${inner}}}{y}`), false],
    ["forty fractions stacked in denominators", nest(40, (inner) => `\\cfrac{1}{1 + ${inner}}`), true],
    ["numerators and denominators taking turns, ten numerators deep", nest(9, (inner) => `\\frac{\\frac{y}{${inner}}}{y}`), true],
    ["numerators and denominators taking turns, eleven numerators deep", nest(10, (inner) => `\\frac{\\frac{y}{${inner}}}{y}`), false],
  ])("%s: drawn %s", async (_name, latex, drawn) => {
    await loadKatex();
    const view = mount(`Before\n\n$$\n${latex}\n$$\n\nend`);
    const root = widgets(view)[0]?.shadowRoot;
    expect(root?.querySelector(".katex") !== null).toBe(drawn);
    // A formula not drawn shows its source, marked as one KaTeX rejects.
    expect(root?.querySelector(".orvex-math-error")?.textContent ?? null).toBe(drawn ? null : latex);
  });
});
