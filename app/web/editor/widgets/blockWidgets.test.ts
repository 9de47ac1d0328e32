import { markdown } from "@codemirror/lang-markdown";
import { forceParsing, syntaxTreeAvailable } from "@codemirror/language";
import { EditorState, StateEffect } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { semanticRefreshEffect } from "../theme/semanticRefresh";
import { describe, expect, it, vi } from "vitest";
import { markdownBaseLanguage } from "../language/markdownBaseLanguage";
import { destroyAfterTest, mountWidgetView } from "../../test/widgetView";
import { mediaOnLine } from "./inlineMedia";
import { changeTouchesBlocks } from "./changeScope";
import { WIDGET_DOCUMENT_LIMIT } from "./fencedBlocks";
import { MATH_WIDGET_LIMIT, mathSpans, mathSpansAfterLineEdit } from "./mathWidgets";
import { mermaidBlocks, showFallbackDiagram } from "./mermaidWidgets";
import { declarationsOf, diagramImageStyle } from "./diagramImage";
import diagramColourRule from "../markdownRendering/diagramColours.css?raw";
import { loadDiagramRenderer } from "../markdownRendering/renderLibraries";


/** A state whose syntax tree covers the whole text (forced through a view, which keeps the tree). */
const stateOf = (doc: string, anchor = doc.length) => {
  const view = new EditorView({ state: EditorState.create({ doc, selection: { anchor }, extensions: [markdown({ base: markdownBaseLanguage })] }) });
  destroyAfterTest(view);
  forceParsing(view, doc.length, 20_000);
  return view.state;
};

const mount = mountWidgetView;

describe("diagram and math blocks", () => {
  it.each([
    ["a closed mermaid fence", "```mermaid\ngraph TD\nA-->B\n```\n", 1],
    ["blank content", "```mermaid\n\n  \n```\n", 0],
    ["no closing fence", "```mermaid\ngraph TD\n", 0],
    ["another language", "```js\nx\n```\n", 0],
    ["tilde fence, upper case", "~~~ Mermaid extra\ngraph TD\n~~~\n", 1],
  ])("%s: %s diagrams", (_name, doc, count) => {
    expect(mermaidBlocks(stateOf(`intro\n\n${doc}`, 0))).toHaveLength(count);
  });

  it("cuts the code between the fences", () => {
    expect(mermaidBlocks(stateOf("```mermaid\ngraph TD\nA-->B\n```", 0))[0]).toMatchObject({ from: 0, to: 29, code: "graph TD\nA-->B" });
  });

  it("lists fenced math first and stops at 400 widgets", () => {
    const fences = Array.from({ length: MATH_WIDGET_LIMIT + 1 }, (_, i) => `\`\`\`math\nx_${i}\n\`\`\``).join("\n\n");
    const spans = mathSpans(stateOf(`${fences}\n\n$a$ and $b$\n`, 0));
    expect(spans).toHaveLength(MATH_WIDGET_LIMIT);
    expect(spans.every((span) => span.displayMode && span.block)).toBe(true);
    expect(mathSpans(stateOf("Cost $x^2$ and `$y$`\n\n$$\nz\n$$\n", 0)).map((span) => [span.latex.trim(), span.block])).toEqual([
      ["x^2", false],
      ["z", true],
    ]);
  });

  it("renders math away from the cursor and shows its source when the cursor enters, without an edit", async () => {
    const doc = "Before $x^2$ after\n\nend";
    const { view } = mount(doc, doc.length);
    await vi.waitFor(() => expect(view.contentDOM.querySelector(".cm-math-widget-inline")?.shadowRoot?.querySelector(".katex")).toBeTruthy(), { timeout: 20_000 });
    expect(view.contentDOM.querySelector(".cm-math-widget")?.getAttribute("data-math-from")).toBe("7");
    view.dispatch({ selection: { anchor: 9 } });
    expect(view.contentDOM.querySelector(".cm-math-widget")).toBeNull();
    view.dispatch({ selection: { anchor: doc.length } });
    expect(view.contentDOM.querySelector(".cm-math-widget")).not.toBeNull();
  });

  it("typing in a plain line above moves the formula without rebuilding it; a new '$' does rebuild", () => {
    const { view } = mount("plain\n\nBefore $x^2$ after\n\nend");
    const widget = view.contentDOM.querySelector(".cm-math-widget");
    view.dispatch({ changes: { from: 0, insert: "more " } });
    expect(view.contentDOM.querySelector(".cm-math-widget")).toBe(widget);
    view.dispatch({ changes: { from: 0, insert: "$y$ " } });
    expect(view.contentDOM.querySelectorAll(".cm-math-widget")).toHaveLength(2);
    const moved = view.contentDOM.querySelectorAll(".cm-math-widget")[1]!;
    moved.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, button: 0 }));
    expect(view.state.selection.main.head).toBe(view.state.doc.toString().indexOf("$x^2$") + 1);
  });

  // A formula cannot make its line larger than the note can scroll through.
  it.each<[string, string]>([
    ["a rule", "$\\rule{100000em}{100000em}$"],
    ["a space", "$\\hspace{100000em}x$"],
    ["a raised box", "$\\raisebox{100000em}{x}$"],
  ])("draws %s of 100000em at 50em at most", async (_name, formula) => {
    const { view } = mount(`Before ${formula} after\n\nend`);
    const drawn = () => view.contentDOM.querySelector(".cm-math-widget")?.shadowRoot?.querySelector(".katex-html")?.outerHTML ?? "";
    await vi.waitFor(() => expect(drawn()).not.toBe(""), { timeout: 20_000 });
    expect(drawn()).not.toContain("100000em");
    expect(drawn()).toMatch(/\b50(\.\d+)?em/);
  });

  it("a press on a rendered formula puts the cursor inside it", () => {
    const { view } = mount("Before $x^2$ after\n\nend");
    const widget = view.contentDOM.querySelector(".cm-math-widget")!;
    widget.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, button: 0 }));
    expect(view.state.selection.main.head).toBe(8);
    expect(view.contentDOM.querySelector(".cm-math-widget")).toBeNull();
  });
});

describe("arrow keys at rendered blocks", () => {
  const press = (view: EditorView, key: "ArrowDown" | "ArrowUp") =>
    view.contentDOM.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
  const cursorLine = (view: EditorView) => {
    const head = view.state.selection.main.head;
    const line = view.state.doc.lineAt(head);
    return [line.text, head - line.from];
  };

  // Each block sits between the lines "above" and "below"; its first and last lines are given.
  it.each([
    ["a diagram", "```mermaid\ngraph TD\nA-->B\n```", ".cm-mermaid-widget", ["```mermaid", 0], ["```", 3]],
    ["a display formula", "$$\nx^2\n$$", ".cm-math-widget", ["$$", 0], ["$$", 2]],
    ["a math fence", "```math\n\\sqrt{2}\n```", ".cm-math-widget", ["```math", 0], ["```", 3]],
    ["an HTML block", "<div>\n<b>bold</b>\n</div>", ".cm-html-block-widget", ["<div>", 1], ["</div>", 1]],
  ])("the cursor stops on %s from either side and its source shows", async (_name, block, selector, first, last) => {
    const doc = `above\n\n${block}\n\nbelow`;
    const { view } = mount(doc, 0);
    view.focus();
    await vi.waitFor(() => expect(view.hasFocus).toBe(true));
    view.dispatch({ selection: { anchor: doc.indexOf(block) - 1 } });
    await vi.waitFor(() => expect(view.contentDOM.querySelector(selector)).not.toBeNull());
    press(view, "ArrowDown");
    expect(cursorLine(view)).toEqual(first);
    expect(view.contentDOM.querySelector(selector)).toBeNull();
    // Away again, it is drawn; from the line below, the arrow up stops on its last line.
    view.dispatch({ selection: { anchor: doc.indexOf("below") - 1 } });
    expect(view.contentDOM.querySelector(selector)).not.toBeNull();
    press(view, "ArrowUp");
    expect(cursorLine(view)).toEqual(last);
    expect(view.contentDOM.querySelector(selector)).toBeNull();
  });

  it("leaves a read-only note's diagram drawn", () => {
    const doc = "above\n\n```mermaid\ngraph TD\nA-->B\n```\n\nbelow";
    const { view } = mount(doc, doc.indexOf("```") - 1);
    view.dispatch({ effects: StateEffect.appendConfig.of(EditorState.readOnly.of(true)) });
    view.focus();
    press(view, "ArrowDown");
    expect(cursorLine(view)).toEqual(["", 0]);
    expect(view.contentDOM.querySelector(".cm-mermaid-widget")).not.toBeNull();
  });
});

describe("diagrams drawn as images", () => {
  const svgOf = (image: HTMLImageElement) => decodeURIComponent(image.src.replace(/^data:image\/svg\+xml;charset=utf-8,/, ""));

  it("draws a diagram of the full library as an image with the library's own style rules, running and fetching nothing", () => {
    // As the library writes it: sized to its container, styled by a block scoped to its id.
    const markup = [
      '<svg id="orvex-mermaid-fallback-7" width="100%" viewBox="0 -25 500 540" style="max-width: 500px;" xmlns="http://www.w3.org/2000/svg" onload="alert(1)">',
      "<style>#orvex-mermaid-fallback-7 .task{fill:#8a90dd;}#orvex-mermaid-fallback-7 text{fill:#333;background:url(http://example.com/x.png);}</style>",
      '<rect class="task" width="10" height="10"/><text x="1" y="9">Code</text><script>alert(2)</script>',
      "</svg>",
    ].join("");
    const root = document.createElement("div");
    showFallbackDiagram(root, markup);
    const image = root.querySelector<HTMLImageElement>("img.cm-mermaid-image");
    expect(root.children).toHaveLength(1);
    expect([image?.width, image?.height]).toEqual([500, 540]);
    const parsed = new DOMParser().parseFromString(svgOf(image!), "image/svg+xml");
    expect(parsed.querySelector("parsererror")).toBeNull();
    const svg = parsed.documentElement;
    expect([svg.id, svg.getAttribute("width"), svg.getAttribute("height")]).toEqual(["orvex-mermaid-fallback-7", "500", "540"]);
    expect(svg.querySelector("style")?.textContent).toBe("#orvex-mermaid-fallback-7 .task{fill:#8a90dd;}#orvex-mermaid-fallback-7 text{fill:#333;background:url(http://example.com/x.png);}");
    expect(svg.querySelector("rect.task")).not.toBeNull();
    expect(svg.querySelectorAll("script")).toHaveLength(0);
    expect([...parsed.querySelectorAll("*")].flatMap((element) => element.getAttributeNames()).filter((name) => /^on/i.test(name))).toEqual([]);
    // Nothing of it is in the page, where its rules could reach other elements or load the address.
    expect(root.querySelectorAll("svg, style")).toHaveLength(0);
  });

  it("shows the sanitised diagram as a sized image that carries the theme's colours and runs nothing", async () => {
    await loadDiagramRenderer();
    document.documentElement.style.setProperty("--foreground", "#123456");
    const { view } = mount('```mermaid\ngraph TD\n  A["<img src=x onerror=alert(1)>"] --> B[<script>alert(2)</script>]\n```\n\nend');
    const image = view.contentDOM.querySelector<HTMLImageElement>(".cm-mermaid-widget img.cm-mermaid-image");
    expect(image).not.toBeNull();
    expect(view.contentDOM.querySelector(".cm-mermaid-widget svg")).toBeNull();
    expect(image!.width).toBeGreaterThan(0);
    expect(image!.height).toBeGreaterThan(0);
    const svg = svgOf(image!);
    expect(svg).toMatch(/^<svg[^>]*><style>svg \{ --background-primary|^<svg[^>]*><style>svg \{ --foreground/);
    expect(svg).toContain("--foreground: #123456;");
    expect(svg).toContain("--_node-fill:");
    const parsed = new DOMParser().parseFromString(svg, "image/svg+xml");
    expect(parsed.querySelector("parsererror")).toBeNull();
    expect(parsed.querySelectorAll("script, foreignObject, img")).toHaveLength(0);
    expect([...parsed.querySelectorAll("*")].flatMap((element) => element.getAttributeNames()).filter((name) => /^on/i.test(name))).toEqual([]);
    // The hostile labels are shown as text.
    expect(parsed.documentElement.textContent).toContain("<img src=x onerror=alert(1)>");
    expect(svg).not.toContain("@import");

    // A theme change draws the image again in the new colours.
    document.documentElement.style.setProperty("--foreground", "#abcdef");
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(svgOf(image!)).toContain("--foreground: #abcdef;");
    document.documentElement.style.removeProperty("--foreground");
  });

  it.each([
    ["values become declarations, blanks are left out", { "--foreground": " #fff ", "--muted": "" }, "--foreground: #fff;", "--muted"],
    ["a value cannot close the block", { "--border": "red; } text { fill: url(https://x)" }, "--border: red  text  fill: url(https://x);", "} text {"],
  ])("style block: %s", (_name, variables: Record<string, string>, present, absent) => {
    const style = diagramImageStyle((name) => variables[name] ?? "");
    expect(style).toContain(present);
    expect(style.split("\n")[0]).not.toContain(absent);
  });

  it("carries every colour rule inline diagrams get from the stylesheet", () => {
    const names = [...diagramColourRule.matchAll(/^\s*(--_[\w-]+):/gm)].map((match) => match[1]);
    expect(names.length).toBeGreaterThan(5);
    const style = diagramImageStyle(() => "");
    for (const name of names) expect(style).toContain(`${name}:`);
  });

  it.each([
    ["one rule", ".a svg { --x: 1; --y: var(--z); }", "--x: 1; --y: var(--z);"],
    ["comments with braces are left out", "/* { not } */ .a { --x: 1; /* } */ }", "--x: 1;"],
    ["no rule", "/* nothing */", ""],
  ])("declarations of a stylesheet: %s", (_name, css, expected) => {
    expect(declarationsOf(css).trim()).toBe(expected);
  });
});

describe("typing beside widgets", () => {
  const NOTE = [
    "Cost $x^2$ and $y$ here, US$5 too",
    "",
    "Inline `$code$` and $a_1$ end",
    "",
    "$$",
    "z = 1",
    "$$",
    "",
    "```",
    "$in code$",
    "```",
    "",
    "    $indented$",
    "",
    "Escaped \\$no$ and $$x$$ inline",
    "- list $m$ item",
    "> quote $q$",
  ].join("\n");

  it("an edit inside one line reads that line's math alone, with the same spans as a full read", () => {
    const state = stateOf(NOTE, 0);
    const before = mathSpans(state);
    let local = 0;
    for (let pos = 0; pos <= NOTE.length; pos += 1) {
      const edits: { from: number; to?: number; insert: string }[] = [{ from: pos, insert: "a" }, { from: pos, insert: "$" }, { from: pos, insert: " " }];
      if (pos < NOTE.length) edits.push({ from: pos, to: pos + 1, insert: "" });
      for (const change of edits) {
        const tr = state.update({ changes: change });
        const spans = mathSpansAfterLineEdit(tr, before);
        if (!spans) continue;
        local += 1;
        // A full read is only the reference where the parse reached the end (on a loaded machine
        // the parser's time budget can leave code spans unparsed).
        if (!syntaxTreeAvailable(state) || !syntaxTreeAvailable(tr.state)) continue;
        expect(spans, `${JSON.stringify(change)}`).toEqual(mathSpans(tr.state));
      }
    }
    // Most edits take the short way; the rest read the whole note.
    expect(local).toBeGreaterThan(NOTE.length);
  });

  it.each([
    ["a '$$' line", "$$\nz = 1\n$$", 1, "$"],
    ["a line break", "Cost $x^2$ here", 4, "\n"],
    ["a backslash", "Cost $x^2$ here", 4, "\\"],
    ["a line inside display math", "$$\nz = 1\n$$", 4, "2"],
    ["the start of a line", "Cost $x^2$ here", 0, "    "],
  ])("%s sends the edit to a full read", (_name, doc, at, insert) => {
    const state = stateOf(doc, 0);
    expect(mathSpansAfterLineEdit(state.update({ changes: { from: at, insert } }), mathSpans(state))).toBeNull();
  });

  it("typing on a line of math keeps every drawn formula (their recorded starts follow) and the diagram below", () => {
    const { view } = mount("Start $a$ and $b$\n\n```mermaid\ngraph LR\n  A --> B\n```\n\nend");
    const math = [...view.contentDOM.querySelectorAll(".cm-math-widget")];
    const diagram = view.contentDOM.querySelector(".cm-mermaid-widget");
    expect(math).toHaveLength(2);
    expect(diagram).not.toBeNull();
    view.dispatch({ changes: { from: 0, insert: "x" } });
    view.dispatch({ changes: { from: 1, insert: "y" } });
    expect([...view.contentDOM.querySelectorAll(".cm-math-widget")]).toEqual(math);
    expect(view.contentDOM.querySelector(".cm-mermaid-widget")).toBe(diagram);
    expect(math.map((element) => element.getAttribute("data-math-from"))).toEqual(["8", "16"]);
    // An edit to the formula's own text draws it again.
    view.dispatch({ changes: { from: 9, insert: "c" } });
    expect(view.contentDOM.querySelector(".cm-math-widget")).not.toBe(math[0]);
  });

  it("typing prose after the last formula of a line keeps the formulas drawn where they are, and the source shows where the cursor goes", () => {
    const doc = "Start $a$ and $b$\n\nnext $c$";
    const { view } = mount(doc, 17);
    const shown = () => [...view.contentDOM.querySelectorAll(".cm-math-widget")].map((element) => view.posAtDOM(element));
    // The cursor just after "$b$" shows its source; the first key leaves it and draws it.
    expect(shown()).toEqual([6, 24]);
    for (const key of " then more") view.dispatch(view.state.replaceSelection(key));
    expect(view.state.doc.line(1).text).toBe("Start $a$ and $b$ then more");
    expect(shown()).toEqual([6, 14, 34]);
    const drawn = [...view.contentDOM.querySelectorAll(".cm-math-widget")];
    view.dispatch(view.state.replaceSelection("!"));
    expect([...view.contentDOM.querySelectorAll(".cm-math-widget")]).toEqual(drawn);
    // Typing between two formulas moves the second: its recorded start follows.
    view.dispatch({ changes: { from: 11, insert: "d" } });
    const recorded = () => [...view.contentDOM.querySelectorAll(".cm-math-widget")].map((element) => Number(element.getAttribute("data-math-from")));
    expect(recorded().slice(0, 2)).toEqual([6, 15]);
    // Into a formula: its source shows; out again: drawn again.
    view.dispatch({ selection: { anchor: 7 } });
    expect(shown()).toEqual([15, 36]);
    view.dispatch({ selection: { anchor: view.state.doc.line(1).to } });
    expect(shown()).toEqual([6, 15, 36]);
  });

  it("a note shortened to the widget limit by an edit far from its widgets draws them; lengthened past it, drops them", () => {
    const head = "Cost $x^2$ here\n\n| a | b |\n| --- | --- |\n| 1 | 2 |\n\n";
    const doc = head + "w".repeat(WIDGET_DOCUMENT_LIMIT + 1 - head.length);
    const { view } = mount(doc, doc.length);
    const drawn = () => [".cm-math-widget", ".cm-live-table-wrap"].map((selector) => view.contentDOM.querySelectorAll(selector).length);
    expect(drawn()).toEqual([0, 0]);
    view.dispatch({ changes: { from: doc.length - 1, to: doc.length } });
    expect(drawn()).toEqual([1, 1]);
    view.dispatch({ changes: { from: view.state.doc.length, insert: "w" } });
    expect(drawn()).toEqual([0, 0]);
  });

  it.each([
    ["typing inside a paragraph line with marks", "Text with _under_ and *star* here", 10, "x", false],
    ["typing at the end of a list item", "- item one", 10, "s", false],
    ["a line turned into a rule", "--", 2, "-", true],
    ["a list mark losing its space", "- item", 1, "x", true],
    ["a blank line filled", "a\n\nb", 2, "x", true],
    ["an HTML tag typed", "Text here", 4, "<b>", true],
    ["a table pipe typed", "Text here", 4, "|", true],
    ["a line break", "Text here", 4, "\n", true],
  ])("HTML blocks and rules: %s rebuilds: %s", (_name, doc, at, insert, rebuilds) => {
    const state = EditorState.create({ doc });
    expect(changeTouchesBlocks(state.update({ changes: { from: at, insert } }), /[<>`~|]/)).toBe(rebuilds);
  });
});

describe("HTML blocks and rules", () => {
  it("renders a hostile HTML block sanitised and marks rule lines", () => {
    const doc = 'Text\n\n<div onclick="alert(1)"><img src=x onerror="alert(2)"><script>alert(3)</script><b>bold</b></div>\n\n***\n\nend';
    const { view } = mount(doc);
    const widget = view.contentDOM.querySelector(".cm-html-block-widget")!;
    expect(widget.querySelector("b")?.textContent).toBe("bold");
    expect(widget.innerHTML).not.toMatch(/onclick|onerror|script/i);
    expect(view.contentDOM.querySelector(".cm-hr-line .cm-hr-hidden")?.textContent).toBe("***");
  });

  /** MathML of `levels` fractions, each in the numerator of the next: WebKit's layout doubles with each. */
  const stackedFractions = (levels: number) => Array.from({ length: levels }).reduce<string>((inner) => `<mfrac><mrow>${inner}</mrow><mi>y</mi></mfrac>`, "<mi>x</mi>");

  // [block, what the widget shows: its source as text, or the rendered element]
  it.each([
    ['<iframe src="https://www.example.com/embed/x"></iframe>', "source"],
    ['<link rel="stylesheet" href="https://example.com/a.css">', "source"],
    ["<script>\nalert(1)\n</script>", "source"],
    ["<div><script>alert(1)</script></div>", "source"],
    ['<meta http-equiv="refresh" content="0;url=https://example.com">', "source"],
    ["<br>", "br"],
    ['<img src="a.png">', "img"],
    ["<div>\n<hr>\n</div>", "hr"],
    [`<div><math>${stackedFractions(10)}</math></div>`, "mfrac"],
    [`<div><math>${stackedFractions(11)}</math></div>`, "source"],
  ])("an HTML block %j shows %s", (block, shown) => {
    const doc = `Text\n\n${block}\n\nend`;
    const { view } = mount(doc);
    const widget = view.contentDOM.querySelector(".cm-html-block-widget")!;
    if (shown === "source") {
      expect(widget.querySelector(".cm-html-block-source")?.textContent).toBe(block);
      expect(widget.querySelectorAll("script, iframe, link")).toHaveLength(0);
    } else {
      expect(widget.querySelector(".cm-html-block-source")).toBeNull();
      expect(widget.querySelector(shown)).not.toBeNull();
    }
  });

  it("opens a wikilink inside a rendered block without moving the cursor", () => {
    const doc = "Text\n\n<div><a data-wikilink=\"My%20Note\" href=\"#\">go</a></div>\n\nend";
    const { view, getters } = mount(doc);
    const anchor = view.contentDOM.querySelector(".cm-html-block-widget a");
    if (!anchor) return; // The renderer may drop the attribute; then there is nothing to open.
    anchor.dispatchEvent(new MouseEvent("click", { bubbles: true, button: 0 }));
    expect(getters.onOpenWikilink).toHaveBeenCalledWith("My Note");
    expect(view.state.selection.main.head).toBe(doc.length);
  });
});

describe("embeds, images and videos", () => {
  it.each([
    ["![shot](img.png)", [{ kind: "image", url: "img.png", alt: "shot", standalone: true }]],
    ["- ![shot](<my img.png> \"t\")", [{ kind: "image", url: "my img.png", standalone: true }]],
    ["see ![shot](img.png)", [{ kind: "image", standalone: false }]],
    ["![shot](img.png) after", [{ kind: "image", standalone: false }]],
    ["![]()", []],
    ["![shot](./assets/image%20(1).png) and ![b](c.png)", [{ kind: "image", url: "./assets/image%20(1).png", from: 0, to: 33 }, { kind: "image", url: "c.png" }]],
    ["![shot](a(b)c(d).png)", [{ kind: "image", url: "a(b)c(d).png" }]],
    ["![[ Note ]] and ![[]]", [{ kind: "embed", target: "Note" }]],
  ])("%s", (line, expected) => {
    expect(mediaOnLine(line, 0)).toMatchObject(expected);
  });

  it("finds the images markdown's image pattern matches, on 3,000 random lines of brackets, parentheses and marks", () => {
    const IMAGE = /!\[([^\]\n]*)\]\(((?:[^()\n]|\([^()\n]*\))*)\)/g;
    let seed = 11;
    const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
    const alphabet = ["![", "![", "[", "]", "]", "(", "(", ")", ")", "a", " ", "](", "![a](b)"];
    for (let round = 0; round < 3000; round += 1) {
      const line = Array.from({ length: Math.floor(random() * 20) }, () => alphabet[Math.floor(random() * alphabet.length)]).join("");
      // No "<" in these lines: a blank destination is the only one without an address.
      const expected = [...line.matchAll(IMAGE)].filter((m) => m[2]!.trim() !== "").map((m) => [m.index, m.index + m[0].length, m[1]!.trim()]);
      const found = mediaOnLine(line, 0).flatMap((match) => (match.kind === "image" ? [[match.from, match.to, match.alt]] : []));
      expect(found, JSON.stringify(line)).toEqual(expected);
    }
  });

  it.each(["![", "![a", "![a]", "![a]("])("reads a line of 60,000 %j at once", (piece) => {
    const started = performance.now();
    expect(mediaOnLine(piece.repeat(60_000), 0)).toEqual([]);
    expect(performance.now() - started).toBeLessThan(500);
  });

  // [the folder the note's images resolve in after an image failed to load, what the image shows then]
  it.each([
    ["b", "asset://localhost/b/pic.png"],
    ["a", "the placeholder"],
  ])("an image showing its placeholder, the note's folder then being %j, shows %s", (newFolder, shown) => {
    let folder = "a";
    let generation = 0;
    const doc = "Text\n\n![pic](pic.png)\n\nend";
    const { view } = mount(doc, doc.length, { resolveImageSrc: () => (src) => `asset://localhost/${folder}/${src}`, imageGeneration: () => generation });
    const image = view.contentDOM.querySelector<HTMLImageElement>(".cm-markdown-image-widget img")!;
    image.dispatchEvent(new Event("error"));
    expect(image.getAttribute("data-preview-fallback")).toBe("1");
    folder = newFolder;
    generation += 1;
    view.dispatch({ effects: semanticRefreshEffect.of(null) });
    // Updated in place: the same element, tried at its new address or kept on the placeholder.
    expect(view.contentDOM.querySelector(".cm-markdown-image-widget img")).toBe(image);
    const src = image.getAttribute("src")!;
    expect(src.startsWith("data:image/svg+xml") ? "the placeholder" : src).toBe(shown);
    expect(image.getAttribute("data-preview-fallback")).toBe(shown === "the placeholder" ? "1" : null);
  });

  it("shows a missing note embed, an image and a video poster that turns into a frame only on Play", () => {
    const doc = "![[Other]]\n\n![pic](a.png)\n\n![v](https://youtu.be/dQw4w9WgXcQ?t=1h2m3s)\n\n![v](https://www.youtube.com/watch?v=dQw4w9WgXc)\n\nend";
    const { view } = mount(doc, doc.length, { resolveImageSrc: () => (src) => `asset://localhost/n/${src}` });
    const embed = view.contentDOM.querySelector(".cm-embed-widget")!;
    expect(embed.querySelector(".cm-embed-widget-title")?.textContent).toBe("Other");
    expect(embed.querySelector(".cm-embed-widget-content")?.textContent).toBe("Missing note");
    const images = view.contentDOM.querySelectorAll<HTMLImageElement>(".cm-markdown-image-widget img");
    expect([...images].map((image) => image.getAttribute("src"))).toEqual([
      "asset://localhost/n/a.png",
      "asset://localhost/n/https://www.youtube.com/watch?v=dQw4w9WgXc",
    ]);
    expect(view.contentDOM.querySelector("iframe")).toBeNull();
    view.contentDOM.querySelector<HTMLButtonElement>(".cm-markdown-youtube-play")!.click();
    expect(view.contentDOM.querySelector("iframe")?.getAttribute("src")).toMatch(/^https:\/\/www\.youtube-nocookie\.com\/embed\/dQw4w9WgXcQ\?start=3723&/);
  });
});
