import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { defineConfig, type Plugin } from "vite";

// The renderer page of the file-manager previews and thumbnails: one classic script (the host
// runs it as the body of an async function, so no module syntax and no chunks), one stylesheet
// the host folds into the page, the page itself and the math fonts beside them.
const pageDir = fileURLToPath(new URL("../../quicklook/shared/page", import.meta.url));
const webPackage = fileURLToPath(new URL("./package.json", import.meta.url));

// The page goes out unchanged: the host looks for its two tags byte for byte.
function copyPage(): Plugin {
  return {
    name: "quicklook-page",
    generateBundle() {
      this.emitFile({ type: "asset", fileName: "quicklook.html", source: readFileSync(`${pageDir}/quicklook.html`, "utf8") });
    },
  };
}

// The math and diagram libraries reach the renderer through stand-ins that load them on first use
// (see lazyParts.ts); only the stand-ins' own module imports the libraries themselves.
function lazyParts(): Plugin {
  const standIns: Record<string, string> = {
    katex: `${pageDir}/katexStandIn.ts`,
    "beautiful-mermaid": `${pageDir}/diagramsStandIn.ts`,
  };
  return {
    name: "quicklook-lazy-parts",
    enforce: "pre",
    resolveId(source, importer) {
      if (!(source in standIns) || importer === undefined) return null;
      // The page's folder has no packages of its own: the libraries resolve from here.
      if (importer.startsWith(`${pageDir}/lazyParts.ts`)) return this.resolve(source, webPackage, { skipSelf: true });
      return standIns[source];
    },
  };
}

export default defineConfig({
  root: pageDir,
  plugins: [copyPage(), lazyParts()],
  base: "./",
  publicDir: false,
  build: {
    outDir: fileURLToPath(new URL("./dist-quicklook", import.meta.url)),
    emptyOutDir: true,
    target: "safari16",
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    chunkSizeWarningLimit: 8192,
    copyPublicDir: false,
    rollupOptions: {
      input: `${pageDir}/renderer.ts`,
      output: {
        format: "iife",
        inlineDynamicImports: true,
        entryFileNames: "renderer.js",
        assetFileNames: (asset) => (asset.names.some((name) => name.endsWith(".css")) ? "quicklook.css" : "fonts/[name][extname]"),
      },
    },
  },
});
