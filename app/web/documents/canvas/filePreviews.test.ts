import { describe, expect, it, vi } from "vitest";
import { createCanvasNode, type CanvasNode } from "../canvasModel";
import { miniPreviewLayout } from "./CanvasFilePreviewView";
import { loadFilePreview, previewTarget, type PreviewHost } from "./filePreviews";

const FOLDER = "/home/u/notes";
const NOTE = ["# A", "x", "## B", "y", "# C", "z"].join("\n");
const SUB = JSON.stringify({ nodes: [{ id: "n", type: "text", text: "t" }, { id: "m", type: "text" }], edges: [{ fromNode: "n", toNode: "m" }] });

function host(files: Record<string, string>): PreviewHost & { reads: string[] } {
  const reads: string[] = [];
  return {
    reads,
    readText: vi.fn(async (path: string) => {
      reads.push(path);
      if (!(path in files)) throw "failed to read file: No such file or directory";
      return { text: files[path]! };
    }),
    assetUrl: (path) => `asset://localhost/${encodeURIComponent(path)}`,
    renderMarkdown: (markdown) => `<p>${markdown}</p>`,
  };
}

const fileCard = (file: string, subpath?: string): CanvasNode => createCanvasNode("file", { x: 0, y: 0 }, subpath ? { file, subpath } : { file });

describe("file card previews", () => {
  it.each([
    ["Plan.md", { status: "markdown", label: "Plan.md", relPath: "Plan.md", html: `<p>${NOTE}</p>` }],
    ["pics/Cat.PNG", { status: "image", relPath: "pics/Cat.PNG", src: "asset://localhost/%2Fhome%2Fu%2Fnotes%2Fpics%2FCat.PNG", mimeType: "image/png" }],
    ["song.mp3", { status: "audio", mimeType: "audio/mpeg", src: "asset://localhost/%2Fhome%2Fu%2Fnotes%2Fsong.mp3" }],
    ["clip.WEBM", { status: "video", mimeType: "video/webm" }],
    ["sub.canvas", { status: "canvas", summary: "2 cards, 1 connections" }],
    ["draw.excalidraw", { status: "excalidraw", label: "draw.excalidraw" }],
    ["paper.pdf", { status: "file", kind: "pdf", label: "paper.pdf" }],
    ["data.bin", { status: "file", kind: "other" }],
    ["missing.md", { status: "error", label: "missing.md", message: "failed to read file: No such file or directory" }],
    ["", { status: "error" }],
  ])("%j previews as %j", async (file, expected) => {
    const fake = host({ [`${FOLDER}/Plan.md`]: NOTE, [`${FOLDER}/sub.canvas`]: SUB });
    expect(await loadFilePreview(fileCard(file), FOLDER, "Board.canvas", fake)).toMatchObject(expected);
  });

  it("reads no media file into the page: images, audio and video stream through the asset scheme", async () => {
    const fake = host({});
    for (const file of ["a.png", "b.mp3", "c.mp4", "d.excalidraw", "e.pdf"]) await loadFilePreview(fileCard(file), FOLDER, "Board.canvas", fake);
    expect(fake.reads).toEqual([]);
  });

  it("previews only the section a subpath names", async () => {
    const fake = host({ [`${FOLDER}/Plan.md`]: NOTE });
    expect(await loadFilePreview(fileCard("Plan.md", "#B"), FOLDER, "Board.canvas", fake)).toMatchObject({ html: "<p>## B\ny</p>" });
  });

  it.each([
    ["../../../etc/passwd.md", "etc/passwd.md"],
    ["/etc/x.md", "etc/x.md"],
    ["a/../../b.md", "b.md"],
    ["..\\..\\secret.md", "secret.md"],
    ["vault:notes/./a.md", "notes/a.md"],
  ])("keeps %j inside the canvas folder", (file, relPath) => {
    const target = previewTarget(file, FOLDER, "Board.canvas");
    expect(target.relPath).toBe(relPath);
    expect(target.absolutePath).toBe(`${FOLDER}/${relPath}`);
  });

  it("is idle for other cards", async () => {
    expect(await loadFilePreview(createCanvasNode("text", { x: 0, y: 0 }), FOLDER, "B.canvas", host({}))).toEqual({ status: "idle" });
  });
});

describe("mini preview", () => {
  it("draws the first 8 cards of a linked canvas, scaled into its box, with their connections", () => {
    const nodes = Array.from({ length: 20 }, (_, i) => ({ ...createCanvasNode("text", { x: i * 100, y: 0 }), id: `n${i}`, width: 50, height: 50 }));
    const edges = [
      { id: "e1", fromNode: "n0", toNode: "n1" },
      { id: "e2", fromNode: "n0", toNode: "n12" },
    ];
    const { rects, lines } = miniPreviewLayout(nodes, edges);
    expect(rects).toHaveLength(8);
    // Box 750 by 50: scale min(100/750, 58/50) = 2/15; every card at least 10 by 7.
    expect(rects[1]).toEqual({ id: "n1", x: 100 * (2 / 15) + 6, y: 6, width: 10, height: 7 });
    expect(lines).toHaveLength(1);
    expect(miniPreviewLayout([], [])).toEqual({ rects: [], lines: [] });
  });
});
