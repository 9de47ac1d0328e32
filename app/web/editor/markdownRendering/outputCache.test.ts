import katex from "katex";
import { beforeAll, describe, expect, it, vi } from "vitest";
import { outputCache } from "./outputCache";
import { renderMarkdownToHtml } from "./renderMarkdown";
import { loadKatex } from "./renderLibraries";

describe("outputCache", () => {
  it("makes each key once, keeps the recently used within its size and nothing that threw", () => {
    const cache = outputCache(12);
    const made: string[] = [];
    const get = (key: string) => cache.get(key, () => (made.push(key), key.toUpperCase()));
    expect([get("ab"), get("cd"), get("ab")]).toEqual(["AB", "CD", "AB"]);
    expect(made).toEqual(["ab", "cd"]);
    // "ab" was used last: adding "ef" (12 characters with the others) pushes nothing out; "gh" pushes out "cd".
    get("ef");
    get("gh");
    get("ab");
    get("cd");
    expect(made).toEqual(["ab", "cd", "ef", "gh", "cd"]);
    // Larger than the whole cache: made every time.
    get("a-very-long-key");
    get("a-very-long-key");
    expect(made.filter((key) => key === "a-very-long-key")).toHaveLength(2);
    expect(() => cache.get("bad", () => { throw new Error("no"); })).toThrow("no");
    expect(cache.get("bad", () => "fine")).toBe("fine");
  });
});

describe("rendering a note again", () => {
  beforeAll(() => loadKatex(), 60_000);

  it("reuses each formula's HTML", () => {
    const markdown = "Inline $a^2$ and $$b_1$$ here.\n\n$$\nc = \\frac{1}{2}\n$$\n\n```math\nd\n```\n";
    const first = renderMarkdownToHtml({ markdown });
    const spy = vi.spyOn(katex, "renderToString");
    expect(renderMarkdownToHtml({ markdown })).toBe(first);
    expect(spy).not.toHaveBeenCalled();
    renderMarkdownToHtml({ markdown: "$zz$ x" });
    expect(spy).toHaveBeenCalledTimes(1);
    expect(first).toContain("katex");
  });
});
