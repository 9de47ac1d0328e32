import { describe, expect, it } from "vitest";
import { offlineScene, parseExcalidrawScene } from "./excalidrawScene";
import { parseVideoLink, videoEmbedUrl, videoFrameUrl, videoThumbnailUrl } from "./videoLinks";

const ID = "dQw4w9WgXcQ";

describe("video links", () => {
  it.each<[string, { videoId: string; startSeconds?: number } | null]>([
    [`https://www.youtube.com/watch?v=${ID}`, { videoId: ID }],
    [`youtube.com/watch/?v=${ID}&t=90`, { videoId: ID, startSeconds: 90 }],
    [`https://music.youtube.com/watch?v=${ID}&start=1m5s`, { videoId: ID, startSeconds: 65 }],
    [`https://www.music.youtube.com/watch?v=${ID}`, { videoId: ID }],
    [`https://m.youtube.com/shorts/${ID}`, { videoId: ID }],
    [`https://youtu.be/${ID}?t=1h2m3s`, { videoId: ID, startSeconds: 3723 }],
    [`https://www.youtu.be/${ID}?t=junk&start=7`, { videoId: ID, startSeconds: 7 }],
    [`https://youtu.be/${ID}?t=0`, { videoId: ID }],
    [`https://www.youtube-nocookie.com/embed/${ID}?start=12`, { videoId: ID, startSeconds: 12 }],
    [`https://youtube.com/embed/${ID}?start=1m`, { videoId: ID }],
    [`https://youtu.be/${ID}?t=99999999999999999999999999s`, { videoId: ID }],
    [`https://www.youtube.com/embed/${ID}?start=36000000000000000000000000`, { videoId: ID }],
    [`https://youtu.be/${ID}?t=9999999999h`, { videoId: ID, startSeconds: 35999999996400 }],
    [`https://youtu.be/${ID}?t=3S2M1H`, { videoId: ID, startSeconds: 3723 }],
    [`https://youtu.be/${ID}?t=12x5m40`, { videoId: ID, startSeconds: 300 }],
    [`https://www.youtube.com/watch?v=dQw4w9WgXc`, null],
    [`https://www.youtube.com/watch?v=dQw4w9WgX!Q`, null],
    [`https://www.youtube.com/channel/${ID}`, null],
    [`https://evil.example/watch?v=${ID}`, null],
    [`https://youtube.com.evil.example/watch?v=${ID}`, null],
    ["", null],
    ["not a url at all", null],
  ])("%s", (url, expected) => {
    expect(parseVideoLink(url)).toEqual(expected);
  });

  it("reads a time of 100,000 digits and no unit at once", () => {
    // A pattern that tries each digit as the start of the number took minutes over this.
    const started = performance.now();
    expect(parseVideoLink(`https://youtu.be/${ID}?t=${"9".repeat(100_000)}x`)).toEqual({ videoId: ID });
    expect(performance.now() - started).toBeLessThan(500);
  });

  it("builds the embed, frame and thumbnail addresses", () => {
    const video = { videoId: ID, startSeconds: 30 };
    expect(videoEmbedUrl(video)).toBe(`https://www.youtube-nocookie.com/embed/${ID}?start=30`);
    expect(videoThumbnailUrl(video)).toBe(`https://i.ytimg.com/vi/${ID}/hqdefault.jpg`);
    expect(videoFrameUrl(videoEmbedUrl(video), "orvex-app://localhost")).toBe(
      `https://www.youtube-nocookie.com/embed/${ID}?start=30&enablejsapi=1&playsinline=1&origin=orvex-app%3A%2F%2Flocalhost`,
    );
    expect(videoFrameUrl("https://example.com/embed/x", "o")).toBe("https://example.com/embed/x");
  });
});

describe("drawing scenes", () => {
  it.each<[string, string | null, number]>([
    ["", null, 0],
    ["   ", null, 0],
    ["[]", "Invalid Excalidraw JSON: expected an object at the root.", 0],
    ["null", "Invalid Excalidraw JSON: expected an object at the root.", 0],
    ['{"type":"excalidraw"}', "Invalid Excalidraw JSON: missing elements array.", 0],
    ['{"elements":[{"id":"a"}]}', null, 1],
  ])("%j", (text, error, count) => {
    const scene = parseExcalidrawScene(text);
    expect(scene.error).toBe(error);
    expect(scene.elements).toHaveLength(count);
  });

  it("reports a syntax error and keeps only the known view settings", () => {
    expect(parseExcalidrawScene("{oops").error).toMatch(/^Invalid Excalidraw JSON: ./);
    const scene = parseExcalidrawScene(
      JSON.stringify({ elements: [], appState: { viewBackgroundColor: "#fff", theme: "dark", gridSize: null, zoom: 3 }, files: { f: {} } }),
    );
    expect(scene).toEqual({ elements: [], appState: { viewBackgroundColor: "#fff", theme: "dark", gridSize: null }, files: { f: {} }, error: null });
  });

  it("shows no image from the web and no generated page", () => {
    const png = "data:image/png;base64,iVBORw0KGgo=";
    const scene = parseExcalidrawScene(
      JSON.stringify({
        elements: [
          { id: "i", type: "image", fileId: "local" },
          { id: "g", type: "iframe", customData: { generationData: { status: "done", html: "<script>parent.x = 1</script>" }, other: 1 } },
          { id: "e", type: "embeddable", link: "https://twitter.com/a/status/1" },
        ],
        files: { local: { id: "local", dataURL: png }, web: { id: "web", dataURL: "https://example.com/a.png" }, bare: { id: "bare" }, odd: "x" },
      }),
    );
    const shown = offlineScene(scene);
    expect(shown.files).toEqual({ local: { id: "local", dataURL: png } });
    expect(shown.elements).toEqual([
      { id: "i", type: "image", fileId: "local" },
      { id: "g", type: "embeddable", link: null, customData: { other: 1 } },
      { id: "e", type: "embeddable", link: "https://twitter.com/a/status/1" },
    ]);
    // The scene as read is left as it was.
    expect(Object.keys(scene.files)).toHaveLength(4);
  });
});
