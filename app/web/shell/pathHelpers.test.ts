import { describe, expect, it } from "vitest";
import * as paths from "./pathHelpers";

type Case = [name: keyof typeof paths, args: unknown[], expected: unknown];

// One line per case: function, arguments, answer.
const cases: Case[] = [
  ["baseName", ["/notes/daily/"], "daily"],
  ["baseName", ["C:\\notes\\a.md"], "a.md"],
  ["baseName", [""], ""],
  ["baseName", [undefined], ""],
  ["baseName", ["///"], ""],
  ["fileNameOf", ["/notes/daily/"], ""],
  ["fileNameOf", ["a\\b.md"], "b.md"],
  ["fileNameOf", ["plain.md"], "plain.md"],
  ["parentDirOf", ["/notes.md"], null],
  ["parentDirOf", ["/notes/a.md"], "/notes"],
  ["parentDirOf", ["a.md"], null],
  ["parentDirOf", [null], null],
  ["parentDirOf", ["C:\\n\\a.md"], "C:\\n"],
  ["parentFolderOf", ["/notes.md"], ""],
  ["parentFolderOf", ["notes\\sub\\a.md"], "notes/sub"],
  ["parentFolderOf", ["a.md"], ""],
  ["joinPath", ["C:\\notes", "sub/a.md"], "C:\\notes\\sub\\a.md"],
  ["joinPath", ["/notes/", "a.md"], "/notes/a.md"],
  ["joinPath", ["/notes/", "/a.md"], "/notes//a.md"],
  ["joinPath", ["/notes", "sub\\a.md"], "/notes/sub/a.md"],
  ["normalizeRelativePath", ["a/./b/../c"], "a/c"],
  ["normalizeRelativePath", ["../a"], null],
  ["normalizeRelativePath", ["/a/b"], "a/b"],
  ["normalizeRelativePath", ["a\\\\b//c/"], "a/b/c"],
  ["normalizeRelativePath", ["a/.."], ""],
  ["resolveRelativeLink", ["notes/x.md", "https://example.org/a.md"], null],
  ["resolveRelativeLink", ["notes/x.md", "mailto:me@example.org"], null],
  ["resolveRelativeLink", ["notes/x.md", "a.md"], null],
  ["resolveRelativeLink", ["notes/x.md", " ./a.md "], "notes/a.md"],
  ["resolveRelativeLink", ["notes/x.md", "../../a.md"], null],
  ["resolveRelativeLink", ["x.md", "./a.md"], "a.md"],
  ["resolveLinkTarget", ["notes/x.md", "a.md"], "notes/a.md"],
  ["resolveLinkTarget", ["notes/x.md", "./a.md"], "notes/a.md"],
  ["resolveLinkTarget", ["notes/x.md", "sub/../a.md"], "notes/a.md"],
  ["resolveLinkTarget", ["notes/x.md", " ../../a.md "], "../../a.md"],
  ["resolveLinkTarget", ["notes/x.md", "HTTPS://Example.org"], "HTTPS://Example.org"],
  ["resolveLinkTarget", ["notes/x.md", "   "], ""],
  ["resolveLinkToAbsolute", ["/root", "notes/x.md", "a.md"], "/root/notes/a.md"],
  ["resolveLinkToAbsolute", ["/root", "notes/x.md", "https://x.org/a"], "https://x.org/a"],
  ["workspaceRelativeRef", ["/root", "//a/b.md"], "a/b.md"],
  ["workspaceAbsolutePath", ["/root", "a/b.md"], "/root/a/b.md"],
  ["relativePathBetween", ["/r/a/b", "/r/c/d.md"], "../../c/d.md"],
  ["relativePathBetween", ["/r/a/", "/r/a/d.md"], "d.md"],
  ["relativePathBetween", ["/r/a", "/r/a"], "a"],
  ["relativeToWorkspace", ["/root/", "deep/er/x.md", "/root/img/a.png"], "img/a.png"],
  ["relativeToWorkspace", ["/root", "x.md", "/root"], ""],
  ["relativeToWorkspace", ["/root", "sub/x.md", "/other/a.png"], "../../other/a.png"],
  ["relativeToWorkspace", ["/root", "sub/x.md", ""], ""],
  ["relativeToWorkspace", ["/root", "x.md", "/rootless/a.png"], "../rootless/a.png"],
  ["pathRelativeToFolder", ["/a/b/c/d.md", "/a/b"], "c/d.md"],
  ["pathRelativeToFolder", ["/a/bc/d.md", "/a/b"], "d.md"],
  ["pathRelativeToFolder", ["/a/b/", "/a/b"], ""],
  ["pathRelativeToFolder", ["", "/a"], null],
  ["pathRelativeToFolder", ["/a/x.md", null], null],
  ["isMarkdownPath", [" notes/A.MD "], true],
  ["isMarkdownPath", ["a.mdtxt#heading"], true],
  ["isMarkdownPath", ["a.md?x=1"], true],
  ["isMarkdownPath", ["a.mdx"], false],
  ["isMarkdownPath", ["a.canvas"], false],
  ["splitCollectionPath", [""], { collectionId: null, relPath: "" }],
  ["splitCollectionPath", [":x/y.md"], { collectionId: null, relPath: ":x/y.md" }],
  ["splitCollectionPath", ["notes:a/b:c.md"], { collectionId: "notes", relPath: "a/b:c.md" }],
  ["splitCollectionPath", ["a/b.md"], { collectionId: null, relPath: "a/b.md" }],
  ["embeddedNoteTargets", ["![[ a ]] text ![[b.md]] ![[a]] ![[]] ![[ ]] ![[x\ny]]"], ["a", "b.md"]],
  ["noteExcerpt", ["---\ntitle: x\n---\n# Hi\n\n\n\nBody"], "# Hi\n\nBody"],
  ["noteExcerpt", ["No frontmatter ---\n---"], "No frontmatter ---\n---"],
  ["noteExcerpt", ["abcdef", 3], "abc…"],
];

describe("path and link helpers", () => {
  it.each(cases)("%s(%j) → %j", (name, args, expected) => {
    const fn = paths[name] as (...values: unknown[]) => unknown;
    expect(fn(...args)).toEqual(expected);
  });

  it("cuts a long excerpt at the default 320 characters", () => {
    const excerpt = paths.noteExcerpt("x".repeat(400));
    expect(excerpt).toBe(`${"x".repeat(320)}…`);
  });
});

describe("the excerpt of a note's start", () => {
  // start | rest of the note | maximum length | the excerpt, or null when the start cannot tell
  it.each([
    ["---\na: 1\n---\nHello world", "!", 5, "Hello…"],
    ["Hello world", " and more", 5, "Hello…"],
    ["\n\n\n  Hello world", "", 8, "Hello wo…"],
    ["Hi\n\n\n\nthere, you", "", 8, "Hi\n\nther…"],
    ["---\na: 1\nb: 2", "\n---\nHello world", 5, null],
    ["---\na: 1\n---", "\nHello world", 5, null],
    ["---\na: 1\n---\r", "\nHello world", 5, null],
    ["Hello", " world", 5, null],
    ["Hello\n\n", "\n\nworld", 6, null],
    ["--", "-\na\n---\nHello world", 3, null],
  ] as const)("%j then %j (at most %i) → %j", (start, rest, maxLength, excerpt) => {
    expect(paths.noteExcerptFromStart(start, maxLength)).toBe(excerpt);
    if (excerpt !== null) expect(paths.noteExcerpt(start + rest, maxLength)).toBe(excerpt);
  });

  it("agrees with the whole note's excerpt whenever it answers (generated notes, every cut)", () => {
    const pieces = ["---", "\n", "\r\n", "a", "b c", " ", "-", "\n---\n", "\n\n\n"];
    let seed = 20261218;
    const next = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
    let answered = 0;
    for (let n = 0; n < 400; n += 1) {
      const note = Array.from({ length: 4 + Math.floor(next() * 16) }, () => pieces[Math.floor(next() * pieces.length)]).join("");
      const maxLength = 1 + Math.floor(next() * 8);
      for (let cut = 0; cut < note.length; cut += 1) {
        const excerpt = paths.noteExcerptFromStart(note.slice(0, cut), maxLength);
        if (excerpt === null) continue;
        answered += 1;
        expect(excerpt, `${JSON.stringify(note)} cut at ${cut}`).toBe(paths.noteExcerpt(note, maxLength));
      }
    }
    expect(answered).toBeGreaterThan(500);
  });
});
