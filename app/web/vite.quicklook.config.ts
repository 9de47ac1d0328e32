import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { build, defineConfig, type Plugin } from "vite";
import { dompurifyRestParameters } from "./dompurifyRestParameters.mjs";

// The renderer page of the file-manager previews and thumbnails: one classic script (the host
// runs it as the body of an async function, so no module syntax and no chunks), one stylesheet
// the host folds into the page, the page itself and the math fonts beside them; and the math and
// diagram renderers as two more classic scripts in "parts/", which the host runs only for a note
// that shows math or diagrams.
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

// The math and diagram libraries reach the renderer through stand-ins that take them up once their
// part scripts have run (see lazyParts.ts); the renderer's own script holds neither library.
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
      return standIns[source];
    },
  };
}

// The page's folder has no packages of its own: a part's library resolves from here.
function packagesFromWeb(): Plugin {
  return {
    name: "quicklook-packages",
    enforce: "pre",
    resolveId(source, importer) {
      if (importer === undefined || !importer.startsWith(pageDir) || source.startsWith(".") || source.startsWith("/")) return null;
      return this.resolve(source, webPackage, { skipSelf: true });
    },
  };
}

// Builds each part as its own classic script once the renderer's build is written.
function partScripts(outDir: string): Plugin {
  const parts = { math: "mathPart.ts", diagrams: "diagramsPart.ts" };
  return {
    name: "quicklook-part-scripts",
    apply: "build",
    async closeBundle() {
      for (const [name, entry] of Object.entries(parts)) {
        await build({
          configFile: false,
          root: pageDir,
          logLevel: "warn",
          plugins: [packagesFromWeb()],
          publicDir: false,
          build: {
            outDir,
            emptyOutDir: false,
            target: "safari16",
            chunkSizeWarningLimit: 8192,
            copyPublicDir: false,
            rollupOptions: {
              input: `${pageDir}/${entry}`,
              output: { format: "iife", entryFileNames: `parts/${name}.js` },
            },
          },
        });
      }
    },
  };
}

const outDir = fileURLToPath(new URL("./dist-quicklook", import.meta.url));

export default defineConfig({
  root: pageDir,
  plugins: [copyPage(), lazyParts(), partScripts(outDir), dompurifyRestParameters()],
  base: "./",
  publicDir: false,
  build: {
    outDir,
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
