import fs from "node:fs";
import path from "node:path";
import commonmark from "commonmark-spec";
import { beforeAll, describe, expect, it, vi } from "vitest";
import { benchNote } from "../../test/benchNote.mjs";
import { parseCallout, parseCalloutHeader, parseCalloutQuoteLine } from "./callouts";
import type { EmbedPreview } from "./embedPreview";
import { findMathSpans, renderMath } from "./math";
import { errorTextOf, renderMermaidSvg } from "./mermaid";
import { forgetRenderedPiecesForTests, renderInlineMarkdown, renderMarkdownToHtml, rewriteWikilinkHrefs } from "./renderMarkdown";
import { loadDiagramRenderer, loadKatex } from "./renderLibraries";
import { escapeHtml } from "./escapeHtml";
import * as sanitize from "./sanitize";
import { resetSanitizerForTests, sanitizeHtml, sanitizeToFragment } from "./sanitize";
import { fitTableElementToWidth } from "./tableCheck";

// Math and diagrams as they render once their libraries have loaded (renderLibraries.test.ts covers the wait).
beforeAll(() => Promise.all([loadKatex(), loadDiagramRenderer()]), 60_000);

const render = (markdown: string, extra: Partial<Parameters<typeof renderMarkdownToHtml>[0]> = {}) =>
  renderMarkdownToHtml({ markdown, ...extra });

const dom = (html: string) => {
  const root = document.createElement("div");
  root.innerHTML = html;
  return root;
};

describe("wikilinks and embeds", () => {
  it.each([
    ["![[photo.PNG|300]]", '<img src="photo.PNG" width="300" alt="" loading="lazy">'],
    ["![[photo.PNG|99999]]", '<img src="photo.PNG" width="4096" alt="" loading="lazy">'],
    ["![[photo.png|big]]", '<img src="photo.png" alt="" loading="lazy">'],
    ["![[./img/a.png]]", '<img src="img/a.png" alt="" loading="lazy">'],
    ["![[.//.//\\img\\b.webp#x]]", '<img src="img/b.webp" alt="" loading="lazy">'],
    ["![[Other note]]", "![[Other note]]"],
    ["![[Board.excalidraw]]", '<div class="markdown-excalidraw-embed" data-excalidraw-embed="Board.excalidraw"></div>'],
    ["[[Note#Part|see here]]", '<a href="#" class="internal-link" data-wikilink="Note%23Part">see here</a>'],
    ["[[#^abc]]", '<a href="#" class="internal-link" data-wikilink="%23%5Eabc">abc</a>'],
    ["[[a \"b\" <c>]]", '<a href="#" class="internal-link" data-wikilink="a%20%22b%22%20%3Cc%3E">a "b" &lt;c&gt;</a>'],
  ])("%s", (markdown, expected) => {
    expect(render(markdown)).toContain(expected);
  });

  it("uses an image preview's source", () => {
    const previews = new Map<string, EmbedPreview>([["./img/a.png", { type: "image", title: "a.png", src: "asset://localhost/%2Fn%2Fimg%2Fa.png" }]]);
    expect(render("![[./img/a.png]]", { embedPreviews: previews })).toContain('src="asset://localhost/%2Fn%2Fimg%2Fa.png"');
  });

  it("leaves code spans and code blocks alone", () => {
    const html = render("`[[x]]` and\n\n```\n[[y]] ![[z.png]]\n```");
    expect(html).toContain("<code>[[x]]</code>");
    expect(html).toContain("[[y]] ![[z.png]]");
    expect(html).not.toContain("internal-link");
    expect(html).not.toContain("<img");
  });

  it("rewrites wikilink hrefs for the clipboard only where the anchor carries a target", () => {
    const html = render("[[Note#Part]] [web](https://a.org)");
    expect(rewriteWikilinkHrefs(html)).toContain('<a href="orvex:Note%23Part" class="internal-link" data-wikilink="Note%23Part">');
    expect(rewriteWikilinkHrefs('<a href="#">x</a>')).toBe('<a href="#">x</a>');
  });
});

describe("blocks", () => {
  it("splits a list item from a following plain line, but not indented lines, items or code", () => {
    expect(render("- item\nplain")).toMatch(/<ul>\s*<li>item<\/li>\s*<\/ul>\s*<p>plain<\/p>/);
    expect(render("- item\n  more\n- next")).toMatch(/<li>item<br>more<\/li>/);
    expect(render("```\n- a\nb\n```")).toContain("- a\nb");
  });

  it.each([
    ["> [!tip]- Later\n> body", "details", "tip", { fold: "-", title: "Later", collapsed: true }],
    ["> [!my_custom-type]\n> x", "aside", "note", { fold: null, title: "My Custom Type", collapsed: false }],
    ["> !warning+", "details", "warning", { fold: "+", title: "Warning", collapsed: false }],
  ])("callout %j", (markdown, tag, kind, { fold, title, collapsed }) => {
    const element = dom(render(markdown)).firstElementChild!;
    expect(element.tagName.toLowerCase()).toBe(tag);
    expect(element.getAttribute("data-callout-kind")).toBe(kind);
    expect(element.getAttribute("data-callout-fold")).toBe(fold);
    expect(element.querySelector(".orvex-callout-title-inner")!.textContent).toBe(title);
    expect(element.classList.contains("is-collapsed")).toBe(collapsed);
    if (tag === "details") expect(element.hasAttribute("open")).toBe(!collapsed);
  });

  it("writes callout attributes in order and keeps a plain quote plain", () => {
    expect(render("> [!Danger] Hot *stuff*\n>\n> body")).toMatch(
      /^<aside class="orvex-callout callout orvex-callout-danger" data-callout="danger" data-callout-kind="danger"><div class="orvex-callout-title"><div class="orvex-callout-icon" aria-hidden="true"><svg[^]*<div class="orvex-callout-title-inner">Hot <em>stuff<\/em><\/div><\/div><div class="orvex-callout-content"><p>body<\/p>/,
    );
    expect(render("> just a quote")).toMatch(/^<blockquote>/);
  });

  it("renders math, blank math and bad math without throwing", () => {
    expect(render("```math\n   \n```")).toContain('<span class="orvex-math-empty" aria-hidden="true"></span>');
    expect(render("```latex\n\\frac{1}{2}\n```")).toMatch(/class="orvex-math-fence"><span class="katex-display">/);
    expect(render("Inline $x^2$ here")).toContain('class="katex"');
    expect(render("$\\badcommand{$ ok")).not.toContain("orvex-math-error");
    expect(renderMath("\\frac{", false)).toContain("katex");
  });

  it("applies table-cols widths, drops the comment and fits other tables on request", () => {
    const table = "| a | b |\n|---|---|\n| 1 | 2 |";
    const widths = render(`<!-- table-cols: 120,80 -->\n${table}\n\n<!-- table-cols: 120px -->\n${table}`);
    expect(widths).not.toContain("<!--");
    expect(widths).toContain('<div class="orvex-table-wrap"><table><colgroup data-orvex-table-cols=""><col style="width: 120px"><col style="width: 80px"></colgroup>');
    expect(widths.match(/<colgroup/g)).toHaveLength(1);
    // The same note with other widths (the comment lines are all that differs).
    expect(render(`<!-- table-cols: 90,60 -->\n${table}\n\n<!-- table-cols: 120px -->\n${table}`)).toContain('<col style="width: 90px"><col style="width: 60px">');
    expect(render(table, { fitTablesToWidth: true })).toContain('<colgroup data-orvex-table-fit=""><col style="width: 50%"><col style="width: 50%"></colgroup>');
    expect(render(`- item\n\n  ${table.replace(/\n/g, "\n  ")}`, { fitTablesToWidth: true })).not.toContain("colgroup");
  });

  it("drops top-level comments, strips frontmatter and resolves image sources", () => {
    const html = render("---\ntitle: x\n---\n<!-- hidden -->\n\n![a](./pic.png) ![b](https://a.org/b.png)", {
      resolveImageSrc: (src) => (src.startsWith("http") ? src : `asset://localhost/${encodeURIComponent(src)}`),
    });
    expect(html).not.toContain("hidden");
    expect(html).not.toContain("title: x");
    expect(html).toContain('src="asset://localhost/.%2Fpic.png"');
    expect(html).toContain('src="https://a.org/b.png"');
    expect(render("---\ntitle: x\n---\nBody", { stripFrontmatter: false })).toContain("title: x");
  });
});

describe("diagrams", () => {
  it("keep their labels, edges and arrowheads, and fetch no font", () => {
    const html = render("```mermaid\ngraph TD\n  A[Start here] --> B{Ready?}\n  B -->|yes| C[Done]\n```");
    const root = dom(html);
    const svg = root.querySelector(".mermaid-preview svg")!;
    expect(svg).not.toBeNull();
    expect(Array.from(svg.querySelectorAll("text")).map((t) => t.textContent)).toEqual(expect.arrayContaining(["Start here", "Ready?", "yes", "Done"]));
    expect(svg.querySelectorAll("marker polygon").length).toBeGreaterThan(0);
    expect(svg.querySelector("polyline[marker-end]")).not.toBeNull();
    expect(html).not.toMatch(/<style|@import|googleapis/i);
  });

  it("show the error block for a diagram the fast renderer cannot draw", () => {
    const html = render("```mermaid\nnot a diagram at all\n```");
    expect(html).toContain('<div class="mermaid-preview mermaid-fallback"><pre class="mermaid-error"><code>Trying fallback renderer: ');
    expect(() => renderMermaidSvg("nonsense")).toThrow();
    expect(errorTextOf(new Error("boom"))).toBe("boom");
    expect(errorTextOf({ message: "m" })).toBe("m");
    expect(errorTextOf(42)).toBe("42");
  });
});

// Each payload tries to run script, keep a handler or a script URL, restyle the program or send
// something off the machine. The rendered HTML is inserted into the page and inspected.
const XSS_CORPUS = [
  "<script>window.__pwned = 1</script>",
  "<img src=x onerror=window.__pwned=1>",
  "<svg onload=window.__pwned=1><circle r=1 /></svg>",
  "<svg><script>window.__pwned=1</script></svg>",
  '<svg><a xlink:href="javascript:window.__pwned=1"><text x="0" y="10">x</text></a></svg>',
  '<svg><animate attributeName="href" to="javascript:alert(1)"/><set attributeName="onload" to="alert(1)"/></svg>',
  '<svg><use href="data:image/svg+xml,&lt;svg id=x onload=alert(1)&gt;"/></svg>',
  '<math><mtext><table><mglyph><style><img src=x onerror=window.__pwned=1>',
  '<math><mi xlink:href="javascript:alert(1)">x</mi></math>',
  '<a href="javascript:window.__pwned=1">click</a>',
  '<a href="JaVaScRiPt:alert(1)">click</a>',
  '<a href="&#106;avascript:alert(1)">entity</a>',
  '<a href="java\tscript:alert(1)">tab</a>',
  '<a href="data:text/html,<script>alert(1)</script>">data</a>',
  '<a href="vbscript:msgbox(1)">vb</a>',
  "[md link](javascript:window.__pwned=1)",
  "[md entity](&#x6A;avascript:alert(1))",
  "![img](javascript:alert(1))",
  '<iframe src="https://example.org"></iframe><object data="x.swf"></object><embed src="x.swf">',
  '<iframe srcdoc="<script>parent.__pwned=1</script>"></iframe>',
  '<style>body { display: none }</style><p style="color:red">styled</p>',
  '<link rel="stylesheet" href="https://example.org/x.css"><meta http-equiv="refresh" content="0;url=https://example.org">',
  '<form action="https://example.org/steal" method="post"><input name="q"><button formaction="https://example.org/x">go</button></form>',
  '<base href="https://example.org/">',
  '<div onclick="window.__pwned=1" onmouseover="x">hover</div>',
  '<details open ontoggle=window.__pwned=1><summary>x</summary></details>',
  '<video><source onerror="window.__pwned=1"></video><audio src=x onerror=alert(1)></audio>',
  '<input autofocus onfocus=window.__pwned=1>',
  "<noscript><p title=\"</noscript><img src=x onerror=alert(1)>\">",
  '<template><img src=x onerror=alert(1)></template>',
  "[[x\" onmouseover=\"alert(1)]]",
  "![[x\" onerror=\"alert(1).png]]",
  "![[javascript:alert(1).png]]",
  '> [!note] <img src=x onerror=alert(1)>\n> body <script>alert(1)</script>',
  "```mermaid\ngraph TD\n  A[\"<img src=x onerror=alert(1)>\"] --> B[<script>alert(1)</script>]\n```",
  "$\\href{javascript:alert(1)}{x}$ and $$\\url{javascript:alert(2)}$$",
  "```math\n\\href{javascript:alert(1)}{x}\n```",
  "<a href=\"https://ok.org\" target=_blank onclick=alert(1)>ok</a>",
];

describe("hostile markdown", () => {
  it.each(XSS_CORPUS)("%s", (markdown) => {
    (window as { __pwned?: number }).__pwned = undefined;
    const html = render(markdown);
    const root = dom(html);
    document.body.appendChild(root);
    try {
      for (const element of Array.from(root.querySelectorAll("*"))) {
        for (const attribute of Array.from(element.attributes)) {
          expect(attribute.name.toLowerCase()).not.toMatch(/^on/);
          const value = attribute.value.replace(/[\s\u0000-\u001f]/g, "").toLowerCase();
          expect(value).not.toMatch(/^(javascript|vbscript):/);
          if (/^(href|xlink:href|src|action|formaction)$/.test(attribute.name.toLowerCase())) expect(value).not.toMatch(/^data:text/);
        }
      }
      expect(root.querySelector("script, iframe, object, embed, style, link, meta, base, form")).toBeNull();
      expect((window as { __pwned?: number }).__pwned).toBeUndefined();
    } finally {
      root.remove();
    }
  });

  it("keeps inline styles for math but escapes everything when no sanitiser can run", () => {
    expect(render("$x$")).toMatch(/style="[^"]+"/);
    resetSanitizerForTests(null);
    try {
      expect(render("<b onclick=x>hi</b>")).toBe("&lt;p&gt;&lt;b onclick=x&gt;hi&lt;/b&gt;&lt;/p&gt;\n");
      expect(sanitizeHtml("<i>x</i>")).toBe("&lt;i&gt;x&lt;/i&gt;");
    } finally {
      resetSanitizerForTests(undefined);
    }
    expect(render("set onclick=handler here")).toContain("set onclick=handler here");
  });

  it("renders inline markdown sanitised", () => {
    expect(renderInlineMarkdown("**b** [[n|a]] <img src=x onerror=alert(1)>")).toBe(
      '<strong>b</strong> <a href="#" class="internal-link" data-wikilink="n">a</a> <img src="x">',
    );
  });

  it.each([
    ["thousands of dollars", "$".repeat(20000)],
    ["dollar words", "$a ".repeat(20000)],
    ["dollar lines", Array.from({ length: 5000 }, () => "$$ x").join("\n")],
    ["open brackets", "[[".repeat(20000) + "[".repeat(20000) + "![".repeat(10000)],
    ["unclosed fences", "```\n".repeat(3000) + "~~~~ \n(".repeat(3000)],
    ["deep quotes", ">".repeat(2000) + " x"],
    ["nested lists", Array.from({ length: 200 }, (_, i) => " ".repeat(i * 2) + "- x").join("\n")],
  ])("does not hang on %s", (_name, markdown) => {
    const started = performance.now();
    expect(typeof render(markdown)).toBe("string");
    expect(performance.now() - started).toBeLessThan(4000);
  });
});

describe("callout parsing", () => {
  it.each([
    ["[!tip]- Later", { rawType: "tip", normalizedType: "tip", title: "Later", isFoldable: true, defaultFolded: true, hasExplicitTitle: true }],
    ["[!FAQ]", { rawType: "FAQ", calloutType: "faq", normalizedType: "question", title: "Faq", hasExplicitTitle: false }],
    ["!bug+ ", { normalizedType: "bug", isFoldable: true, defaultFolded: false }],
    ["[!__]", { normalizedType: "note", title: "Note" }],
  ])("%j", (line, expected) => {
    expect(parseCalloutHeader(line)).toMatchObject(expected);
  });

  it("rejects what is not a callout", () => {
    expect(parseCalloutHeader("[!] x")).toBeNull();
    expect(parseCalloutHeader("[!a b]")).toBeNull();
    expect(parseCalloutQuoteLine("  >  [!info] Title")?.title).toBe("Title");
    expect(parseCalloutQuoteLine("[!info]")).toBeNull();
    expect(parseCallout("lazy\n> [!info]")).toBeNull();
    expect(parseCallout("> [!info] T\r\n>\r\n> a\r\nlazy\n")).toEqual({
      metadata: expect.objectContaining({ title: "T" }),
      bodyMarkdown: "a\nlazy",
    });
  });
});

describe("findMathSpans", () => {
  const spans = (text: string, code: { from: number; to: number }[] = []) => findMathSpans(text, code).map((s) => text.slice(s.from, s.to));
  it.each([
    ["US$5 and $x$.", ["$x$"]],
    ["$x$？ and $$y$$ done", ["$x$", "$$y$$"]],
    ["\\$x$ no", []],
    ["$x$y no", []],
    ["$ x$ $x $ ok", ["$ x$", "$x $"]],
    ["$$$x$$$", []],
    ["a $x\ny$ b", []],
    ["$$\na\n$$\ntext $b$", ["$$\na\n$$", "$b$"]],
    ["  $\n\\$\n$\n", ["$\n\\$\n$"]],
    ["$$\nunclosed", []],
  ])("%j", (text, expected) => {
    expect(spans(text)).toEqual(expected);
  });

  it("skips code ranges and stays linear", () => {
    expect(spans("`$x$` $y$", [{ from: 0, to: 5 }])).toEqual(["$y$"]);
    const text = "$a ".repeat(200000);
    const started = performance.now();
    findMathSpans(text, []);
    expect(performance.now() - started).toBeLessThan(1500);
    expect(findMathSpans("$$\nx\n$$", [])[0]).toEqual({ from: 0, to: 7, latex: "x", displayMode: true });
  });
});

describe("serialisation", () => {
  // The renderer sanitises a long note in pieces where each piece's HTML is closed on its own, and
  // writes a sanitised tree in one go where that gives the same text as writing it node by node
  // (comments dropped, text escaped with escapeHtml). The result must equal the whole parser
  // output sanitised at once and written node by node; the corpus holds notes on every side.
  const IMAGE_SOURCE = (src: string) => `asset://${src}`;
  // The renderer as it was before either: the whole parser output sanitised into one fragment.
  const nodeByNode = (html: string, fitTablesToWidth: boolean): string => {
    const fragment = sanitizeToFragment(html)!;
    for (const image of Array.from(fragment.querySelectorAll("img"))) {
      const src = (image.getAttribute("src") ?? "").trim();
      if (src) image.setAttribute("src", IMAGE_SOURCE(src));
    }
    for (const table of Array.from(fragment.querySelectorAll("table"))) {
      if (table.parentElement?.classList.contains("orvex-table-wrap")) continue;
      const wrapper = table.ownerDocument.createElement("div");
      wrapper.className = "orvex-table-wrap";
      table.replaceWith(wrapper);
      wrapper.appendChild(table);
    }
    let out = "";
    for (const node of Array.from(fragment.childNodes)) {
      if (node.nodeType === Node.TEXT_NODE) out += escapeHtml(node.textContent ?? "");
      if (!(node instanceof Element)) continue;
      const table = node.classList.contains("orvex-table-wrap") && node.firstElementChild?.tagName === "TABLE" ? node.firstElementChild : null;
      out += table && fitTablesToWidth ? `<div class="orvex-table-wrap">${fitTableElementToWidth(table)}</div>` : node.outerHTML;
    }
    return out;
  };
  const repoRoot = path.resolve(__dirname, "../../../..");
  const samples = fs
    .readdirSync(path.join(repoRoot, "samples/notes"), { recursive: true, encoding: "utf8" })
    .filter((name) => name.endsWith(".md"))
    .map((name) => fs.readFileSync(path.join(repoRoot, "samples/notes", name), "utf8"));
  const examples = commonmark.tests.map((example) => example.markdown.replace(/→/g, "\t"));
  const HOSTILE_TOP_LEVEL = [
    '<!-- top comment -->\n\ntext <!-- inline comment -->\n\n<div></div>"quoted" and \'single\'\n\n<div></div>\u00a0spaced',
    "<div></div>plain & <b>bold</b>\n\n<?php echo 1 ?>\n\n<![CDATA[x]]>\n\n| a |\n|---|\n| 1 |\n\n<table><tr><td>raw</td></tr></table>",
    '![img](pic.png "t") and <img src="other.png"> and ![[photo.png|200]]',
    'The break\'s markup as text: &lt;hr class="orvex-piece-break"&gt;\n\n<hr class="orvex-piece-break">\n\n<p title=\'<hr class="orvex-piece-break">\'>raw</p>',
  ];
  const long = (...parts: string[]) => parts.join("\n\n");
  const corpus: [string, string][] = [
    ["a long note of plain markdown", benchNote(50_000)],
    ["comparisons and arrows that are no HTML", long(benchNote(20_000), "a < b, c <= d, x <- y, 1<2", benchNote(20_000))],
    ["an element left open halfway", long(benchNote(20_000), "<div>\n\nopen *div*", benchNote(20_000), "</div>", benchNote(20_000))],
    ["the break between pieces written as raw HTML", long(benchNote(20_000), '<div>raw</div>\n\n<hr class="orvex-piece-break">', benchNote(20_000))],
    ["a diagram halfway", long(benchNote(20_000), "```mermaid\ngraph TD\nA-->B\n```", benchNote(20_000))],
    ["hostile top-level nodes between long parts", long(benchNote(20_000), ...HOSTILE_TOP_LEVEL, benchNote(20_000))],
    ["the sample notes as one", long(...samples)],
    ["the CommonMark examples as one", long(...examples)],
    ...samples.map((note, index): [string, string] => [`sample note ${index}`, note]),
    ...HOSTILE_TOP_LEVEL.map((markdown, index): [string, string] => [`hostile top level ${index}`, markdown]),
  ];

  // Pieces sanitised together are joined with a break element; the note's own raw HTML may write
  // the same markup (always after the renderer's breaks, in the last piece).
  const BREAK = '<hr class="orvex-piece-break">';
  const piecesIn = (inputs: string[]): number => inputs.reduce((sum, input) => sum + input.split(BREAK).length, 0);
  const withoutBreaks = (input: string, markdown: string): string => {
    const parts = input.split(BREAK);
    const own = markdown.split(BREAK).length - 1;
    const inserted = parts.length - 1 - own;
    return parts.slice(0, inserted + 1).join("") + BREAK.repeat(own > 0 ? 1 : 0) + parts.slice(inserted + 1).join(BREAK);
  };

  it("equals the whole note sanitised at once and written node by node, rendered anew or again", { timeout: 180_000 }, () => {
    const spy = vi.spyOn(sanitize, "sanitizeToBody");
    for (const fitTablesToWidth of [false, true]) {
      for (const [name, markdown] of corpus) {
        forgetRenderedPiecesForTests();
        spy.mockClear();
        const html = render(markdown, { resolveImageSrc: IMAGE_SOURCE, fitTablesToWidth });
        const inputs = spy.mock.calls.map(([input]) => input);
        const whole = withoutBreaks(inputs.join(""), markdown);
        expect(html, name).toBe(nodeByNode(whole, fitTablesToWidth));
        expect(render(markdown, { resolveImageSrc: IMAGE_SOURCE, fitTablesToWidth }), `${name}, again`).toBe(html);
        if (name === "a long note of plain markdown") expect(piecesIn(inputs)).toBeGreaterThan(2);
      }
    }
  });

  it("renders again only the pieces that changed, and images with the resolver of the call", () => {
    forgetRenderedPiecesForTests();
    const spy = vi.spyOn(sanitize, "sanitizeToBody");
    const note = benchNote(100_000);
    const first = render(note);
    const pieces = piecesIn(spy.mock.calls.map(([input]) => input));
    spy.mockClear();
    expect(render(note)).toBe(first);
    expect(spy).not.toHaveBeenCalled();
    const edited = note.replace("Paragraph 40 ", "Paragraph forty ");
    expect(render(edited)).toContain("Paragraph forty");
    expect(spy).toHaveBeenCalledTimes(1);
    expect(piecesIn(spy.mock.calls.map(([input]) => input))).toBe(1);
    expect(pieces).toBeGreaterThan(4);

    // Pieces far apart, and the open rest of a note with raw HTML, changed at once: sanitised
    // together, each as rendered anew.
    const withRaw = `${note}\n\n<div>raw <b>html</b>\n\ntext "quoted"\n`;
    render(withRaw);
    const changed = withRaw.replace("Paragraph 3 ", "Paragraph three ").replace("Paragraph 200 ", "Paragraph two hundred ").replace("raw <b>", "raw, changed <b>");
    spy.mockClear();
    const again = render(changed);
    expect(piecesIn(spy.mock.calls.map(([input]) => input))).toBe(3);
    forgetRenderedPiecesForTests();
    expect(again).toBe(render(changed));

    const withImage = `${note}\n\n![pic](pic.png)\n`;
    expect(render(withImage, { resolveImageSrc: (src) => `one/${src}` })).toContain('src="one/pic.png"');
    expect(render(withImage, { resolveImageSrc: (src) => `two/${src}` })).toContain('src="two/pic.png"');
    expect(render(withImage)).toContain('src="pic.png"');
  });
});
