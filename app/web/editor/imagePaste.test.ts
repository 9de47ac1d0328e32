import { markdown } from "@codemirror/lang-markdown";
import { EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { afterEach, describe, expect, it, vi } from "vitest";
import { collectImageFiles, imagePasteAndDrop } from "./imagePaste";
import { tablePasteHandler } from "./input/clipboardHandlers";
import { markdownBaseLanguage } from "./language/markdownBaseLanguage";

const png = (name = "shot.png", type = "image/png") => new File([new Uint8Array([137, 80, 78, 71])], name, { type, lastModified: 7 });

/** A clipboard or drag data object: its file list, its item list (file items and strings) and its strings. */
function transfer({ files = [] as File[], items = [] as { type: string; file?: File }[], strings = {} as Record<string, string> } = {}) {
  return {
    files,
    items: items.map((item) => ({ kind: item.file ? "file" : "string", type: item.type, getAsFile: () => item.file ?? null })),
    types: Object.keys(strings),
    getData: (type: string) => strings[type] ?? "",
  } as unknown as DataTransfer;
}

describe("collectImageFiles", () => {
  const shot = png();
  const typeless = new File([new Uint8Array([1, 2])], "clip", { lastModified: 9 });
  it.each<[string, DataTransfer | null, [string, string][]]>([
    ["nothing", null, []],
    ["a file listed both as a file and as an item, once", transfer({ files: [shot], items: [{ type: "image/png", file: shot }] }), [["shot.png", "image/png"]]],
    ["files that are no images are left out", transfer({ files: [new File(["x"], "a.txt", { type: "text/plain" }), png("b.GIF", "image/gif")] }), [["b.GIF", "image/gif"]]],
    ["a file item without a type of its own takes the item's", transfer({ items: [{ type: "image/png", file: typeless }] }), [["clip", "image/png"]]],
    ["the item's type counts in any case", transfer({ items: [{ type: "IMAGE/JPEG", file: typeless }] }), [["clip", "image/jpeg"]]],
    ["a file item of another type, and string items, are left out", transfer({ items: [{ type: "text/plain", file: typeless }, { type: "image/png" }] }), []],
  ])("%s", (_name, data, expected) => {
    expect(collectImageFiles(data).map((file) => [file.name, file.type])).toEqual(expected);
  });
});

describe("image paste", () => {
  const views: EditorView[] = [];
  afterEach(() => views.splice(0).forEach((view) => view.destroy()));

  function mount(doc: string, { readOnly = false, withImporter = true } = {}) {
    const importer = vi.fn<(files: File[]) => void>();
    const view = new EditorView({
      state: EditorState.create({
        doc,
        extensions: [markdown({ base: markdownBaseLanguage }), EditorState.readOnly.of(readOnly), tablePasteHandler(), imagePasteAndDrop(() => (withImporter ? importer : undefined))],
      }),
      parent: document.body,
    });
    views.push(view);
    return { view, importer };
  }

  const paste = (view: EditorView, data: DataTransfer) => {
    const event = new Event("paste", { bubbles: true, cancelable: true });
    Object.defineProperty(event, "clipboardData", { value: data });
    view.contentDOM.dispatchEvent(event);
    return event;
  };

  const withTable = () =>
    transfer({ files: [png()], items: [{ type: "image/png", file: png() }], strings: { "text/html": "<table><tr><td>a</td><td>b</td></tr></table>", "text/plain": "a\tb" } });

  it("imports a pasted image, once, even when the clipboard also holds a table", () => {
    const { view, importer } = mount("text");
    const event = paste(view, withTable());
    expect(event.defaultPrevented).toBe(true);
    expect(importer).toHaveBeenCalledTimes(1);
    expect(importer.mock.calls[0]![0].map((file) => file.name)).toEqual(["shot.png"]);
    expect(view.state.doc.toString()).toBe("text");
  });

  it("reads an image the paste event does not carry from the clipboard itself, as WebKitGTK pastes a screenshot or a web page's image", async () => {
    const read = vi.fn(async () => [
      { types: ["text/plain"], getType: async () => new Blob(["x"]) },
      { types: ["text/html", "image/png"], getType: async (type: string) => new Blob([new Uint8Array([137, 80])], { type }) },
    ]);
    Object.defineProperty(navigator, "clipboard", { value: { read }, configurable: true });
    try {
      const { view, importer } = mount("text");
      expect(paste(view, transfer()).defaultPrevented).toBe(true);
      await vi.waitFor(() => expect(importer).toHaveBeenCalledTimes(1));
      expect(importer.mock.calls[0]![0].map((file) => [file.name, file.type, file.size])).toEqual([["image", "image/png", 2]]);
      // An image copied from a web page comes as its HTML alone.
      paste(view, transfer({ strings: { "text/html": '<img src="https://example.com/a.png">' } }));
      await vi.waitFor(() => expect(importer).toHaveBeenCalledTimes(2));
      // A paste that carries anything is left to the table paste and the library, unread.
      paste(view, transfer({ strings: { "text/plain": "words " } }));
      expect(read).toHaveBeenCalledTimes(2);
      expect(view.state.doc.toString()).toBe("words text");
      // A read-only note reads nothing.
      paste(mount("text", { readOnly: true }).view, transfer());
      expect(read).toHaveBeenCalledTimes(2);
    } finally {
      Reflect.deleteProperty(navigator, "clipboard");
    }
  });

  // Without an importer the text beside the image pastes as text: never as a table.
  it.each([
    ["a read-only note", { readOnly: true }, "text"],
    ["an editor without an importer", { withImporter: false }, "a\tbtext"],
  ])("imports nothing into %s", (_name, options, after) => {
    const { view, importer } = mount("text", options);
    paste(view, withTable());
    expect(importer).not.toHaveBeenCalled();
    expect(view.state.doc.toString()).toBe(after);
  });
});
