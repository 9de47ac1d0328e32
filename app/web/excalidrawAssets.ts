// Build step: the drawing library's fonts go into dist/excalidraw-assets/, so a drawing preview
// never fetches them from the network. The CJK font family (13 MB) is left out: those glyphs fall
// back to the system's fonts.

import fs from "node:fs";
import path from "node:path";
import type { Plugin } from "vite";

const FONTS = path.resolve(import.meta.dirname, "node_modules/@excalidraw/excalidraw/dist/prod/fonts");
const LEFT_OUT = new Set(["Xiaolai"]);

export function excalidrawAssets(): Plugin {
  return {
    name: "orvex-excalidraw-assets",
    apply: "build",
    generateBundle() {
      if (!fs.existsSync(FONTS)) return;
      for (const family of fs.readdirSync(FONTS)) {
        if (LEFT_OUT.has(family)) continue;
        for (const file of fs.readdirSync(path.join(FONTS, family))) {
          this.emitFile({
            type: "asset",
            fileName: `excalidraw-assets/fonts/${family}/${file}`,
            source: fs.readFileSync(path.join(FONTS, family, file)),
          });
        }
      }
    },
  };
}
