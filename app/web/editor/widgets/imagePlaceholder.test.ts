import { afterEach, describe, expect, it, vi } from "vitest";
import { attachImageFallback, IMAGE_PLACEHOLDER_URL } from "./imagePlaceholder";

/** Stands in for the engine's image loading: addresses in `present` load, the others fail. */
function fakeLoading(present: Set<string>) {
  class ProbeImage {
    onload: (() => void) | null = null;
    onerror: (() => void) | null = null;
    set src(value: string) {
      queueMicrotask(() => (present.has(value) ? this.onload?.() : this.onerror?.()));
    }
  }
  vi.stubGlobal("Image", ProbeImage);
}

function failingImage(src: string): HTMLImageElement {
  const image = document.createElement("img");
  document.body.append(image);
  attachImageFallback(image);
  image.src = src;
  image.dispatchEvent(new Event("error"));
  return image;
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("image placeholder", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    document.body.replaceChildren();
  });

  it("shows the placeholder once and keeps it while the file is still missing", async () => {
    fakeLoading(new Set());
    const image = failingImage("asset://localhost/notes/missing.png");
    expect(image.src).toBe(IMAGE_PLACEHOLDER_URL);
    image.dispatchEvent(new Event("error"));
    expect(image.src).toBe(IMAGE_PLACEHOLDER_URL);
    window.dispatchEvent(new Event("focus"));
    await settle();
    expect(image.src).toBe(IMAGE_PLACEHOLDER_URL);
    expect(image.getAttribute("data-preview-fallback")).toBe("1");
  });

  it("shows an image saved after the note was opened when the window is focused again", async () => {
    const present = new Set<string>();
    fakeLoading(present);
    const later = failingImage("asset://localhost/notes/later.png");
    const still = failingImage("asset://localhost/notes/still-missing.png");
    present.add("asset://localhost/notes/later.png");
    window.dispatchEvent(new Event("focus"));
    await settle();
    expect(later.src).toBe("asset://localhost/notes/later.png");
    expect(later.hasAttribute("data-preview-fallback")).toBe(false);
    expect(still.src).toBe(IMAGE_PLACEHOLDER_URL);
  });

  it("does not touch an image that left the page or was given another address meanwhile", async () => {
    const present = new Set(["asset://localhost/notes/a.png"]);
    fakeLoading(present);
    const gone = failingImage("asset://localhost/notes/a.png");
    gone.remove();
    const moved = failingImage("asset://localhost/notes/a.png");
    window.dispatchEvent(new Event("focus"));
    moved.removeAttribute("data-preview-fallback");
    moved.src = "asset://localhost/notes/b.png";
    await settle();
    expect(gone.src).toBe(IMAGE_PLACEHOLDER_URL);
    expect(moved.src).toBe("asset://localhost/notes/b.png");
  });
});
