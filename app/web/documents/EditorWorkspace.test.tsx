import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { beforeAll, describe, expect, it, vi } from "vitest";
import { useState } from "react";
import { StateEffect } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { DEFAULT_APP_SETTINGS, type AppSettings } from "../lib/appSettings";
import { createFakeIpc } from "../test/fakeIpc";
import { buildEmbedPreviews, sameEmbedPreviews } from "./embedPreviews";
import type { EmbedPreview } from "../editor/markdownRendering/embedPreview";
import { staticPreviewText } from "./EditorHost";
import { noteExcerpt } from "../shell/pathHelpers";
import { renderMarkdownToHtml } from "../editor/markdownRendering/renderMarkdown";
import { mediaOnLine } from "../editor/widgets/inlineMedia";
import { EditorWorkspace } from "./EditorWorkspace";
import { semanticRefreshEffect } from "../editor/theme/semanticRefresh";
import {
  attachmentFileName,
  attachmentLink,
  attachmentLinkStyle,
  frontmatterView,
  linkedFile,
  newNoteForWikilink,
  rejoinDocumentText,
  relativeLinkPath,
  resolveImageSource,
  shouldOpenMarkdownLink,
  toDisplayUrl,
} from "./workspaceLinks";

const live = { readingMode: false, editorViewMode: "live-preview", propertiesInDocument: "visible" } as const;
const source = { ...live, editorViewMode: "source" } as const;

describe("frontmatter split and re-join", () => {
  it.each([
    ["LF", "---\ntitle: x\n---\nBody", "Body"],
    ["CRLF and a byte-order mark", "\uFEFF---\r\ntitle: x\r\n---\r\nBody\r\nmore", "Body\r\nmore"],
    ["closing fence ends the text", "---\na: 1\n---", ""],
  ])("shows the body alone and puts the block back byte for byte (%s)", (_name, text, body) => {
    const view = frontmatterView(text, live);
    expect(view.frontmatterHidden).toBe(true);
    expect(view.editorText).toBe(body);
    expect(rejoinDocumentText(text, `${body}!`, live)).toBe(text.slice(0, text.length - body.length) + (body ? "" : "\n") + `${body}!`);
  });

  it.each([
    ["source mode", "---\na: 1\n---\nBody", source],
    ["properties hidden", "---\na: 1\n---\nBody", { ...live, propertiesInDocument: "hidden" }],
    ["properties as source", "---\na: 1\n---\nBody", { ...live, propertiesInDocument: "source" }],
    ["no closing fence", "---\na: 1\nBody", live],
    ["invalid YAML", "---\na: [\n---\nBody", live],
    ["YAML that is a list", "---\n- a\n---\nBody", live],
  ] as const)("shows the whole text and reports edits unchanged: %s", (_name, text, settings) => {
    const view = frontmatterView(text, settings);
    expect(view.frontmatterHidden).toBe(false);
    expect(view.editorText).toBe(text);
    expect(rejoinDocumentText(text, `${text}!`, settings)).toBe(`${text}!`);
  });

  it("shows the properties for an opening fence alone, with the whole text in the editor", () => {
    expect(frontmatterView("---\na: 1", live)).toMatchObject({ propertiesShown: true, frontmatterHidden: false });
    expect(frontmatterView("plain", live).propertiesShown).toBe(false);
    expect(frontmatterView("---\na: 1\n---\nx", { ...source, readingMode: true }).frontmatterHidden).toBe(true);
  });
});

describe("attachments", () => {
  it.each([
    [{ name: "Screen Shot 1.PNG", type: "image/png" }, "Screen Shot 1.png"],
    [{ name: "photo.jpeg", type: "" }, "photo.jpg"],
    [{ name: '<>:"|?*', type: "image/webp" }, "image.webp"],
    [{ name: "", type: "image/gif" }, "image.gif"],
    [{ name: " ..a/b\\c.. ", type: "image/svg+xml" }, "a-b-c.svg"],
    [{ name: "x".repeat(200), type: "text/plain" }, `${"x".repeat(96)}.png`],
    [{ name: "shot #1 [draft].png", type: "image/png" }, "shot -1 -draft.png"],
    // Cut between characters, and short enough for a file name of 255 bytes with "-999" added.
    [{ name: `a${"😀".repeat(100)}.png`, type: "image/png" }, `a${"😀".repeat(61)}.png`],
    [{ name: `${"中".repeat(120)}.png`, type: "image/png" }, `${"中".repeat(82)}.png`],
    [{ name: `${"é".repeat(120)}.webp`, type: "image/webp" }, `${"é".repeat(96)}.webp`],
    [{ name: "100% done^2 (1).png", type: "image/png" }, "100% done^2 (1).png"],
  ])("names %j %j", (file, name) => {
    expect(attachmentFileName(file)).toBe(name);
  });

  it("writes links in the note's own style", () => {
    expect(attachmentLinkStyle("text")).toBe("embed");
    expect(attachmentLinkStyle("![a](b.png)")).toBe("markdown");
    expect(attachmentLinkStyle("![a](b.png) ![[c.png]]")).toBe("embed");
    const target = relativeLinkPath("a.md", "assets/Screen Shot 1.png");
    expect(target).toBe("./assets/Screen Shot 1.png");
    expect(attachmentLink("embed", target, "Screen Shot 1.png")).toBe("![[./assets/Screen Shot 1.png]]");
    expect(attachmentLink("markdown", target, "Screen Shot 1.png")).toBe("![Screen Shot 1](./assets/Screen%20Shot%201.png)");
    expect(attachmentLink("markdown", "./assets/a (1).png", "a (1).png")).toBe("![a (1)](./assets/a%20%281%29.png)");
    expect(attachmentLink("markdown", "./assets/a (1.png", "a (1.png")).toBe("![a (1](./assets/a%20%281.png)");
  });

  // What the pasted file's link shows: the inserted link, rendered as the note's preview renders
  // it, points at the file that was written.
  it.each([
    ["Screen Shot 1.PNG"],
    ["100% done.png"],
    ["shot #1.png"],
    ["a [b] c.png"],
    ["a (1).png"],
    ["a (1.png"],
    ["a ) (1.png"],
    ["été ü.png"],
  ])("the link inserted for a pasted %j shows the written file, in both link styles", (pasted) => {
    const written = attachmentFileName({ name: pasted, type: "image/png" });
    const expected = toDisplayUrl(`/home/u/n/assets/${written}`);
    const target = relativeLinkPath("note.md", `assets/${written}`);
    for (const style of ["embed", "markdown"] as const) {
      const html = renderMarkdownToHtml({
        markdown: attachmentLink(style, target, written),
        resolveImageSrc: (src) => resolveImageSource(src, "/home/u/n", "note.md"),
      });
      const image = new DOMParser().parseFromString(html, "text/html").querySelector("img");
      expect(image?.getAttribute("src"), `${style}: ${html}`).toBe(expected);
    }
    // The editor's own preview of the markdown image.
    const [match] = mediaOnLine(attachmentLink("markdown", target, written), 0);
    expect(match?.kind === "image" && resolveImageSource(match.url, "/home/u/n", "note.md")).toBe(expected);
  });

  it.each([
    ["a.md", "assets/x.png", "./assets/x.png"],
    ["sub/a.md", "other/x.md", "../other/x.md"],
    ["sub/a.md", "sub", "./"],
    ["", "x.md", "x.md"],
  ])("relativeLinkPath(%j, %j) = %j", (from, to, link) => {
    expect(relativeLinkPath(from, to)).toBe(link);
  });
});

describe("links and images", () => {
  it.each([
    ["New idea", { path: "/n/New idea.md", text: "# New idea\n" }],
    ["plan.MD", { path: "/n/plan.MD", text: "# plan\n" }],
    ["sub/Deep", { path: "/n/sub/Deep.md", text: "# sub/Deep\n" }],
    ["a/../b", { path: "/n/b.md", text: "# a/../b\n" }],
    ["../../x", null],
    ["a/../../x", null],
    ["/etc/x", null],
    ["C:\\x", null],
    ["x\u0000y", null],
    ["  ", null],
  ])("a missing wikilink %j creates %j (never outside the link folder)", (name, note) => {
    expect(newNoteForWikilink("/n", name)).toEqual(note);
    expect(newNoteForWikilink(null, "x")).toBeNull();
  });

  it.each([
    ["shot.png", { kind: "image", relPath: "shot.png" }],
    ["sub/shot.PNG", { kind: "image", relPath: "sub/shot.PNG" }],
    ["sketch.excalidraw", { kind: "drawing", relPath: "sketch.excalidraw" }],
    ["art/Sketch.EXCALIDRAW|the plan", { kind: "drawing", relPath: "art/Sketch.EXCALIDRAW" }],
    ["Other", null],
    ["Board.canvas", null],
    ["notes.excalidraw.md", null],
  ])("the link target %j opens as the file %j", (target, file) => {
    expect(linkedFile("day.md", target)).toEqual(file);
  });

  it("turns local images into asset URLs and leaves URLs alone", () => {
    expect(resolveImageSource("./img/a b.png", "/home/u/n", "note.md")).toBe("asset://localhost/%2Fhome%2Fu%2Fn%2Fimg%2Fa%20b.png");
    expect(resolveImageSource("https://a.org/x.png", "/home/u/n", "note.md")).toBe("https://a.org/x.png");
    // A markdown destination is a URL; one that is no valid percent-encoding names itself.
    expect(resolveImageSource("./img/a%20b.png", "/home/u/n", "note.md")).toBe("asset://localhost/%2Fhome%2Fu%2Fn%2Fimg%2Fa%20b.png");
    expect(resolveImageSource("100%.png", "/home/u/n", "note.md")).toBe("asset://localhost/%2Fhome%2Fu%2Fn%2F100%25.png");
    expect(resolveImageSource("x.png", null, null)).toBe("x.png");
    // Out of the note's folder: the folder it lands in, without "..", which the asset scheme refuses.
    expect(resolveImageSource("../images/a b.png", "/home/u/n", "note.md")).toBe("asset://localhost/%2Fhome%2Fu%2Fimages%2Fa%20b.png");
    expect(resolveImageSource("./../../p/./x.png", "/home/u/n", "note.md")).toBe("asset://localhost/%2Fhome%2Fp%2Fx.png");
    expect(resolveImageSource("../../../../x.png", "/home/u/n", "note.md")).toBe("asset://localhost/%2Fhome%2Fu%2Fn%2F..%2F..%2F..%2F..%2Fx.png");
    expect(toDisplayUrl("/home/u/..hidden/x.png")).toBe("asset://localhost/%2Fhome%2Fu%2F..hidden%2Fx.png");
    expect(toDisplayUrl(" data:image/png;base64,AA ")).toBe("data:image/png;base64,AA");
    expect(toDisplayUrl("asset://localhost/%2Fa")).toBe("asset://localhost/%2Fa");
  });

  it.each([
    ["https://a.org", true],
    ["mailto:me@a.org", true],
    ["file:///etc/passwd", false],
    ["javascript:alert(1)", false],
  ])("opens %j outside: %j", (url, open) => {
    expect(shouldOpenMarkdownLink(url)).toBe(open);
  });
});

/** A host of notes by path (each with its modified time), reading starts as the host does (characters for bytes here). */
function notesHost(notes: Map<string, { text: string; modified: number }>) {
  const note = (path: string) => {
    const found = notes.get(path);
    if (!found) throw "failed to read file: No such file";
    return found;
  };
  return {
    resolve: vi.fn(async (_folder: string, target: string) => {
      const relPath = `${target}.md`;
      return notes.has(`/n/${relPath}`) ? { exists: true, relPath } : { exists: false, relPath: null };
    }),
    readText: vi.fn(async (path: string) => ({ text: note(path).text })),
    readTextStart: vi.fn(async (path: string, maxBytes: number, knownModified: number | null) => {
      const { text, modified } = note(path);
      if (modified === knownModified) return { text: null, modified, complete: false };
      return { text: text.slice(0, maxBytes), modified, complete: text.length <= maxBytes };
    }),
  };
}

describe("embed previews", () => {
  it("builds image, note, drawing and missing previews", async () => {
    const readText = vi.fn(async (path: string) => {
      if (path === "/n/sub/Other.md") return { text: "---\na: 1\n---\nHello\n\n\n\nthere" };
      if (path === "/n/board.excalidraw") return { text: "{}" };
      throw "failed to read file: No such file";
    });
    const host = {
      resolve: vi.fn(async (_folder: string, target: string) => ({ exists: target === "Other", relPath: target === "Other" ? "sub/Other.md" : null })),
      readText,
      readTextStart: async (path: string) => ({ ...(await readText(path)), modified: null, complete: true }),
    };
    const text = "![[pic.PNG|200]] ![[Other]] ![[Other]] ![[board.excalidraw]] ![[gone.excalidraw]] ![[Nope]] ![[x.avif]]";
    const previews = await buildEmbedPreviews("/n/a.md", text, host);
    expect([...previews.keys()]).toEqual(["pic.PNG|200", "Other", "board.excalidraw", "gone.excalidraw", "Nope", "x.avif"]);
    expect(previews.get("pic.PNG|200")).toEqual({ type: "image", title: "pic.PNG", src: "asset://localhost/%2Fn%2Fpic.PNG", relPath: "pic.PNG" });
    expect(previews.get("Other")).toEqual({ type: "note", title: "Other", content: "Hello\n\nthere" });
    expect(previews.get("board.excalidraw")).toMatchObject({ type: "excalidraw", contentText: "{}" });
    expect(previews.get("gone.excalidraw")).toEqual({ type: "missing", title: "gone.excalidraw", content: "Missing Excalidraw file" });
    expect(previews.get("Nope")).toEqual({ type: "missing", title: "Nope", content: "Missing note" });
    expect(previews.get("x.avif")?.type).toBe("missing");
    expect(await buildEmbedPreviews("a.md", text, host)).toEqual(new Map());
  });

  it("reads an embedded note's start once, and again only when its modified time changes", async () => {
    const long = `# Long\n\n${"A paragraph of the long note.\n".repeat(20_000)}`;
    const notes = new Map([["/n/Long.md", { text: long, modified: 1 }]]);
    const host = notesHost(notes);
    const excerpts = new Map();
    const build = async () => (await buildEmbedPreviews("/n/a.md", "![[Long]] and ![[Long]]", host, excerpts)).get("Long");
    const first = await build();
    expect(first).toEqual({ type: "note", title: "Long", content: `${long.slice(0, 320)}…` });
    expect(await build()).toEqual(first);
    expect(await build()).toEqual(first);
    // Each build asks once (for both embeds), and after the first only whether the note changed.
    expect(host.readTextStart.mock.calls.map(([, maxBytes, known]) => [maxBytes <= 64 * 1024, known])).toEqual([
      [true, null],
      [true, 1],
      [true, 1],
    ]);
    expect(host.readText).not.toHaveBeenCalled();

    notes.set("/n/Long.md", { text: `# Changed\n\n${long}`, modified: 2 });
    expect((await build())?.content).toBe(noteExcerpt(`# Changed\n\n${long}`, 320));
    expect(host.readTextStart.mock.calls.at(-1)?.[2]).toBe(1);
  });

  it("reads an embedded drawing whole once, and again only when its modified time changes", async () => {
    const scene = JSON.stringify({ type: "excalidraw", elements: Array.from({ length: 2000 }, (_, id) => ({ id, type: "rectangle" })) });
    const files = new Map([["/n/board.excalidraw", { text: scene, modified: 1 }]]);
    const host = notesHost(files);
    const drawings = new Map();
    const build = async () => (await buildEmbedPreviews("/n/a.md", "![[board.excalidraw]]", host, new Map(), drawings)).get("board.excalidraw");
    expect(await build()).toMatchObject({ type: "excalidraw", contentText: scene });
    expect(await build()).toMatchObject({ type: "excalidraw", contentText: scene });
    expect(host.readText).toHaveBeenCalledTimes(1);
    files.set("/n/board.excalidraw", { text: "{}", modified: 2 });
    expect(await build()).toMatchObject({ type: "excalidraw", contentText: "{}" });
    expect(host.readText).toHaveBeenCalledTimes(2);
    files.delete("/n/board.excalidraw");
    expect(await build()).toEqual({ type: "missing", title: "board.excalidraw", content: "Missing Excalidraw file" });
  });

  it.each([
    ["a short note, read whole", "---\nt: x\n---\nShort one", false],
    ["a long note whose start settles it", `Start\n\n\n\n${"word ".repeat(30_000)}`, false],
    ["frontmatter longer than the start", `---\n${"k: v\n".repeat(20_000)}---\nBody after it`, true],
    ["a start of blank lines only", `${"\n".repeat(70_000)}Late text`, true],
  ])("gives the whole note's excerpt for %s", async (_case, text, readsWhole) => {
    const host = notesHost(new Map([["/n/Other.md", { text, modified: 5 }]]));
    const previews = await buildEmbedPreviews("/n/a.md", "![[Other]]", host, new Map());
    expect(previews.get("Other")).toEqual({ type: "note", title: "Other", content: noteExcerpt(text, 320) });
    expect(host.readText).toHaveBeenCalledTimes(readsWhole ? 1 : 0);
  });

  // A rebuild that finds what the editor shows (each save while typing makes one) must not make it redraw every decoration.
  const note = { type: "note", title: "Other", content: "Hello" } as const;
  const image = { type: "image", title: "pic.png", src: "asset://localhost/%2Fn%2Fpic.png", relPath: "pic.png" } as const;
  it.each([
    ["nothing embedded, before and after", [], [], true],
    ["the same previews, built again", [["Other", note], ["pic.png", image]], [["Other", { ...note }], ["pic.png", { ...image }]], true],
    ["an excerpt changed", [["Other", note]], [["Other", { ...note, content: "Hello there" }]], false],
    ["an embed added", [["Other", note]], [["Other", note], ["pic.png", image]], false],
    ["an embed removed", [["Other", note], ["pic.png", image]], [["Other", note]], false],
    ["another embed in its place", [["Other", note]], [["Else", note]], false],
    ["a field gone", [["pic.png", image]], [["pic.png", { type: "image", title: "pic.png", src: image.src }]], false],
  ] as const)("keeps the previews when a rebuild finds the same (%s)", (_case, before, after, same) => {
    const map = (entries: readonly (readonly [string, EmbedPreview])[]) => new Map(entries.map(([body, preview]) => [body, preview]));
    expect(sameEmbedPreviews(map(before), map(after))).toBe(same);
    expect(sameEmbedPreviews(map(after), map(before))).toBe(same);
  });
});

describe("static preview", () => {
  it("renders a long note's beginning only, cut at a blank line", () => {
    const long = "para one\n\n".repeat(10_000);
    const shown = staticPreviewText(long);
    expect(shown.length).toBeLessThanOrEqual(30_000);
    expect(long.startsWith(shown)).toBe(true);
    expect(shown.endsWith("para one")).toBe(true);
    expect(staticPreviewText("short")).toBe("short");
  });

  // Each diagram and formula is drawn synchronously: a note full of them renders its first ones only.
  it.each<[string, string, number, string]>([
    ["diagrams", "```mermaid\ngraph TD\n  A --> B\n```\n\n", 8, "```mermaid"],
    ["math", "Line $a^2$ and $b$ and $c$ and $d$\n\n", 25, "Line $"],
    ["math fences", "```math\nx^2\n```\n\n", 100, "```math"],
  ])("renders a note of many %s up to the first ones", (_name, block, shownBlocks, start) => {
    const note = `# Top\n\n${block.repeat(120)}end\n`;
    const shown = staticPreviewText(note);
    expect(note.startsWith(shown)).toBe(true);
    expect(shown.split(start).length - 1).toBe(shownBlocks);
    expect(shown.endsWith("\n\n")).toBe(false);
    // A few of them leave the note whole.
    const few = `# Top\n\n${block.repeat(3)}end\n`;
    expect(staticPreviewText(few)).toBe(few);
  });
});

describe("EditorWorkspace", () => {
  beforeAll(() => {
    // jsdom lays nothing out; the editor measures text ranges when it scrolls to the cursor.
    const empty = () => Object.assign([], { item: () => null }) as unknown as DOMRectList;
    Range.prototype.getClientRects ??= empty;
    Range.prototype.getBoundingClientRect ??= () => new DOMRect();
  });

  it("shows the body, reports re-joined text with the dirty flag, and writes pasted images as attachments", async () => {
    const ipc = createFakeIpc();
    window.__ORVEX_IPC__ = ipc;
    ipc.handle("links_targets", () => ({ targets: [] }));
    ipc.handle("write_attachment_file", (args) => ({ path: "/n/assets/x.png", fileName: "Shot 1.png", ...(args.args ? {} : {}) }));
    const reports: [string, { dirty: boolean; path: string; version: number }][] = [];
    const settings: AppSettings = { ...DEFAULT_APP_SETTINGS };
    const text = "\uFEFF---\r\ntitle: x\r\n---\r\nBody";
    const { container } = render(
      <EditorWorkspace
        filePath="/n/a.md"
        documentText={text}
        documentTextVersion={1}
        settings={settings}
        onDocumentTextChange={(next, options) => reports.push([next, options])}
        onOpenPath={() => {}}
      />,
    );
    // The editor's code (widgets, floating parts) is imported on first use: on a loaded machine that takes seconds.
    await waitFor(() => expect(container.querySelector(".cm-editor")).not.toBeNull(), { timeout: 15000 });
    const view = EditorView.findFromDOM(container.querySelector(".cm-editor") as HTMLElement)!;
    expect(view.state.doc.toString()).toBe("Body");
    expect(container.querySelector(".static-markdown-preview--hidden")).not.toBeNull();

    act(() => view.dispatch({ changes: { from: 4, insert: "!" }, userEvent: "input.type" }));
    expect(reports.at(-1)).toEqual(["\uFEFF---\r\ntitle: x\r\n---\r\nBody!", { dirty: true, path: "/n/a.md", version: expect.any(Number) }]);
    act(() => view.dispatch({ changes: { from: 4, to: 5, insert: "" }, userEvent: "delete" }));
    expect(reports.at(-1)).toEqual([text, { dirty: false, path: "/n/a.md", version: expect.any(Number) }]);

    const file = new File([new Uint8Array([1, 2, 255])], "Shot 1.png", { type: "image/png" });
    const paste = new Event("paste", { bubbles: true, cancelable: true }) as ClipboardEvent;
    Object.defineProperty(paste, "clipboardData", { value: { files: [file], items: [] } });
    act(() => view.contentDOM.dispatchEvent(paste));
    await waitFor(() => expect(reports.at(-1)?.[0]).toContain("![[./assets/Shot 1.png]]"));
    // The image goes as Base64 text: a list of numbers for a photo of tens of megabytes stalls the page.
    expect(ipc.argsOf("write_attachment_file")[0]).toEqual({ args: { directory: "/n/assets", fileName: "Shot 1.png", bytesBase64: "AQL/" } });
  }, 20000);

  // "/" then "Add property" in a note without frontmatter gives it a block, and the panel that
  // shows up for it opens the new property as the command does in a note with frontmatter:
  // its name field focused, and Escape taking the whole addition back.
  it.each([
    // note text, editor text, where the keyboard goes after Escape
    ["without frontmatter", "Body\n", "Body\n", ".cm-content"],
    ["with an empty block", "---\n---\nBody\n", "Body\n", ".doc-metadata-panel"],
  ])("'/' then 'Add property' in a note %s opens the new property's name field; Escape takes it back", async (_case, text, body, focused) => {
    const ipc = createFakeIpc();
    window.__ORVEX_IPC__ = ipc;
    ipc.handle("links_targets", () => ({ targets: [] }));
    let current = text;
    function MainWindow() {
      const [state, setState] = useState({ text, version: 1 });
      return (
        <EditorWorkspace
          filePath="/n/a.md"
          documentText={state.text}
          documentTextVersion={state.version}
          settings={DEFAULT_APP_SETTINGS}
          onDocumentTextChange={(next, { version }) => {
            current = next;
            setState({ text: next, version });
          }}
          onOpenPath={() => {}}
        />
      );
    }
    const { container } = render(<MainWindow />);
    await waitFor(() => expect(container.querySelector(".cm-editor")).not.toBeNull(), { timeout: 15000 });
    const view = EditorView.findFromDOM(container.querySelector(".cm-editor") as HTMLElement)!;
    vi.spyOn(view, "coordsAtPos").mockImplementation(() => ({ left: 10, right: 12, top: 100, bottom: 116 }));
    act(() => view.dispatch({ selection: { anchor: view.state.doc.length } }));
    act(() => view.dispatch({ changes: { from: view.state.doc.length, insert: "/property" }, selection: { anchor: view.state.doc.length + 9 }, userEvent: "input.type" }));
    await waitFor(() => expect(document.querySelector('[data-slash-option="add-property"]')).not.toBeNull(), { timeout: 10000 });
    act(() => void view.contentDOM.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true })));
    await waitFor(() => expect(document.activeElement).toBe(screen.getByLabelText("Property name for property")));
    expect(current).toBe(`---\nproperty: ""\n---\n${body}`);
    expect(view.state.doc.toString()).toBe(body);
    fireEvent.change(document.activeElement!, { target: { value: "status" } });
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(current).toBe(text);
    expect(container.querySelector(".doc-metadata-editor")).toBeNull();
    expect(document.activeElement?.matches(focused)).toBe(true);
  }, 20000);

  // The workspace shows another note while a property row of this one is still open (a tab closed
  // or switched with the keyboard in the field, a note opened from outside): what the row holds
  // goes into its own note, and the other note's panel opens with no row.
  it("a property row open when another note shows commits into its own note only", async () => {
    const ipc = createFakeIpc();
    window.__ORVEX_IPC__ = ipc;
    ipc.handle("links_targets", () => ({ targets: [] }));
    const reports: [string, string][] = [];
    const workspace = (filePath: string, documentText: string) => (
      <EditorWorkspace
        filePath={filePath}
        documentText={documentText}
        documentTextVersion={1}
        settings={{ ...DEFAULT_APP_SETTINGS }}
        onDocumentTextChange={(next, options) => reports.push([options.path, next])}
        onOpenPath={() => {}}
      />
    );
    const { container, rerender } = render(workspace("/n/a.md", "---\ntitle: Alpha\n---\nA body\n"));
    await waitFor(() => expect(container.querySelector(".cm-editor")).not.toBeNull(), { timeout: 15000 });
    fireEvent.click(screen.getByText("title:").closest("button")!);
    fireEvent.change(screen.getByLabelText("Value of title"), { target: { value: "Alpha, typed" } });
    rerender(workspace("/n/b.md", "---\ntitle: Beta\n---\nB body\n"));
    expect(reports).toEqual([["/n/a.md", "---\ntitle: Alpha, typed\n---\nA body\n"]]);
    expect(container.querySelector(".doc-metadata-editor")).toBeNull();
    expect(screen.getByText("title:").closest("button")!.textContent).toBe("title:Beta");
  }, 20000);

  /** Pastes an image file named `name` into the editor, as the web view's clipboard hands it over. */
  const pasteImage = (view: EditorView, name: string) => {
    const file = new File([new Uint8Array([1, 2, 255])], name, { type: "image/png" });
    const paste = new Event("paste", { bubbles: true, cancelable: true }) as ClipboardEvent;
    Object.defineProperty(paste, "clipboardData", { value: { files: [file], items: [] } });
    act(() => view.contentDOM.dispatchEvent(paste));
  };

  it("a pasted image is linked only into the note it was pasted in; a failed save or another note shown by then is told", async () => {
    const ipc = createFakeIpc();
    window.__ORVEX_IPC__ = ipc;
    ipc.handle("links_targets", () => ({ targets: [] }));
    // Each save waits until the test lets it answer, as a large image keeps the host busy.
    const answers: Array<() => void> = [];
    ipc.handle("write_attachment_file", async (args) => {
      const { fileName } = args.args as { fileName: string };
      await new Promise<void>((resolve) => answers.push(resolve));
      if (fileName.startsWith("blocked")) throw "failed to create attachment directory: Permission denied";
      return { path: `/n/assets/${fileName}`, fileName };
    });
    const reports: [string, string][] = [];
    const notices: string[] = [];
    const workspace = (filePath: string, documentText: string) => (
      <EditorWorkspace
        filePath={filePath}
        documentText={documentText}
        documentTextVersion={1}
        settings={{ ...DEFAULT_APP_SETTINGS }}
        onDocumentTextChange={(next, options) => reports.push([options.path, next])}
        onOpenPath={() => {}}
        onNotice={(text) => notices.push(text)}
      />
    );
    const { container, rerender, unmount } = render(workspace("/n/a.md", "A text"));
    const editorHolding = (text: string) => {
      const element = container.querySelector<HTMLElement>(".cm-editor");
      const view = element ? EditorView.findFromDOM(element) : null;
      return view?.state.doc.toString() === text ? view : null;
    };
    await waitFor(() => expect(editorHolding("A text")).not.toBeNull(), { timeout: 15000 });
    const first = editorHolding("A text")!;

    pasteImage(first, "blocked.png");
    await waitFor(() => expect(answers).toHaveLength(1));
    answers.shift()!();
    await waitFor(() => expect(notices).toEqual(["could not save the pasted image: failed to create attachment directory: Permission denied"]));
    expect(first.state.doc.toString()).toBe("A text");

    // The user moves to another note while the image is being written.
    pasteImage(first, "shot.png");
    await waitFor(() => expect(answers).toHaveLength(1));
    rerender(workspace("/n/b.md", "B text"));
    await waitFor(() => expect(editorHolding("B text")).not.toBeNull(), { timeout: 15000 });
    answers.shift()!();
    await waitFor(() => expect(notices).toHaveLength(2));
    expect(notices[1]).toBe("saved assets/shot.png, but not linked: the note is no longer shown");
    expect(editorHolding("B text")).not.toBeNull();
    expect(reports.filter(([, text]) => text.includes("![["))).toEqual([]);

    // Pasted and written while the same note shows: linked at the cursor, nothing to tell.
    const second = editorHolding("B text")!;
    act(() => second.dispatch({ selection: { anchor: 1 } }));
    pasteImage(second, "kept.png");
    await waitFor(() => expect(answers).toHaveLength(1));
    answers.shift()!();
    await waitFor(() => expect(second.state.doc.toString()).toBe("B![[./assets/kept.png]] text"));
    expect(reports.at(-1)).toEqual(["/n/b.md", "B![[./assets/kept.png]] text"]);
    expect(notices).toHaveLength(2);

    // The workspace closes (a canvas tab takes its place) while the image is written.
    pasteImage(second, "late.png");
    await waitFor(() => expect(answers).toHaveLength(1));
    unmount();
    answers.shift()!();
    await waitFor(() => expect(notices.at(-1)).toBe("saved assets/late.png, but not linked: the note is no longer shown"));
    expect(reports.filter(([, text]) => text.includes("late.png"))).toEqual([]);
  }, 30000);

  // Each opened note reads the list of notes links can point to again; a new list redraws every
  // decoration of the note (a stall while typing in a note full of widgets), the same list nothing.
  const target = (name: string) => ({ documentId: null, name, relPath: `${name}.md` });
  it.each([
    ["the same notes", [target("a"), target("b")], 0],
    ["a note added", [target("a"), target("b"), target("c")], 1],
    ["a note renamed", [target("a"), target("z")], 1],
  ])("redraws the next note's decorations only when the list read for it differs (%s)", async (_case, second, refreshes) => {
    const ipc = createFakeIpc();
    window.__ORVEX_IPC__ = ipc;
    // The second list is held back until the second note's editor is watched.
    let answerSecond = () => {};
    const secondAnswered = new Promise<void>((resolve) => (answerSecond = resolve));
    ipc.handle("links_targets", async () => {
      if (ipc.argsOf("links_targets").length === 1) return { targets: [target("a"), target("b")] };
      await secondAnswered;
      return { targets: second };
    });
    const props = { documentTextVersion: 1, settings: { ...DEFAULT_APP_SETTINGS }, onDocumentTextChange: () => {}, onOpenPath: () => {} };
    const { container, rerender } = render(<EditorWorkspace {...props} filePath="/n/a.md" documentText="[[a]]" />);
    const editorHolding = (text: string) => {
      const element = container.querySelector<HTMLElement>(".cm-editor");
      const view = element ? EditorView.findFromDOM(element) : null;
      return view?.state.doc.toString() === text ? view : null;
    };
    await waitFor(() => expect(editorHolding("[[a]]")).not.toBeNull(), { timeout: 15000 });
    await waitFor(() => expect(ipc.argsOf("links_targets")).toHaveLength(1), { timeout: 5000 });
    rerender(<EditorWorkspace {...props} filePath="/n/b.md" documentText="[[b]]" />);
    await waitFor(() => expect(editorHolding("[[b]]")).not.toBeNull(), { timeout: 15000 });
    const view = editorHolding("[[b]]")!;
    const dispatched = vi.spyOn(view, "dispatch");
    await waitFor(() => expect(ipc.argsOf("links_targets")).toHaveLength(2), { timeout: 5000 });
    answerSecond();
    await new Promise((resolve) => setTimeout(resolve, 100));
    const isRefresh = (effect: unknown) => effect instanceof StateEffect && effect.is(semanticRefreshEffect);
    const refreshed = dispatched.mock.calls.filter((args) => args.some((spec) => [(spec as { effects?: unknown }).effects].flat().some(isRefresh)));
    expect(refreshed).toHaveLength(refreshes);
  }, 25000);

  it("a link to a heading or block id of this note puts the cursor there; one into another note opens it there", async () => {
    const ipc = createFakeIpc();
    window.__ORVEX_IPC__ = ipc;
    ipc.handle("links_targets", () => ({ targets: [{ documentId: null, name: "a", relPath: "a.md" }, { documentId: null, name: "Other", relPath: "Other.md" }] }));
    ipc.handle("links_resolve", (args) => {
      const target = String((args.args as { target?: string } | undefined)?.target ?? args.target ?? "");
      const relPath = target.startsWith("Other") ? "Other.md" : target.startsWith("a#") ? "a.md" : null;
      return { exists: relPath !== null, relPath };
    });
    const opened: unknown[] = [];
    const text = "# Top\n\n[[#Part two]] [[#^id9]] [[a#Top]] [[Other#Part two]]\n\n## Part two\n\nblock ^id9\n";
    const workspace = (filePath: string, documentText: string) => (
      <EditorWorkspace
        filePath={filePath}
        documentText={documentText}
        documentTextVersion={1}
        settings={{ ...DEFAULT_APP_SETTINGS }}
        onDocumentTextChange={() => {}}
        onOpenPath={(path) => opened.push(path)}
      />
    );
    const { container, rerender } = render(workspace("/n/a.md", text));
    await waitFor(() => expect(container.querySelector(".cm-editor")).not.toBeNull(), { timeout: 15000 });
    const view = EditorView.findFromDOM(container.querySelector(".cm-editor") as HTMLElement)!;
    const lineOfCursor = () => view.state.doc.lineAt(view.state.selection.main.head).text;
    const openAt = (link: string) => {
      act(() => view.dispatch({ selection: { anchor: text.indexOf(link) + 3 } }));
      act(() => {
        view.contentDOM.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", ctrlKey: true, bubbles: true, cancelable: true }));
      });
    };
    openAt("[[#Part two]]");
    expect(lineOfCursor()).toBe("## Part two");
    openAt("[[#^id9]]");
    expect(view.state.sliceDoc(view.state.selection.main.head, view.state.selection.main.head + 4)).toBe("^id9");
    openAt("[[a#Top]]");
    await waitFor(() => expect(lineOfCursor()).toBe("# Top"));
    openAt("[[Other#Part two]]");
    await waitFor(() => expect(opened).toEqual(["/n/Other.md"]));
    expect(ipc.argsOf("links_resolve").length).toBe(2);
    // The main window shows the opened note in this workspace; the cursor lands on its heading.
    rerender(workspace("/n/Other.md", "# Other\n\nintro\n\n## Part two\n\nbody\n"));
    const other = () => EditorView.findFromDOM(container.querySelector(".cm-editor") as HTMLElement)!;
    await waitFor(() => expect(other().state.doc.lineAt(other().state.selection.main.head).text).toBe("## Part two"), { timeout: 5000 });
  }, 20000);
});
