import { Marked } from "marked";
import { describe, expect, it } from "vitest";
import { benchNote } from "../../test/benchNote.mjs";
import { splitMarkdownChunks } from "./markdownChunks";

const parser = new Marked({ gfm: true, breaks: true });
const whole = (text: string) => parser.parse(text, { async: false });
const inPieces = (text: string, size: number) =>
  splitMarkdownChunks(text, size)
    .map((chunk) => parser.parse(chunk, { async: false }))
    .join("");

const T = (...lines: string[]) => lines.join("\n");

describe("splitMarkdownChunks", () => {
  it("keeps a short text whole and joins back to the text", () => {
    expect(splitMarkdownChunks("# a\n\nb", 100)).toEqual(["# a\n\nb"]);
    const note = benchNote(60_000);
    const chunks = splitMarkdownChunks(note, 4000);
    expect(chunks.length).toBeGreaterThan(10);
    expect(chunks.join("")).toBe(note);
    expect(inPieces(note, 4000)).toBe(whole(note));
  });

  it.each([
    ["a list then a paragraph", T("- a", "- b", "", "para", "", "- c", "", "  still c", "", "next")],
    ["a fence with blank lines", T("```", "x", "", "y", "", "```", "", "after")],
    ["a tilde fence closed by a longer fence", T("~~~", "a", "", "b", "~~~~", "", "after")],
    ["an html comment over blank lines", T("<!--", "", "hidden", "", "-->", "", "after")],
    ["a pre block over blank lines", T("<pre>", "", "keep", "", "</pre>", "", "after")],
    ["block math over blank lines", T("$$", "a", "", "b", "$$", "", "after")],
    ["a quote then text", T("> q", "> r", "", "text", "", "more")],
    ["indented code", T("    code", "", "    more code", "", "text")],
    ["a table then text", T("| a |", "|---|", "| 1 |", "", "text")],
    ["reference links across pieces", T("see [x][ref] and [y]", "", "filler", "", "[ref]: https://a.org", "[y]: https://b.org", "", "end")],
  ])("parses %s the same in pieces", (_name, body) => {
    const text = `${"padding line\n\n".repeat(6)}${body}\n\n${"tail line\n\n".repeat(6)}`;
    for (const size of [1, 20, 60]) expect(inPieces(text, size)).toBe(whole(text));
  });
});
