import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { isImagePath } from "../editor/markdownRendering/imageTargets";
import { linkTargetKey } from "../editor/markdownRendering/linkModel";
import { noteTitleFromPath } from "./recentFiles";
import { fileNameOf, isMarkdownPath } from "../shell/pathHelpers";
import { IMAGE_EXTENSIONS, fileKindOf, hasMarkdownExtension, isEditableDocument } from "./documentKinds";

interface KindCase {
  name: string;
  hostEditable: boolean;
  hostReadable: boolean;
  webKind: string;
}

// The table the host's suite reads as well, so both sides classify names alike.
const table = JSON.parse(
  readFileSync(join(__dirname, "../../../tests/fixtures/document-kinds.json"), "utf8"),
) as { cases: KindCase[]; imageExtensions: string[] };

const isDotAndExtensionAlone = (path: string) => /(^|\/)\.[^./]+$/.test(path.replace(/\\/g, "/"));

describe("document kinds", () => {
  it.each(table.cases)("$name is $webKind", ({ name, webKind, hostEditable }) => {
    expect(fileKindOf(name)).toBe(webKind);
    const editable = webKind === "markdown" || webKind === "canvas";
    expect(isEditableDocument(name)).toBe(editable);
    // The host agrees, except for a name that is a dot and an extension alone.
    if (!isDotAndExtensionAlone(name)) expect(editable).toBe(hostEditable);
  });

  it("shows as images the extensions the host reads with an image type", () => {
    expect([...IMAGE_EXTENSIONS].sort()).toEqual([...table.imageExtensions].sort());
    for (const extension of table.imageExtensions) expect(fileKindOf(`a.${extension.toUpperCase()}`), extension).toBe("image");
  });

  it("reads either separator", () => {
    expect(fileKindOf("C:\\Notes\\Plan.MD")).toBe("markdown");
    expect(fileKindOf("notes\\board.Canvas")).toBe("canvas");
    expect(isEditableDocument("a\\b.md\\")).toBe(false);
  });

  it("takes the extension only at the end of the last segment", () => {
    const cases: [string, boolean][] = [
      ["a.md", true],
      ["A.MARKDOWN", true],
      [".md", true],
      ["a.md/", false],
      ["a.md/readme", false],
      ["a.md\\x", false],
      ["a.", false],
      ["md", false],
      ["a.md.bak", false],
    ];
    for (const [path, expected] of cases) expect(hasMarkdownExtension(path), path).toBe(expected);
  });

  // Every other place on the front end that asks "is this a note?" or "is this an image?" reads the
  // same lists and gives the same answer for the names of the shared table.
  it.each(table.cases)("every helper agrees on $name", ({ name, webKind }) => {
    const markdown = webKind === "markdown";
    expect(isMarkdownPath(name)).toBe(markdown);
    expect(isImagePath(name)).toBe(webKind === "image");
    // A link to a note matches it with or without its markdown extension; a recent file's title drops it.
    const file = fileNameOf(name);
    const stripped = linkTargetKey(file) !== file.toLowerCase();
    expect(stripped).toBe(markdown);
    if (!isDotAndExtensionAlone(name)) expect(noteTitleFromPath(name) !== file).toBe(markdown);
  });
});
