import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";
import { excalidrawAssets } from "./excalidrawAssets";

// The host serves dist/ from its own scheme root (orvex-app://localhost/), so every asset URL is
// absolute from "/". The web view is WebKitGTK 2.50, a Safari-class engine.
export default defineConfig({
  base: "/",
  plugins: [react(), tailwindcss(), excalidrawAssets()],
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
    css: false,
    restoreMocks: true,
  },
});
