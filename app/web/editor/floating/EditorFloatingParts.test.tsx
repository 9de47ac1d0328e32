import { undo } from "@codemirror/commands";
import type { EditorView } from "@codemirror/view";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { createRef } from "react";
import { beforeAll, describe, expect, it, vi } from "vitest";
import { CodeMirrorMarkdownEditor, type CodeMirrorMarkdownEditorHandle, type CodeMirrorMarkdownEditorProps } from "../CodeMirrorMarkdownEditor";

beforeAll(() => {
  // jsdom lays nothing out: the editor and the floating parts measure text ranges.
  const empty = () => Object.assign([], { item: () => null }) as unknown as DOMRectList;
  Range.prototype.getClientRects ??= empty;
  Range.prototype.getBoundingClientRect ??= () => new DOMRect();
});

function mount(overrides: Partial<CodeMirrorMarkdownEditorProps> = {}) {
  const handle = createRef<CodeMirrorMarkdownEditorHandle>();
  const props: CodeMirrorMarkdownEditorProps = {
    documentKey: "/n/a.md",
    markdown: "",
    fontSize: 16,
    livePreview: true,
    fullWidth: false,
    showLineNumbers: false,
    gutter: false,
    linkTargets: [],
    onChange: vi.fn(),
    ...overrides,
  };
  const result = render(<CodeMirrorMarkdownEditor ref={handle} {...props} />);
  const view = () => handle.current!.view as EditorView;
  // jsdom has no layout: answer a box for every position so the parts can be placed.
  vi.spyOn(view(), "coordsAtPos").mockImplementation(() => ({ left: 10, right: 12, top: 100, bottom: 116 }));
  const type = (text: string) =>
    act(() => {
      const at = view().state.selection.main.head;
      view().dispatch({ changes: { from: at, insert: text }, selection: { anchor: at + text.length }, userEvent: "input.type" });
    });
  const key = (name: string) => act(() => void view().contentDOM.dispatchEvent(new KeyboardEvent("keydown", { key: name, bubbles: true, cancelable: true })));
  return { ...result, view, type, key, handle };
}

describe("slash menu", () => {
  it("offers ranked blocks for '/' and a query, and Enter applies the active one", async () => {
    const editor = mount();
    await editor.type("/tab");
    const options = () => [...document.querySelectorAll("[data-slash-option]")].map((option) => option.getAttribute("data-slash-option"));
    expect(options()).toEqual(["table"]);
    await editor.key("Enter");
    expect(editor.view().state.doc.toString()).toBe("| Column 1 | Column 2 | Column 3 |\n| --- | --- | --- |\n|  |  |  |\n|  |  |  |");
    expect(document.querySelector("[data-slash-menu]")).toBeNull();
  });

  it("a command applied is undone by itself, apart from what is typed right after it", async () => {
    const editor = mount();
    await editor.type("/h");
    await editor.key("Enter");
    await editor.type("Title");
    const text = () => editor.view().state.doc.toString();
    expect(text()).toBe("# Title");
    await act(() => void undo(editor.view()));
    expect(text()).toBe("# ");
    await act(() => void undo(editor.view()));
    expect(text()).toBe("/h");
  });

  it("Table leaves the keyboard in the table's first body cell, so typing goes on there", async () => {
    const editor = mount({ markdown: "intro\n\n" });
    await act(() => editor.view().dispatch({ selection: { anchor: editor.view().state.doc.length } }));
    await editor.type("/table");
    await editor.key("Enter");
    await act(() => new Promise((resolve) => requestAnimationFrame(resolve)));
    const active = document.activeElement as HTMLElement;
    expect(active.classList.contains("cm-live-table-cell-content")).toBe(true);
    expect([active.dataset.tableRow, active.dataset.tableCol]).toEqual(["1", "0"]);
  });

  it.each([
    ["a fenced code block", "```sh\n\n```", 6],
    ["an indented code block", "text\n\n    ", 10],
    ["an HTML block", "<div>\n\n</div>", 6],
    // The YAML shows in the text when it does not parse: a block template there breaks it further.
    ["the frontmatter", "---\ntitle: [open\n\n---\nbody", 17],
    ["a frontmatter block not closed yet", "---\ntitle: x\n", 13],
  ])("does not open in %s, where Enter keeps making lines", async (_, markdown, at) => {
    const editor = mount({ markdown });
    await act(() => editor.view().dispatch({ selection: { anchor: at } }));
    await editor.type("/list");
    expect(document.querySelector("[data-slash-menu]")).toBeNull();
    await editor.key("Enter");
    // The typed line stays, and Enter made a new line after it.
    const lines = editor.view().state.doc.toString().split("\n");
    expect(lines).toContain(markdown.slice(markdown.lastIndexOf("\n", at - 1) + 1, at) + "/list");
    expect(lines).toHaveLength(markdown.split("\n").length + 1);
  });

  it("brings the option the arrow keys make active into sight, scrolling the list alone", async () => {
    // A list 100 px high showing options 30 px high, one under the other.
    const boxes = vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
      const list = this.closest('[data-slot="command-list"]');
      if (this.matches('[data-slot="command-list"]')) return new DOMRect(0, 100, 300, 100);
      if (!list || !this.matches("[data-slash-option]")) return new DOMRect();
      const index = [...list.querySelectorAll("[data-slash-option]")].indexOf(this);
      return new DOMRect(0, 100 + index * 30 - list.scrollTop, 300, 30);
    });
    try {
      const editor = mount({ onSlashAddProperty: () => {} });
      await editor.type("/");
      const frame = () => act(() => new Promise((resolve) => requestAnimationFrame(resolve)));
      const list = () => document.querySelector('[data-slot="command-list"]') as HTMLElement;
      // The last of 17 options: 480 px down, its end 110 px past the list's 100.
      await editor.key("ArrowUp");
      await frame();
      expect(list().scrollTop).toBe(410);
      await editor.key("ArrowDown");
      await frame();
      expect(list().scrollTop).toBe(0);
      // The fourth: 90 px down, its end 20 px past the list's.
      for (let step = 0; step < 3; step += 1) await editor.key("ArrowDown");
      await frame();
      expect(list().scrollTop).toBe(20);
    } finally {
      boxes.mockRestore();
    }
  });

  // Scrolling moves the line without an editor update when the rendered range stays the same.
  it("follows its line when the text scrolls or the window is resized, as the toolbar does", async () => {
    const editor = mount({ markdown: "some words\n" });
    const root = editor.container.querySelector("[data-orvex-markdown-editor]")!.parentElement!;
    vi.spyOn(root, "getBoundingClientRect").mockReturnValue(new DOMRect(0, 0, 800, 600));
    const frame = () => act(() => new Promise((resolve) => requestAnimationFrame(resolve)));
    const moveLineTo = (top: number) => vi.spyOn(editor.view(), "coordsAtPos").mockImplementation(() => ({ left: 10, right: 12, top, bottom: top + 16 }));
    const topOf = (css: string) => (document.querySelector(css) as HTMLElement | null)?.style.top;
    await act(() => editor.view().dispatch({ selection: { anchor: editor.view().state.doc.length } }));
    await editor.type("/");
    expect(topOf(".orvex-slash-menu")).toBe("124px");
    moveLineTo(60);
    await act(() => void editor.view().scrollDOM.dispatchEvent(new Event("scroll")));
    await frame();
    expect(topOf(".orvex-slash-menu")).toBe("84px");
    await editor.key("Escape");
    await act(() => editor.view().dispatch({ selection: { anchor: 5, head: 10 } }));
    moveLineTo(200);
    await act(() => void window.dispatchEvent(new Event("resize")));
    await frame();
    expect(topOf(".orvex-selection-toolbar")).toBe("154px");
  });

  it("Escape closes it until the query changes, and it never opens in source mode", async () => {
    const editor = mount();
    await editor.type("/");
    expect(document.querySelectorAll("[data-slash-option]")).toHaveLength(16);
    await editor.key("Escape");
    expect(document.querySelector("[data-slash-menu]")).toBeNull();
    await editor.type("h");
    expect(document.querySelector("[data-slash-option]")?.getAttribute("data-slash-option")).toBe("heading-1");
    editor.unmount();
    const source = mount({ livePreview: false });
    await source.type("/");
    expect(document.querySelector("[data-slash-menu]")).toBeNull();
  });
});

describe("selection toolbar", () => {
  it("shows over a selection and formats it; the link panel writes an encoded link", async () => {
    const editor = mount({ markdown: "make this bold" });
    await act(() => editor.view().dispatch({ selection: { anchor: 5, head: 9 } }));
    expect(screen.getByRole("toolbar")).toBeTruthy();
    fireEvent.click(screen.getByLabelText("Bold"));
    expect(editor.view().state.doc.toString()).toBe("make **this** bold");
    expect(screen.getByLabelText("Bold").getAttribute("aria-pressed")).toBe("true");

    fireEvent.click(screen.getByLabelText("Link"));
    const input = (await screen.findByPlaceholderText("Paste link or search pages")) as HTMLInputElement;
    expect(input.value).toBe("https://");
    fireEvent.change(input, { target: { value: "./My Note.md" } });
    fireEvent.keyDown(input, { key: "Enter" });
    expect(editor.view().state.doc.toString()).toBe("make **[this](./My%20Note.md)** bold");
  });
});

describe("highlight key", () => {
  it("Ctrl+Shift+H highlights the selection, and again takes the highlight off", async () => {
    const editor = mount({ markdown: "mark this word" });
    await act(() => editor.view().dispatch({ selection: { anchor: 5, head: 9 } }));
    const press = () =>
      act(() => void editor.view().contentDOM.dispatchEvent(new KeyboardEvent("keydown", { key: "H", code: "KeyH", keyCode: 72, ctrlKey: true, shiftKey: true, bubbles: true, cancelable: true })));
    await press();
    expect(editor.view().state.doc.toString()).toBe("mark ==this== word");
    expect(screen.getByLabelText("Highlight").getAttribute("aria-pressed")).toBe("true");
    await press();
    expect(editor.view().state.doc.toString()).toBe("mark this word");
  });
});

describe("selection toolbar over the frontmatter", () => {
  it.each([
    ["source mode", false],
    ["live preview", true],
  ])("in %s it shows over the body and not over the YAML", async (_, livePreview) => {
    const markdown = "---\ntitle: draft\n---\nbody words";
    const editor = mount({ markdown, livePreview });
    const select = (text: string) =>
      act(async () => editor.view().dispatch({ selection: { anchor: markdown.indexOf(text), head: markdown.indexOf(text) + text.length } }));
    await select("draft");
    expect(screen.queryByRole("toolbar")).toBeNull();
    await select("body");
    expect(screen.getByRole("toolbar")).toBeTruthy();
    await select("title: draft\n---\nbody");
    expect(screen.queryByRole("toolbar")).toBeNull();
  });
});

describe("link panel", () => {
  // The panel floats over the text: a Tab that left it would put the keyboard on whatever comes
  // next in the page (the window's title bar), and the typing after it would be lost.
  // Each step: the key pressed, then where the keyboard is.
  it.each([
    ["no notes listed", "https://", [], "Tab input, Tab input, Shift-Tab input"],
    ["two notes listed", "", ["alpha", "bravo"], "Tab alpha, Tab bravo, Tab input, Shift-Tab bravo, Shift-Tab alpha"],
  ] as const)("Tab and Shift-Tab stay inside it with %s", async (_, query, names, steps) => {
    const linkTargets = names.map((name) => ({ documentId: null, name, relPath: `${name}.md` }));
    const editor = mount({ markdown: "link these words", linkTargets });
    await act(() => editor.view().dispatch({ selection: { anchor: 5, head: 10 } }));
    fireEvent.click(screen.getByLabelText("Link"));
    const input = (await screen.findByPlaceholderText("Paste link or search pages")) as HTMLInputElement;
    fireEvent.change(input, { target: { value: query } });
    act(() => input.focus());
    const dialog = screen.getByRole("dialog", { name: "Link" });
    const focused = () => {
      const active = document.activeElement as HTMLElement;
      return active === input ? "input" : (active.querySelector(".orvex-link-panel-name")?.textContent ?? active.tagName);
    };
    for (const step of steps.split(", ")) {
      const [key, stop] = step.split(" ");
      const kept = !fireEvent.keyDown(document.activeElement!, { key: "Tab", shiftKey: key === "Shift-Tab" });
      expect([step, kept, focused(), dialog.contains(document.activeElement)]).toEqual([step, true, stop, true]);
    }
  });

  // An input method takes Enter to choose its text and Escape to drop it: neither is the panel's.
  it("Enter and Escape while an input method composes text are left to it", async () => {
    const editor = mount({ markdown: "link these words" });
    await act(() => editor.view().dispatch({ selection: { anchor: 5, head: 10 } }));
    fireEvent.click(screen.getByLabelText("Link"));
    const input = (await screen.findByPlaceholderText("Paste link or search pages")) as HTMLInputElement;
    fireEvent.change(input, { target: { value: "にほ" } });
    for (const key of ["Enter", "Escape"]) fireEvent.keyDown(input, { key, isComposing: true, keyCode: 229 });
    expect(screen.getByRole("dialog", { name: "Link" })).toBeTruthy();
    expect(editor.view().state.doc.toString()).toBe("link these words");
    fireEvent.change(input, { target: { value: "日本.md" } });
    fireEvent.keyDown(input, { key: "Enter" });
    expect(editor.view().state.doc.toString()).toBe("link [these](日本.md) words");
  });

  it("Escape closes it and gives the keyboard back to the text, the selection kept", async () => {
    const editor = mount({ markdown: "link these words" });
    await act(() => editor.view().dispatch({ selection: { anchor: 5, head: 10 } }));
    fireEvent.click(screen.getByLabelText("Link"));
    const input = await screen.findByPlaceholderText("Paste link or search pages");
    await act(async () => {
      input.focus();
      fireEvent.keyDown(input, { key: "Escape" });
    });
    expect(screen.queryByRole("dialog", { name: "Link" })).toBeNull();
    expect(document.activeElement).toBe(editor.view().contentDOM);
    const { from, to } = editor.view().state.selection.main;
    expect(editor.view().state.sliceDoc(from, to)).toBe("these");
    expect(editor.view().state.doc.toString()).toBe("link these words");
  });
});
