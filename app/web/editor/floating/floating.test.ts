import { history, undo } from "@codemirror/commands";
import { markdown } from "@codemirror/lang-markdown";
import { forceParsing } from "@codemirror/language";
import { EditorSelection, EditorState, type Extension } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { afterEach, describe, expect, it } from "vitest";
import { markdownBaseLanguage } from "../language/markdownBaseLanguage";
import { semanticRefreshEffect } from "../theme/semanticRefresh";
import {
  activeFormats,
  detectBlockKind,
  encodeLinkDestination,
  escapeLinkLabel,
  insertMarkdownLink,
  markdownLinkAround,
  selectionToolbarAllowed,
  toggleBold,
  toggleHighlight,
  toggleInlineCode,
  toggleItalic,
  toggleMath,
  toggleStrikethrough,
  turnIntoBlock,
} from "./formatting";
import { destinationTarget, openLinkUrl } from "../input/linkClicks";
import { resolveLinkTargetPath } from "../markdownRendering/linkModel";
import { linkDestinationForEntry, linkPanelPlacement } from "./LinkPanel";
import { applySlashCommand, rankSlashCommands, slashTriggerAt } from "./slashCommands";

const TOGGLES = { bold: toggleBold, italic: toggleItalic, strikethrough: toggleStrikethrough, highlight: toggleHighlight, code: toggleInlineCode, math: toggleMath };

const views: EditorView[] = [];
afterEach(() => views.splice(0).forEach((view) => view.destroy()));

/** A view over `doc` where "‹" and "›" mark the selection (or "‸" the cursor). */
function viewOf(marked: string, extensions: Extension[] = []) {
  const anchor = marked.search(/[‹‸]/);
  const doc = marked.replace(/[‹›‸]/g, "");
  const head = marked.includes("›") ? marked.indexOf("›") - 1 : anchor;
  const view = new EditorView({ state: EditorState.create({ doc, selection: EditorSelection.single(anchor, head), extensions: [markdown({ base: markdownBaseLanguage }), ...extensions] }) });
  forceParsing(view, doc.length, 5000);
  views.push(view);
  return view;
}

const shown = (view: EditorView) => {
  const { from, to } = view.state.selection.main;
  const doc = view.state.doc.toString();
  return from === to ? `${doc.slice(0, from)}‸${doc.slice(from)}` : `${doc.slice(0, from)}‹${doc.slice(from, to)}›${doc.slice(to)}`;
};

describe("slash commands", () => {
  it.each([
    ["/‸", "", true],
    ["  /tab‸", "tab", true],
    ["/tab‸ more", null, false],
    ["text /h‸", null, false],
    ["/a b‸", null, false],
    ["/a/b‸", null, false],
  ])("%j triggers with %j", (marked, query, triggers) => {
    const trigger = slashTriggerAt(viewOf(marked).state);
    expect(trigger !== null).toBe(triggers);
    if (trigger) expect(trigger.query).toBe(query);
  });

  it("ranks by best term: equal, prefix, contained, then table order", () => {
    expect(rankSlashCommands("h", { includeAddProperty: true }).map((entry) => entry.id)).toEqual(["heading-1", "heading-2", "heading-3", "divider", "task-list"]);
    expect(rankSlashCommands("", { includeAddProperty: false })).toHaveLength(16);
    expect(rankSlashCommands("", { includeAddProperty: true }).at(-1)?.id).toBe("add-property");
    expect(rankSlashCommands("TABLE", { includeAddProperty: false })[0]?.id).toBe("table");
    expect(rankSlashCommands("callout", { includeAddProperty: false }).map((entry) => entry.id)).toEqual(["callout-note", "callout-tip", "callout-warning", "callout-important"]);
    expect(rankSlashCommands("zzz", { includeAddProperty: true })).toEqual([]);
  });

  it("applies a template over the whole line, indented, with the cursor at its mark", () => {
    const view = viewOf("before\n  /tab‸\nafter");
    const applied = applySlashCommand("table", slashTriggerAt(view.state)!)!;
    view.dispatch({ changes: applied.changes, selection: { anchor: applied.cursor } });
    expect(shown(view)).toBe("before\n  | Column 1 | Column 2 | Column 3 |\n  | --- | --- | --- |\n  | ‸ |  |  |\n  |  |  |  |\nafter");
    const property = applySlashCommand("add-property", slashTriggerAt(viewOf(" /prop‸").state)!)!;
    expect(property).toEqual({ changes: { from: 0, to: 6, insert: " " }, cursor: 1, addProperty: true });
  });
});

describe("formatting", () => {
  it.each<[string, (view: EditorView) => boolean, string]>([
    ["a ‹b› c", (v) => toggleBold(v, semanticRefreshEffect), "a **‹b›** c"],
    ["a **‹b›** c", (v) => toggleBold(v, semanticRefreshEffect), "a ‹b› c"],
    ["a *‹b›* c", (v) => toggleItalic(v, semanticRefreshEffect), "a ‹b› c"],
    ["a **‹b›** c", (v) => toggleItalic(v, semanticRefreshEffect), "a ***‹b›*** c"],
    ["a ‹b`x› c", (v) => toggleInlineCode(v, semanticRefreshEffect), "a ‹b`x› c"],
    ["a ‹b› c", (v) => toggleInlineCode(v, semanticRefreshEffect), "a `‹b›` c"],
    ["a $‹x›$ c", (v) => toggleMath(v, semanticRefreshEffect), "a ‹x› c"],
    ["‹x\ny›", (v) => toggleMath(v, semanticRefreshEffect), "$$\n‹x\ny›\n$$"],
    ["$$\n‹x\ny›\n$$", (v) => toggleMath(v, semanticRefreshEffect), "‹x\ny›"],
    ["- ‹a\n- b\n* c›", (v) => turnIntoBlock(v, semanticRefreshEffect, "numbered"), "1. ‹a\n1. b\n1. c›"],
    ["‹# T\n> q\n- [x] t›", (v) => turnIntoBlock(v, semanticRefreshEffect, "paragraph"), "‹T\nq\nt›"],
    ["‹> [!note]\ntext›", (v) => turnIntoBlock(v, semanticRefreshEffect, 2), "‹> [!note]\n## text›"],
    // Items of nested lists keep their indentation, and their marker is replaced, not doubled.
    ["- a\n    - ‹b›\n\t- c", (v) => turnIntoBlock(v, semanticRefreshEffect, "task"), "- a\n    - [ ] ‹b›\n\t- c"],
    ["- a\n\t- ‹c›", (v) => turnIntoBlock(v, semanticRefreshEffect, "numbered"), "- a\n\t1. ‹c›"],
    ["1) ‹x›", (v) => turnIntoBlock(v, semanticRefreshEffect, "bullet"), "- ‹x›"],
    // A line taken whole with its line break (a triple click) is the last line: the next is not touched.
    ["‹- one\n›- two", (v) => turnIntoBlock(v, semanticRefreshEffect, 1), "‹# one\n›- two"],
    ["‹a\nb\n›\nc", (v) => turnIntoBlock(v, semanticRefreshEffect, "quote"), "> ‹a\n> b\n›\nc"],
  ])("%j", (marked, run, expected) => {
    const view = viewOf(marked);
    run(view);
    expect(shown(view)).toBe(expected);
  });

  // Every toggle, applied twice, gives back the text and the selection it started from.
  it.each<[string, keyof typeof TOGGLES, string]>([
    ["a ‹b› c", "bold", "a **‹b›** c"],
    ["a ‹b› c", "italic", "a *‹b›* c"],
    ["a **‹b›** c", "italic", "a ***‹b›*** c"],
    ["a *‹b›* c", "bold", "a ***‹b›*** c"],
    ["a ***‹b›*** c", "italic", "a **‹b›** c"],
    ["a ***‹b›*** c", "bold", "a *‹b›* c"],
    ["a ‹b› c", "strikethrough", "a ~~‹b›~~ c"],
    ["a ‹b› c", "highlight", "a ==‹b›== c"],
    ["a ‹b› c", "code", "a `‹b›` c"],
    ["a ‹b› c", "math", "a $‹b›$ c"],
    ["a $$‹b›$$ c", "math", "a $$$‹b›$$$ c"],
    ["‹x\ny›", "math", "$$\n‹x\ny›\n$$"],
  ])("%j %s then again", (marked, toggle, once) => {
    const view = viewOf(marked);
    expect(TOGGLES[toggle](view, semanticRefreshEffect)).toBe(true);
    expect(shown(view)).toBe(once);
    expect(TOGGLES[toggle](view, semanticRefreshEffect)).toBe(true);
    expect(shown(view)).toBe(marked);
  });

  it.each(Object.keys(TOGGLES) as (keyof typeof TOGGLES)[])("%s keeps a selection made backwards backwards, on and off", (toggle) => {
    const view = viewOf("a b c");
    view.dispatch({ selection: { anchor: 3, head: 2 } });
    TOGGLES[toggle](view, semanticRefreshEffect);
    const on = view.state.selection.main;
    expect([on.anchor > on.head, view.state.sliceDoc(on.from, on.to)]).toEqual([true, "b"]);
    TOGGLES[toggle](view, semanticRefreshEffect);
    expect([view.state.selection.main.anchor, view.state.selection.main.head, view.state.doc.toString()]).toEqual([3, 2, "a b c"]);
  });

  // Typing at once after a command (within the history's half second) is a step of its own.
  it.each<[string, string, (view: EditorView) => boolean, string]>([
    ["Bold", "a ‹b› c", (v) => toggleBold(v, semanticRefreshEffect), "a **‹b›** c"],
    ["Turn into", "‹item›", (v) => turnIntoBlock(v, semanticRefreshEffect, "task"), "- [ ] ‹item›"],
    ["a link", "a ‹b› c", (v) => insertMarkdownLink(v, semanticRefreshEffect, { from: 2, to: 3, label: "b", url: "u" }), "a [b](u)‸ c"],
  ])("%s is undone by itself, apart from what is typed right after it", (_, marked, run, done) => {
    const view = viewOf(marked, [history()]);
    expect(run(view)).toBe(true);
    const { from, to } = view.state.selection.main;
    view.dispatch({ changes: { from, to, insert: "X" }, selection: { anchor: from + 1 }, userEvent: "input.type" });
    undo(view);
    expect(shown(view)).toBe(done);
    undo(view);
    expect(shown(view)).toBe(marked);
  });

  it.each<[string, Partial<Record<string, boolean>>]>([
    ["**‹bold›** and", { bold: true }],
    ["*‹it›* ~~x~~", { italic: true }],
    ["[‹label›](u)", { link: true }],
    ["$‹x›$", { math: true }],
    ["‹plain›", {}],
  ])("active formats of %j", (marked, expected) => {
    const formats = activeFormats(viewOf(marked).state);
    expect(Object.entries(formats).filter(([, on]) => on)).toEqual(Object.entries(expected));
  });

  it.each<[string, string | number, boolean]>([
    ["- ‹a\n- b›", "bullet", false],
    ["‹## a\n### b›", 2, true],
    ["‹#### deep›", "paragraph", false],
    ["‹> [!tip]\nx›", "paragraph", true],
    ["‹> > q›", "quote", false],
    ["‹- [ ] t\n2. n›", "task", true],
    ["- a\n    - ‹nested›", "bullet", false],
    ["- a\n\t1) ‹tabbed›", "numbered", false],
    ["‹- [\t \t] tabs›", "task", false],
    ["‹- [\t] tab alone›", "bullet", false],
    ["# H\n‹- item\n›\nafter", "bullet", false],
    ["‹- a\n- b\n›## c", "bullet", false],
  ])("block kind of %j", (marked, detected, ambiguous) => {
    expect(detectBlockKind(viewOf(marked).state)).toEqual({ detected, ambiguous });
  });

  it("reads the kind of a line with a long run of blanks in one pass", () => {
    const state = EditorState.create({ doc: `- [${" ".repeat(60_000)}x`, selection: { anchor: 0, head: 60_004 } });
    const started = performance.now();
    expect(detectBlockKind(state)).toEqual({ detected: "bullet", ambiguous: false });
    expect(performance.now() - started).toBeLessThan(500);
  });

  it.each([
    ["‹plain text›", true],
    ["```\n‹code›\n```", false],
    ["a `‹co›de`", false],
    ["<div>\n‹html›\n</div>", false],
    ["‸", false],
    // The frontmatter is YAML, not markdown: a mark or a "Turn into" there breaks the properties.
    ["---\ntitle: ‹draft›\n---\nbody", false],
    ["---\ntitle: draft\ntags: [‹a, b]\n---\n\nbo›dy", false],
    ["‹---›\ntitle: draft\n---\nbody", false],
    ["\uFEFF---\ntitle: ‹x›\n---\nbody", false],
    ["---\nopen: ‹never closed›\nbody", false],
    ["---\ntitle: draft\n---\n‹body›", true],
    ["---\ntitle: draft\n---\n\n‹body›\n\n---\n\nmore", true],
    ["intro\n\n---\n‹not: frontmatter›\n---\n", true],
  ])("toolbar allowed over %j: %s", (marked, allowed) => {
    expect(selectionToolbarAllowed(viewOf(marked).state)).toBe(allowed);
  });
});

describe("link panel writing", () => {
  it.each([
    ["https://example.com/a b", "https://example.com/a%20b"],
    ["./My Note (draft).md", "./My%20Note%20%28draft%29.md"],
    ["  https://x.org/[1]  ", "https://x.org/%5B1%5D"],
    // A "%" that starts no escape is a character of the name; escapes already written stay.
    ["./100% done.md", "./100%25%20done.md"],
    ["https://x.org/?q=50%&p=%2F", "https://x.org/?q=50%25&p=%2F"],
    ["./a%20b.md", "./a%20b.md"],
    ["./%zz%", "./%25zz%25"],
    ["C:\\notes\\a\\(b).md", "C:%5Cnotes%5Ca%5C%28b%29.md"],
    ["https://x.org/ünï/<a>", "https://x.org/ünï/%3Ca%3E"],
  ])("destination %j", (url, encoded) => {
    expect(encodeLinkDestination(url)).toBe(encoded);
  });

  // The label shows what the selected text showed: brackets escaped, escapes already written
  // kept, no backslash left to escape the closing "]", and line breaks read as the spaces they show.
  it.each([
    ["a [b] \\c", "a \\[b\\] \\\\c"],
    ["see \\[1\\] and \\*", "see \\[1\\] and \\*"],
    ["ends with \\", "ends with \\\\"],
    ["[[Wiki]] ![img](x.png)", "\\[\\[Wiki\\]\\] !\\[img\\](x.png)"],
    ["two\nlines", "two lines"],
    ["para one  \n\n  para two", "para one para two"],
    ["hard\\\nbreak", "hard break"],
    ["crlf \r\n\r\n lines", "crlf lines"],
    ["a hard break \\\r\nafter a blank", "a hard break after a blank"],
  ])("label %j", (label, escaped) => {
    expect(escapeLinkLabel(label)).toBe(escaped);
  });

  it("escapes a label of long runs of blanks and breaks in one pass", () => {
    const blanks = " ".repeat(40_000);
    const started = performance.now();
    expect(escapeLinkLabel(`a${blanks}b${blanks}\n${blanks}c\\${blanks}`)).toBe(`a${blanks}b c\\\\${blanks}`);
    expect(performance.now() - started).toBeLessThan(500);
  });

  it.each([
    ["paragraphs", "‹first\n\nsecond›\n\nnext", "[first second](u)‸\n\nnext"],
    ["whole lines, the last line break included", "‹one\ntwo\n›\nnext", "[one two](u)‸\n\nnext"],
    ["blanks at the ends", "a‹ word ›b", "a [word](u)‸ b"],
  ])("a link over %s stays one link and keeps the text around it apart", (_, marked, expected) => {
    const view = viewOf(marked);
    const { from, to } = view.state.selection.main;
    expect(insertMarkdownLink(view, semanticRefreshEffect, { from, to, label: view.state.sliceDoc(from, to), url: "u" })).toBe(true);
    expect(shown(view)).toBe(expected);
  });

  // A note picked in the panel: its link, read back as a click reads it, names that note.
  it.each(["100% done.md", "a%20b.md", "My Note (draft).md", "sub\\[x] tasks.md", "ünï café.md"])("a link to the note %j leads back to it", (relPath) => {
    const name = relPath.replace(/\.md$/, "").replace(/^.*[\\/]/, "");
    const targets = [{ documentId: null, name, relPath }];
    const destination = encodeLinkDestination(linkDestinationForEntry(targets, { target: name })!);
    expect(destination).not.toMatch(/[\s()<>[\]\\]/);
    expect(destinationTarget(destination, [], "note.md")).toBe(`./${relPath.replace(/\\/g, "/")}`);
  });

  // The link written for a note chosen in the panel, clicked, opens that very note: a "#" or "|"
  // in its name is no heading and no alias, and creates no other note.
  it.each(["C# notes.md", "a|b.md", "sub/F# #2.md", "x]y.md", "100% done.md", "plan (1).md", "sub/[x] tasks.md", "café.md"])("the link to %j opens it", (relPath) => {
    const name = relPath.replace(/\.md$/, "").replace(/^.*\//, "");
    const targets = [{ documentId: null, name, relPath }, { documentId: null, name: "C", relPath: "C.md" }, { documentId: null, name: "a", relPath: "a.md" }];
    const destination = encodeLinkDestination(linkDestinationForEntry(targets, { target: name })!);
    expect(destination).not.toMatch(/[\s()<>[\]\\#|]/);
    const seen: string[] = [];
    openLinkUrl(destination, {
      getTargets: () => targets,
      getDocumentRelPath: () => "note.md",
      onOpenMarkdownLink: (url) => seen.push(`outside ${url}`),
      onOpenWikilink: (target) => seen.push(`note ${resolveLinkTargetPath(targets, target, "note.md")}`),
      onCreateWikilink: (target) => seen.push(`created ${target}`),
      onOpenNotePath: (path) => seen.push(`note ${path}`),
    });
    expect(seen).toEqual([`note ${relPath}`]);
  });

  // [root, link button, placement]: under the button, or over it at the window's foot, and never
  // reaching past the root.
  it.each([
    ["room under the button", [0, 0, 800, 600], [100, 100, 130], { left: 100, top: 136, bottom: null, maxHeight: 456 }],
    ["the selection at the foot", [0, 0, 800, 600], [100, 540, 570], { left: 100, top: null, bottom: 66, maxHeight: 526 }],
    ["a root scrolled into the window", [0, 40, 800, 600], [100, 580, 610], { left: 100, top: null, bottom: 66, maxHeight: 526 }],
    ["little room on both sides", [0, 0, 800, 150], [100, 40, 70], { left: 100, top: 76, bottom: null, maxHeight: 66 }],
    ["the button at the right edge", [0, 0, 400, 600], [380, 100, 130], { left: 40, top: 136, bottom: null, maxHeight: 456 }],
  ] as const)("link panel placement with %s", (_, [left, top, width, height], [buttonLeft, buttonTop, buttonBottom], expected) => {
    expect(linkPanelPlacement({ left, top, width, height }, { left: buttonLeft, top: buttonTop, bottom: buttonBottom })).toEqual(expected);
  });

  it("escapes the label and writes one link with the cursor after it", () => {
    expect(escapeLinkLabel("a [b] \\c")).toBe("a \\[b\\] \\\\c");
    const view = viewOf("see ‹my [note]› here");
    expect(insertMarkdownLink(view, semanticRefreshEffect, { from: 4, to: 13, label: "my [note]", url: "./My Note.md" })).toBe(true);
    expect(shown(view)).toBe("see [my \\[note\\]](./My%20Note.md)‸ here");
    expect(insertMarkdownLink(view, semanticRefreshEffect, { from: 0, to: 0, label: "x", url: "  " })).toBe(false);
  });

  // Editing an existing link changes its destination only: the label as written, and the title.
  it.each([
    ["an escaped character in the label", "see [a\\*‹b›](https://x.com) end", "https://x.com", "https://y.com", "see [a\\*b](https://y.com)‸ end"],
    ["escaped brackets in the label", "and [\\[‹x›\\]](./my%20notes.md) end", "./my%20notes.md", "./my%20notes.md", "and [\\[x\\]](./my%20notes.md)‸ end"],
    ["a title", 'also [‹t›](https://t.org "Title") end', "https://t.org", "https://u.org", 'also [t](https://u.org "Title")‸ end'],
    ["a destination in angle brackets", "x [‹a›](<b c>) y", "b c", "b c", "x [a](b%20c)‸ y"],
    ["the whole link selected", "‹[**bold**](https://b.org)›", "https://b.org", "https://c.org", "[**bold**](https://c.org)‸"],
  ])("relinking a link with %s", (_, marked, initialUrl, url, expected) => {
    const view = viewOf(marked);
    const { from, to } = view.state.selection.main;
    const link = markdownLinkAround(view.state, from, to);
    expect(link?.url).toBe(initialUrl);
    expect(insertMarkdownLink(view, semanticRefreshEffect, { ...link!, label: link!.labelMarkdown, url })).toBe(true);
    expect(shown(view)).toBe(expected);
  });

  it.each([
    ["a selection reaching past the link", "see [‹a](https://x.com) e›nd"],
    ["an image", "![‹alt›](a.png)"],
    ["a reference link", "[‹ref›][r]\n\n[r]: https://r.org"],
  ])("finds no link to edit for %s", (_, marked) => {
    const view = viewOf(marked);
    const { from, to } = view.state.selection.main;
    expect(markdownLinkAround(view.state, from, to)).toBeNull();
  });
});
