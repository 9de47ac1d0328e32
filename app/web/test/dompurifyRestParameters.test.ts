// The build's change to DOMPurify (its calls take rest parameters again, see
// dompurifyRestParameters.ts) leaves every sanitised output as the published DOMPurify gives it:
// both run here side by side on the renderer's HTML of a large corpus and on hostile markup.
import fs from "node:fs";
import path from "node:path";
import commonmark from "commonmark-spec";
import type DOMPurifyType from "dompurify";
import { beforeAll, describe, expect, it, vi } from "vitest";
import { PUBLISHED_UNAPPLY, withRestParameters } from "../dompurifyRestParameters.mjs";
import { forgetRenderedPiecesForTests, renderMarkdownToHtml } from "../editor/markdownRendering/renderMarkdown";
import { loadDiagramRenderer, loadKatex } from "../editor/markdownRendering/renderLibraries";
import * as sanitize from "../editor/markdownRendering/sanitize";
import { benchNote } from "./benchNote.mjs";

const published = fs.readFileSync(path.resolve(__dirname, "../node_modules/dompurify/dist/purify.es.mjs"), "utf8");

/** A DOMPurify instance over this window from the module's text, with the renderer's settings. */
function instance(code: string): ReturnType<typeof DOMPurifyType> {
  const body = `"use strict";\n${code.replace("export { purify_default as default };", "return purify_default;")}`;
  const factory = new Function(body)() as typeof DOMPurifyType;
  const purifier = factory(window);
  purifier.setConfig({ ...sanitize.SANITIZER_CONFIG });
  return purifier;
}

// Classic attacks on sanitisers: script and handlers, URL schemes, namespace confusion, clobbering,
// comments and raw text elements that reparse differently, templates and processing instructions.
const HOSTILE = [
  '<img src=x onerror=alert(1)><a href="javascript:alert(1)">j</a><a href=" jAvAsCrIpT:alert(1)">k</a>',
  '<svg><script>alert(1)</script><a xlink:href="javascript:alert(1)"><text>t</text></a><foreignObject><p>f</p></foreignObject></svg>',
  "<math><mtext><table><mglyph><style><img src=x onerror=alert(1)>",
  '<math><mi><svg><style><img src=x onerror=alert(1)></style></svg></mi></math>',
  '<form id="f"><input name="attributes"><input name="removeChild"></form><img id="cookie" name="getElementById">',
  '<noscript><p title="</noscript><img src=x onerror=alert(1)>"></noscript><xmp><b>x</b></xmp><iframe srcdoc="<script>1</script>"></iframe>',
  '<!-- <img src=x onerror=alert(1)> --><p>a</p><!--> <?xml version="1.0"?><![CDATA[<b>c</b>]]>',
  '<template><script>alert(1)</script><p>in template</p></template><div is="x-y" patchsrc="#a" for="b">d</div>',
  '<a href="data:text/html,<script>1</script>">d</a><img src="data:image/png;base64,AAAA"><a title="--></p>" href="asset://x.png">t</a>',
  '<p style="color:red" data-x="1" aria-label="l" onclick="x()" formaction="y">s</p><style>p{}</style><form action="z"><button>b</button></form>',
  '<div><p>unclosed <b>bold <i>both</div> after</p><table><tr><td>c</td></tr>foster</table>',
  "{{constructor.constructor('alert(1)')()}} <%= x %> ${x}",
];

describe("DOMPurify with rest parameters in its calls", () => {
  beforeAll(async () => {
    await loadKatex();
    await loadDiagramRenderer();
  }, 60_000);

  it("is the published module with the one function changed", () => {
    const patched = withRestParameters(published);
    expect(patched).not.toBeNull();
    expect(patched).not.toContain(PUBLISHED_UNAPPLY);
    const at = published.indexOf(PUBLISHED_UNAPPLY);
    expect(patched!.slice(0, at)).toBe(published.slice(0, at));
    expect(patched!.endsWith(published.slice(at + PUBLISHED_UNAPPLY.length))).toBe(true);
    expect(patched).toContain("(thisArg, ...args) => apply(func, thisArg, args)");
    // Another version's text: no change made.
    expect(withRestParameters(published.replace(PUBLISHED_UNAPPLY, "function unapply(func) {}"))).toBeNull();
  });

  it("sanitises the renderer's HTML and hostile markup exactly as the published module", { timeout: 120_000 }, () => {
    const before = instance(published);
    const after = instance(withRestParameters(published)!);
    const spy = vi.spyOn(sanitize, "sanitizeToBody");
    const repoRoot = path.resolve(__dirname, "../../..");
    const samples = fs
      .readdirSync(path.join(repoRoot, "samples/notes"), { recursive: true, encoding: "utf8" })
      .filter((name) => name.endsWith(".md"))
      .map((name) => fs.readFileSync(path.join(repoRoot, "samples/notes", name), "utf8"));
    const notes = [
      ...samples,
      ...commonmark.tests.map((example) => example.markdown.replace(/→/g, "\t")),
      benchNote(60_000),
      "```mermaid\ngraph TD\nA-->B\n```\n\n$$\n\\frac{a}{b}\n$$\n\nInline $x^2$ and [[Note|alias]] and ![[pic.png|200]]",
      ...HOSTILE,
    ];
    forgetRenderedPiecesForTests();
    for (const markdown of notes) renderMarkdownToHtml({ markdown });
    const inputs = [...spy.mock.calls.map(([html]) => html), ...HOSTILE];
    expect(inputs.length).toBeGreaterThan(notes.length);
    for (const html of inputs) {
      const expected = before.sanitize(html);
      expect(after.sanitize(html), html.slice(0, 200)).toBe(expected);
      expect(after.removed.length).toBe(before.removed.length);
    }
  });
});
