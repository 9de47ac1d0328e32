import { Text } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { imageLinkAt, isImagePath } from "./imageTargets";
import {
  clickableLinkAt,
  displayTargetPath,
  embedWidth,
  externalLinksInText,
  isDrawingPath,
  isSafeExternalUrl,
  linkAt,
  linkTargetExists,
  linkTargetKey,
  markdownLinkAt,
  markdownLinksInText,
  openUrlOrTarget,
  parseWikilinkBody,
  resolveLinkTargetPath,
  wikilinkAt,
  wikilinkCompletions,
  wikilinkInText,
  type LinkTarget,
} from "./linkModel";

const target = (relPath: string, name = relPath.replace(/^.*\//, "").replace(/\.[^.]*$/, "")): LinkTarget => ({
  documentId: null,
  name,
  relPath,
});

describe("parseWikilinkBody", () => {
  it.each([
    ["!Note#^id|Alias", { note: "Note", heading: null, blockId: "id", alias: "Alias", embed: true }],
    ["Note#", { note: "Note", heading: null, blockId: null, alias: null, embed: false }],
    [" Note # Part | see here ", { note: "Note", heading: "Part", blockId: null, alias: "see here", embed: false }],
    ["#^", { note: "", heading: null, blockId: null, alias: null, embed: false }],
    ["a|", { note: "a", heading: null, blockId: null, alias: null, embed: false }],
    ["a#b#c", { note: "a", heading: "b#c", blockId: null, alias: null, embed: false }],
    // "\|" as written in a table cell separates like "|"; the backslash is not part of the target.
    ["Table view\\|Table", { note: "Table view", heading: null, blockId: null, alias: "Table", embed: false }],
    ["!a.png\\|300", { note: "a.png", heading: null, blockId: null, alias: "300", embed: true }],
    ["a#Part\\|b|c", { note: "a", heading: "Part", blockId: null, alias: "b|c", embed: false }],
  ])("%j", (body, expected) => {
    expect(parseWikilinkBody(body)).toEqual(expected);
  });
});

describe("keys", () => {
  it.each([
    ["./Notes/Plan.MD", "notes/plan"],
    ["././x.md", "./x"],
    ["Daily//x.md", "daily//x"],
    ["  \\Sub\\Ä.markdown ", "sub/ä"],
    ["/./a", "./a"],
    ["a.md.md", "a.md"],
  ])("linkTargetKey(%j) = %j", (text, key) => {
    expect(linkTargetKey(text)).toBe(key);
  });

  it.each([
    ["vault:Daily/x.md", "Daily/x"],
    [":x.md", ":x"],
    ["a/b:c.md", "a/b:c"],
    ["v: ", "v:"],
  ])("displayTargetPath(%j) = %j", (relPath, display) => {
    expect(displayTargetPath(relPath)).toBe(display);
  });
});

describe("linkTargetExists and resolveLinkTargetPath", () => {
  const targets = [target("Daily/2024-05-01.md"), target("sub/x.md"), target("Plan.md"), target("Board.canvas")];
  it.each([
    ["2024-05-01", null, true, "Daily/2024-05-01.md"],
    ["daily/2024-05-01", null, true, "Daily/2024-05-01.md"],
    ["DAILY/2024-05-01.md", null, true, "Daily/2024-05-01.md"],
    ["aily/2024-05-01", null, false, null],
    ["#Heading", "n.md", true, null],
    ["#^block", "n.md", true, null],
    ["^", "n.md", false, null],
    ["./sub/x", "n.md", true, "sub/x.md"],
    ["./sub/x.md", "n.md", true, "sub/x.md"],
    ["../x", "n.md", false, null],
    ["plan|Alias", "n.md", true, "Plan.md"],
    ["Board", null, true, "Board.canvas"],
    ["https://example.org", null, false, null],
  ])("%j from %j", (raw, notePath, exists, relPath) => {
    expect(linkTargetExists(targets, raw, notePath)).toBe(exists);
    expect(resolveLinkTargetPath(targets, raw, notePath)).toBe(relPath);
  });

  it("answers by host order when several targets share a key", () => {
    const twins = [target("a/Note.md"), target("b/Note.md")];
    expect(resolveLinkTargetPath(twins, "note", null)).toBe("a/Note.md");
    expect(resolveLinkTargetPath(twins, "b/note", null)).toBe("b/Note.md");
  });
});

describe("wikilinkCompletions", () => {
  const targets = [target("x/deplane.md"), target("plan.md"), target("pla.md"), target("notes/pla-docs/other.md"), target("zzz.md")];

  it("ranks exact, prefix, infix, then path hits and offers Create only without a match", () => {
    const labels = wikilinkCompletions(targets, "pla").map((entry) => entry.label);
    expect(labels).toEqual(["pla", "plan", "deplane", "other"]);
    expect(wikilinkCompletions(targets, "plan").at(-1)?.create).toBe(false);
    expect(wikilinkCompletions(targets, " pl ").at(-1)).toEqual({ label: 'Create "pl"', target: "pl", create: true });
    expect(wikilinkCompletions(targets, "").map((entry) => entry.label)).toEqual(["pla", "zzz", "plan", "other", "deplane"]);
  });

  it("keeps at most 80 entries plus the Create entry", () => {
    const many = Array.from({ length: 200 }, (_, index) => target(`n/abc${index}.md`));
    const entries = wikilinkCompletions(many, "abc");
    expect(entries).toHaveLength(81);
    expect(entries[80].create).toBe(true);
    expect(entries[0]).toEqual({ label: "abc0", target: "abc0", detail: "n/abc0", create: false });
  });
});

describe("embeds", () => {
  it.each([
    ["a.png|300", 300],
    ["a.png|99999", 4096],
    ["a.png|0", null],
    ["a.png|big", null],
    ["a.png", null],
  ])("embedWidth(%j) = %j", (body, width) => {
    expect(embedWidth(body)).toBe(width);
  });

  it.each([
    ["x.Excalidraw", true],
    ["a\\b.excalidraw?v=1", true],
    ["x.excalidraw.md", false],
  ])("isDrawingPath(%j) = %j", (path, expected) => {
    expect(isDrawingPath(path)).toBe(expected);
  });

  it.each([
    [" a/b.PNG?x#y ", true],
    ["a\\b.heic", true],
    ["a.pdf", false],
    ["png", false],
  ])("isImagePath(%j) = %j", (path, expected) => {
    expect(isImagePath(path)).toBe(expected);
  });
});

describe("finding links", () => {
  it("finds wikilinks with their visible part", () => {
    expect(wikilinkInText("see [[Note|alias]] x", 5)).toEqual({
      target: "Note",
      rawBody: "Note|alias",
      from: 4,
      to: 18,
      visibleFrom: 11,
      visibleTo: 16,
    });
    expect(wikilinkInText("[[ |x]]", 2)).toBeNull();
    expect(wikilinkInText("| [[Table view\\|Table]] |", 5)).toMatchObject({ target: "Table view", visibleFrom: 16, visibleTo: 21 });
    expect(wikilinkInText("[[a]] [[b]]", 5)?.target).toBe("a");
    const doc = Text.of(["first", "x [[b]]"]);
    expect(wikilinkAt(doc, 9)).toEqual({ target: "b", from: 8, to: 13 });
    expect(wikilinkAt(doc, 99)).toBeNull();
  });

  it("finds the markdown links the link pattern matches, on 3,000 random texts of brackets, parentheses and line breaks", () => {
    const LINK = /\[([^\]\n]+)\]\(([^)\n]+)\)/g;
    let seed = 5;
    const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
    const alphabet = ["[", "[", "]", "](", "(", ")", ")", "a", "b", " ", "\n", "!", "[a](b)"];
    for (let round = 0; round < 3000; round += 1) {
      const text = Array.from({ length: Math.floor(random() * 22) }, () => alphabet[Math.floor(random() * alphabet.length)]).join("");
      const expected = [...text.matchAll(LINK)]
        .filter((m) => !(m.index > 0 && text[m.index - 1] === "!") && m[1]!.trim() && m[2]!.trim())
        .map((m) => [m.index, m.index + m[0].length, m[1]!.trim()]);
      expect(markdownLinksInText(text).map((link) => [link.from, link.to, link.text]), JSON.stringify(text)).toEqual(expected);
    }
  });

  it.each(["[a", "[a](", "[a](b", "[](", "[a]"])("reads a line of %j repeated to 200,000 characters at once", (piece) => {
    const started = performance.now();
    expect(markdownLinksInText(piece.repeat(200_000 / piece.length))).toEqual([]);
    expect(performance.now() - started).toBeLessThan(500);
  });

  it("finds markdown links but not images", () => {
    expect(markdownLinksInText("![i](a.png) [ label ](<./a.md> \"t\")")).toEqual([
      { text: "label", url: "./a.md", from: 12, to: 35, visibleFrom: 13, visibleTo: 20, destinationFrom: 22, destinationTo: 35 },
    ]);
    // An angle-bracketed destination is whole, blanks and all (the program writes such links).
    expect(markdownLinksInText("[a](<x y>)")[0].url).toBe("x y");
    expect(markdownLinksInText('[a](<./Meeting notes.md> "t")')[0].url).toBe("./Meeting notes.md");
    expect(markdownLinksInText("[a](<x y)")[0].url).toBe("<x");
    expect(markdownLinksInText("[ ](x) [a]( )")).toEqual([]);
    const doc = Text.of(["", "go [here](https://a.org) now"]);
    expect(markdownLinkAt(doc, 5)).toEqual({ text: "here", url: "https://a.org", from: 4, to: 25, labelFrom: 5, labelTo: 9 });
  });

  it("finds bare URLs without trailing punctuation and drops those inside markdown links", () => {
    expect(externalLinksInText("Visit https://a.org/x). Mail mailto:me@a.org. [doc](https://b.org/x) and ftp://c")).toEqual([
      { url: "https://a.org/x", from: 6, to: 21 },
      { url: "mailto:me@a.org", from: 29, to: 44 },
      { url: "https://b.org/x", from: 46, to: 68 },
    ]);
    expect(externalLinksInText("[rel](./a.md) xhttps://no https://")).toEqual([]);
    expect(externalLinksInText("see https://a.org/x?!;:,.. and https://...")).toEqual([{ url: "https://a.org/x", from: 4, to: 19 }]);
  });

  it("finds the link at a position and only offers safe ones to a plain click", () => {
    const doc = Text.of(["[rel](./a.md) https://a.org."]);
    expect(linkAt(doc, 0)).toEqual({ url: "./a.md", from: 0, to: 13 });
    expect(linkAt(doc, 13)).toBeNull();
    expect(linkAt(doc, 20)).toEqual({ url: "https://a.org", from: 14, to: 27 });
    expect(clickableLinkAt(doc, 2, { isModClick: false })).toBeNull();
    expect(clickableLinkAt(doc, 2, { isModClick: true })?.url).toBe("./a.md");
    expect(clickableLinkAt(doc, 20, { isModClick: false })?.url).toBe("https://a.org");
  });

  it("finds image links", () => {
    const doc = Text.of(["x ![ A ](<pic.png> \"t\") ![b]()"]);
    expect(imageLinkAt(doc, 2)).toEqual({ alt: "A", url: "pic.png", from: 2, to: 23 });
    expect(imageLinkAt(doc, 23)).toEqual({ alt: "A", url: "pic.png", from: 2, to: 23 });
    expect(imageLinkAt(doc, 26)).toBeNull();
    expect(imageLinkAt(doc, -1)).toBeNull();
    expect(imageLinkAt(Text.of(["![shot](<assets/Screen shot 1.png>)"]), 3)?.url).toBe("assets/Screen shot 1.png");
  });
});

describe("isSafeExternalUrl", () => {
  it.each([
    ["https://a.org", true],
    ["HTTPS://A.ORG", true],
    [" http://a ", true],
    ["mailto:me@a.org", true],
    ["MAILTO:x", true],
    ["ftp://a.org", false],
    ["javascript:alert(1)", false],
    [" JavaScript:alert(1)", false],
    ["data:text/html,<script>", false],
    ["vbscript:x", false],
    ["\u0001https://a.org", false],
    ["file:///etc/passwd", false],
    ["", false],
  ])("%j → %j", (url, safe) => {
    expect(isSafeExternalUrl(url)).toBe(safe);
  });

  it("routes raw text to the external or internal handler", () => {
    const calls: string[] = [];
    const run = (raw: string) =>
      openUrlOrTarget(raw, (url) => calls.push(`ext:${url}`), (target) => calls.push(`int:${target}`));
    run(" https://a.org ");
    run("./b.md");
    run("javascript:x");
    run("  ");
    expect(calls).toEqual(["ext:https://a.org", "int:./b.md", "int:javascript:x"]);
  });
});
