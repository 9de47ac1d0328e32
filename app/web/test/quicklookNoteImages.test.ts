// The renderer page of previews and thumbnails: which source each image of a note gets.
import { describe, expect, it } from "vitest";
import { noteImageSource } from "../../../quicklook/shared/page/noteImages";

const scheme = (path: string) => `orvex-note-image://localhost/${encodeURIComponent(path)}`;

describe("noteImageSource", () => {
  it.each([
    // src, note folder, source
    ["pic.png", "/home/u/Notes", scheme("/home/u/Notes/pic.png")],
    ["./img/a b.png", "/home/u/Notes", scheme("/home/u/Notes/img/a b.png")],
    ["../shared/pic.png", "/home/u/Notes/Trip", scheme("/home/u/Notes/shared/pic.png")],
    ["img/caf%C3%A9%20%231.png", "/n", scheme("/n/img/café #1.png")],
    ["pic.png?raw=1#top", "/n", scheme("/n/pic.png")],
    ["100%.png", "/n", scheme("/n/100%.png")],
    ["/home/u/Pictures/x.jpg", "/n", scheme("/home/u/Pictures/x.jpg")],
    ["/a/../b/./x.png", "/n", scheme("/b/x.png")],
    ["file:///home/u/My%20Pictures/x.png", "/n", scheme("/home/u/My Pictures/x.png")],
    ["file://localhost/x.png", "/n", scheme("/x.png")],
    ["data:image/png;base64,AAAA", "/n", "data:image/png;base64,AAAA"],
    // never loaded: another machine, a climb above the root, no folder to start from, no source
    ["https://example.org/x.png", "/n", ""],
    ["//example.org/x.png", "/n", ""],
    ["file://server/share/x.png", "/n", ""],
    ["javascript:alert(1)", "/n", ""],
    ["data:text/html,<b>x</b>", "/n", ""],
    ["../../../x.png", "/n", ""],
    ["pic.png", "", ""],
    ["  ", "/n", ""],
  ])("%s in %s gives %s", (src, folder, expected) => {
    expect(noteImageSource(src, folder)).toBe(expected);
  });
});
