// The picture shown where an image cannot load: a framed landscape, light or dark with the system.

const SVG = `<svg xmlns="http://www.w3.org/2000/svg" width="280" height="158" viewBox="0 0 280 158" role="img" aria-label="Image unavailable">
<style>.bg{fill:#f2f2f4}.frame{stroke:#b8b8c0}.art{fill:#c8c8d0}@media (prefers-color-scheme: dark){.bg{fill:#2a2a2e}.frame{stroke:#5a5a62}.art{fill:#4a4a52}}</style>
<rect class="bg" x="0" y="0" width="280" height="158" rx="12"/>
<rect class="frame" x="12" y="12" width="256" height="134" rx="8" fill="none" stroke-width="2" stroke-dasharray="6 5"/>
<circle class="art" cx="196" cy="52" r="14"/>
<path class="art" d="M40 126 L100 66 L140 106 L168 84 L240 126 Z"/>
</svg>`;

export const IMAGE_PLACEHOLDER_URL = `data:image/svg+xml;charset=utf-8,${encodeURIComponent(SVG)}`;

/** Images showing the placeholder, each with the address it failed to load. */
const waiting = new Map<HTMLImageElement, string>();
let listening = false;

/**
 * Tries the images showing the placeholder again: an image saved into the folder after the note
 * was opened (typically while the user was in another program) shows once the window is back.
 * Each address is tried first on its own, so an image that still fails keeps its placeholder.
 */
export function retryFailedImages(): void {
  for (const [image, src] of Array.from(waiting)) {
    if (!image.isConnected || image.getAttribute("data-preview-fallback") !== "1") {
      waiting.delete(image);
      continue;
    }
    const probe = new Image();
    probe.onload = () => {
      // Given another address or taken away meanwhile: the image is no longer this one's.
      if (waiting.get(image) !== src || !image.isConnected || image.getAttribute("data-preview-fallback") !== "1") return;
      waiting.delete(image);
      image.removeAttribute("data-preview-fallback");
      image.src = src;
    };
    probe.src = src;
  }
}

function retryWhenWindowFocused(): void {
  if (listening || typeof window === "undefined") return;
  listening = true;
  window.addEventListener("focus", retryFailedImages);
}

/** Whether `image` shows the placeholder because the address `src` failed to load there. */
export function failedToLoad(image: HTMLImageElement, src: string): boolean {
  if (image.getAttribute("data-preview-fallback") !== "1") return false;
  const failed = waiting.get(image);
  try {
    return failed === new URL(src, image.baseURI).href;
  } catch {
    return failed === src;
  }
}

/** The first failure shows the placeholder; a failing placeholder does not loop. */
export function attachImageFallback(image: HTMLImageElement): void {
  image.addEventListener("error", () => {
    if (image.getAttribute("data-preview-fallback") === "1") return;
    image.setAttribute("data-preview-fallback", "1");
    waiting.set(image, image.src);
    retryWhenWindowFocused();
    image.src = IMAGE_PLACEHOLDER_URL;
  });
  image.addEventListener("load", () => {
    if (image.src !== IMAGE_PLACEHOLDER_URL) {
      image.removeAttribute("data-preview-fallback");
      waiting.delete(image);
    }
  });
}
