import fs from "node:fs";
import path from "node:path";
import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import type { Plugin } from "vite";
import { defineConfig } from "vitest/config";
import { dompurifyRestParameters } from "./dompurifyRestParameters.mjs";

// Build step: the drawing library's fonts go into dist/excalidraw-assets/, so a drawing preview
// never fetches them from the network. The CJK font family (13 MB) is left out: those glyphs fall
// back to the system's fonts.

const FONTS = path.resolve(import.meta.dirname, "node_modules/@excalidraw/excalidraw/dist/prod/fonts");
const LEFT_OUT = new Set(["Xiaolai"]);

function excalidrawAssets(): Plugin {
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

// The host serves dist/ from its own scheme root (orvex-app://localhost/), so every asset URL is
// absolute from "/". The web view is WebKitGTK 2.50, a Safari-class engine.
export default defineConfig({
  base: "/",
  plugins: [react(), tailwindcss(), excalidrawAssets(), dompurifyRestParameters()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "safari16",
    chunkSizeWarningLimit: 4096,
  },
  test: {
    environment: "jsdom",
    globals: true,
    setupFiles: ["./test/setup.ts"],
    include: ["**/*.test.{ts,tsx}"],
    exclude: ["node_modules/**", "dist/**"],
    benchmark: {
      include: ["**/*.bench.{ts,tsx}"],
      exclude: ["node_modules/**", "dist/**"],
    },
    // Only the stylesheet the diagram images read as text is processed; the rest stay empty.
    css: { include: [/diagramColours\.css/] },
    restoreMocks: true,
    // Suites that mount the whole window take seconds on a busy machine; a hung test still fails.
    testTimeout: 30_000,
  },
});
