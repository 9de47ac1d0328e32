import { act, renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { EditorEdit } from "../editor/CodeMirrorMarkdownEditor";
import { DEFAULT_APP_SETTINGS, type AppSettings } from "../lib/appSettings";
import { nextTextVersion } from "./tabsState";
import { useEditorDocumentText, type DocumentTextInput } from "./useEditorDocumentText";

const LIVE: AppSettings = { ...DEFAULT_APP_SETTINGS, readingMode: false, editorViewMode: "live-preview", propertiesInDocument: "visible" };
const SOURCE: AppSettings = { ...LIVE, editorViewMode: "source" };

/** An edit whose text is counted when it is built. */
function edit(documentKey: string, from: number, text: string, built: { count: number }): EditorEdit {
  return { documentKey, from, changed: true, text: () => ((built.count += 1), text) };
}

function mount(documentText: string, settings = LIVE) {
  const reports: Array<[string, { dirty: boolean; path: string; version: number }]> = [];
  const notices: Array<() => { text: string; version: number }> = [];
  const input: DocumentTextInput = {
    filePath: "/n/a.md",
    documentText,
    documentTextVersion: nextTextVersion(),
    settings,
    onDocumentTextChange: (text, options) => reports.push([text, options]),
    onDocumentEdited: (_path, read) => notices.push(read),
  };
  const hook = renderHook((props: DocumentTextInput) => useEditorDocumentText(props), { initialProps: input });
  const rerender = (patch: Partial<DocumentTextInput>) => {
    Object.assign(input, patch);
    hook.rerender({ ...input });
  };
  /** The text of the last edit notice, read and handed back through the tabs with its number. */
  const echoLastNotice = () => {
    const { text, version } = notices.at(-1)!();
    rerender({ documentText: text, documentTextVersion: version });
    return text;
  };
  /** A text from outside (a reload): a new number. */
  const fromOutside = (text: string) => rerender({ documentText: text, documentTextVersion: nextTextVersion() });
  return { hook, reports, notices, rerender, echoLastNotice, fromOutside };
}

const NOTE = "---\ntitle: x\n---\nBody";

describe("the note's text between the editor and the tabs", () => {
  it("hands body edits on without their text and builds the whole text, frontmatter kept, when read", () => {
    const { hook, reports, notices } = mount(NOTE);
    expect(hook.result.current.view.editorText).toBe("Body");
    const built = { count: 0 };
    act(() => {
      hook.result.current.onEdit(edit("/n/a.md", 4, "Body!", built));
      hook.result.current.onEdit(edit("/n/a.md", 5, "Body!!", built));
    });
    expect(reports).toEqual([]);
    expect(built.count).toBe(0);
    expect(notices.at(-1)!().text).toBe("---\ntitle: x\n---\nBody!!");
    expect(built.count).toBe(1);
  });

  it("gives the editor back the body string it reported when the text returns through the tabs", () => {
    const { hook, echoLastNotice, fromOutside } = mount(NOTE);
    const body = "Body and more";
    act(() => hook.result.current.onEdit(edit("/n/a.md", 4, body, { count: 0 })));
    echoLastNotice();
    expect(hook.result.current.view.editorText).toBe(body);
    // A text from outside replaces it.
    fromOutside("---\ntitle: y\n---\nReloaded");
    expect(hook.result.current.view.editorText).toBe("Reloaded");
    expect(hook.result.current.view.frontmatter.parsed).toEqual({ title: "y" });
  });

  it("knows its own texts by their number: an older one coming back late keeps newer edits, an outside one replaces them", () => {
    const { hook, notices, rerender, fromOutside } = mount("Body", SOURCE);
    act(() => hook.result.current.onEdit(edit("/n/a.md", 4, "Body one", { count: 0 })));
    const older = notices.at(-1)!();
    act(() => hook.result.current.onEdit(edit("/n/a.md", 8, "Body one two", { count: 0 })));
    rerender({ documentText: older.text, documentTextVersion: older.version });
    expect(hook.result.current.latest()).toBe("Body one two");
    // The same words from outside (another view, a reload) are no echo: they replace the edits.
    fromOutside(older.text);
    expect(hook.result.current.latest()).toBe("Body one");
    expect(hook.result.current.view.editorText).toBe("Body one");
  });

  it.each<[string, string, string, number, string, boolean]>([
    // note, mode, text before, edit position, text after, reported with its text at once
    ["an unclosed fence", "live", "---\n", 4, "---\nti", true],
    ["no frontmatter, first line", "live", "Body", 0, "---\nBody", true],
    ["no frontmatter, a later line", "live", "Body\n\n", 6, "Body\n\nmore", false],
    ["an unclosed fence", "source", "---\n", 4, "---\nti", false],
  ])("an edit of %s (%s)", (_label, mode, before, from, after, atOnce) => {
    const { hook, reports, notices } = mount(before, mode === "live" ? LIVE : SOURCE);
    act(() => hook.result.current.onEdit(edit("/n/a.md", from, after, { count: 0 })));
    expect(reports).toEqual(atOnce ? [[after, { dirty: true, path: "/n/a.md", version: expect.any(Number) }]] : []);
    expect(notices.length).toBe(atOnce ? 0 : 1);
  });

  it("parses the frontmatter again only after an edit touched its lines", async () => {
    const frontmatter = await import("../lib/frontmatter/frontmatter");
    const parse = vi.spyOn(frontmatter, "parseFrontmatter");
    const { hook, echoLastNotice } = mount("# Title\nBody", SOURCE);
    const before = parse.mock.calls.length;
    for (let key = 0; key < 5; key += 1) {
      act(() => hook.result.current.onEdit(edit("/n/a.md", 10 + key, `# Title\nBody${"x".repeat(key + 1)}`, { count: 0 })));
      echoLastNotice();
    }
    expect(parse.mock.calls.length).toBe(before);
    act(() => hook.result.current.onEdit(edit("/n/a.md", 0, "---\n# Title\nBodyxxxxx", { count: 0 })));
    echoLastNotice();
    expect(parse.mock.calls.length).toBe(before + 1);
  });
});
