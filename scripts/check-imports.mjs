// Checks that the front end's imports run one way: the window entries (top) use features, features
// use leaves, no module imports itself back through a chain of imports, and no two feature folders
// use each other.
//
// usage: node scripts/check-imports.mjs [DIR]   (DIR defaults to app/web; the layer map is DIR/layers.json)
// Prints every import cycle, every import that runs up a layer and every pair of feature folders that
// import each other, then exits 1 if there was any.
//
// What counts as an import: `import … from "./x"`, `export … from "./x"`, `import "./x"` and
// `import("./x")`, relative paths only. Type-only imports count for the layers (a leaf that needs a
// feature's type still depends on it) but not for cycles, and neither do `import()` calls: both are
// gone at run time, and loading lazily is the sanctioned way around a knot. Test, bench and fixture
// files may import anything and are not checked.
//
// An import that must run up carries its reason beside it (or on a comment line just above it), as a
// comment that starts with "runs up:", for example `import { x } from "../shell/MainWindow"; // runs up: …`.

import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const SOURCE = /\.(ts|tsx|mts)$/;
const NOT_CHECKED = /(\.d\.ts|\.(test|bench)\.(ts|tsx|mts))$/;
const RANK = { leaf: 0, feature: 1, top: 2 };
const REASON = /\/\/\s*runs up:\s*\S/;

/** Reads the layer map: { top: {paths}, leaf: {paths}, skip?: {paths} }; every other module is a feature. */
export function readLayerMap(dir) {
  const map = JSON.parse(fs.readFileSync(path.join(dir, "layers.json"), "utf8"));
  const list = (layer) => (map[layer]?.paths ?? []).map(String);
  return { top: list("top"), leaf: list("leaf"), skip: list("skip") };
}

// A path entry ending in "/" names a folder and everything below it; any other entry names one file.
function matches(entries, relative) {
  return entries.some((entry) => (entry.endsWith("/") ? relative.startsWith(entry) : relative === entry));
}

export function layerOf(map, relative) {
  if (matches(map.top, relative)) return "top";
  if (matches(map.leaf, relative)) return "leaf";
  return "feature";
}

function listSources(dir, map) {
  const files = [];
  const walk = (folder) => {
    for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
      if (entry.name === "node_modules" || entry.name === "dist" || entry.name.startsWith(".")) continue;
      const full = path.join(folder, entry.name);
      const relative = path.relative(dir, full).split(path.sep).join("/");
      if (entry.isDirectory()) {
        if (!matches(map.skip, relative + "/")) walk(full);
      } else if (SOURCE.test(entry.name) && !NOT_CHECKED.test(entry.name) && !matches(map.skip, relative)) {
        files.push(relative);
      }
    }
  };
  walk(dir);
  return files.sort();
}

const lineAt = (text, offset) => text.slice(0, offset).split("\n").length;

/** Every relative import of one source text: { spec, typeOnly, lazy, line, reason }. */
export function importsOf(text) {
  const found = [];
  const lines = text.split("\n");
  const reasonNear = (start, end) => {
    const first = lineAt(text, start);
    const last = lineAt(text, end);
    for (let n = first; n <= last; n++) if (REASON.test(lines[n - 1])) return true;
    // or a comment line of its own just above the import
    return first > 1 && /^\s*\/\//.test(lines[first - 2]) && REASON.test(lines[first - 2]);
  };
  // Statements with a "from" clause; the part before "from" holds only names, braces, commas and "*".
  const fromClause = /^[ \t]*(import|export)\b((?:(?!\b(?:import|export)\b)[\w$*{},\s])*?)\bfrom\s*["']([^"']+)["'][^\n]*/gm;
  for (const m of text.matchAll(fromClause)) {
    const names = m[2].trim();
    const braces = names.match(/^\{([\s\S]*)\}$/);
    const typeOnly =
      /^type\b/.test(names) ||
      (braces !== null && braces[1].split(",").map((part) => part.trim()).filter(Boolean).every((part) => /^type\b/.test(part)));
    found.push({ spec: m[3], typeOnly, lazy: false, line: lineAt(text, m.index), reason: reasonNear(m.index, m.index + m[0].length) });
  }
  for (const m of text.matchAll(/^[ \t]*import\s*["']([^"']+)["'][^\n]*/gm)) {
    found.push({ spec: m[1], typeOnly: false, lazy: false, line: lineAt(text, m.index), reason: reasonNear(m.index, m.index + m[0].length) });
  }
  for (const m of text.matchAll(/\bimport\(\s*["']([^"']+)["']\s*\)/g)) {
    found.push({ spec: m[1], typeOnly: false, lazy: true, line: lineAt(text, m.index), reason: reasonNear(m.index, m.index + m[0].length) });
  }
  return found.filter((entry) => entry.spec.startsWith("."));
}

function resolve(known, from, spec) {
  const base = path.posix.normalize(path.posix.join(path.posix.dirname(from), spec));
  for (const candidate of [base, `${base}.ts`, `${base}.tsx`, `${base}.mts`, `${base}/index.ts`, `${base}/index.tsx`]) {
    if (known.has(candidate)) return candidate;
  }
  // "./x.js" written for "./x.ts"
  const withoutJs = base.replace(/\.m?js$/, "");
  for (const candidate of [`${withoutJs}.ts`, `${withoutJs}.tsx`, `${withoutJs}.mts`]) if (known.has(candidate)) return candidate;
  return null;
}

/** One closed import chain inside a strongly connected component, starting and ending at its first module. */
function cycleThrough(component, edges) {
  const members = new Set(component);
  const start = component[0];
  const cameFrom = new Map();
  const queue = [start];
  while (queue.length > 0) {
    const node = queue.shift();
    for (const target of edges.get(node) ?? []) {
      if (!members.has(target) || cameFrom.has(target)) continue;
      cameFrom.set(target, node);
      if (target === start) queue.length = 0;
      else queue.push(target);
    }
  }
  const before = [];
  for (let node = cameFrom.get(start); node !== start; node = cameFrom.get(node)) before.push(node);
  return [start, ...before.reverse(), start];
}

/** Strongly connected components of more than one module (or a module importing itself). */
function findCycles(files, edges) {
  let counter = 0;
  const index = new Map();
  const low = new Map();
  const stack = [];
  const onStack = new Set();
  const cycles = [];
  // Iterative Tarjan, so a deep import chain cannot overflow the call stack.
  for (const root of files) {
    if (index.has(root)) continue;
    const work = [[root, 0]];
    index.set(root, counter);
    low.set(root, counter++);
    stack.push(root);
    onStack.add(root);
    while (work.length > 0) {
      const frame = work[work.length - 1];
      const [node, next] = frame;
      const targets = [...(edges.get(node) ?? [])];
      if (next < targets.length) {
        frame[1]++;
        const target = targets[next];
        if (!index.has(target)) {
          index.set(target, counter);
          low.set(target, counter++);
          stack.push(target);
          onStack.add(target);
          work.push([target, 0]);
        } else if (onStack.has(target)) {
          low.set(node, Math.min(low.get(node), index.get(target)));
        }
        continue;
      }
      work.pop();
      if (work.length > 0) {
        const parent = work[work.length - 1][0];
        low.set(parent, Math.min(low.get(parent), low.get(node)));
      }
      if (low.get(node) === index.get(node)) {
        const component = [];
        let member;
        do {
          member = stack.pop();
          onStack.delete(member);
          component.push(member);
        } while (member !== node);
        if (component.length > 1 || edges.get(node)?.has(node)) cycles.push(cycleThrough(component.sort(), edges));
      }
    }
  }
  return cycles;
}

// The feature folder of a feature module: its first path component ("" for a file at the top level).
const featureFolderOf = (relative) => (relative.includes("/") ? relative.split("/")[0] : "");

/**
 * Pairs of feature folders that use each other (any import but one carrying a "runs up:" reason),
 * each as { a, b, aUsesB, bUsesA } with one import of each direction as "file:line".
 */
function mutualFolders(uses) {
  const pairs = [];
  for (const [key, from] of [...uses].sort()) {
    const [a, b] = key.split(" ");
    if (a < b && uses.has(`${b} ${a}`)) pairs.push({ a, b, aUsesB: from, bUsesA: uses.get(`${b} ${a}`) });
  }
  return pairs;
}

/**
 * Checks one folder; returns { modules, cycles: string[][], upward: {from, line, to, fromLayer, toLayer}[],
 * stale: string[], mutual: {a, b, aUsesB, bUsesA}[] }.
 */
export function checkImports(dir, map = readLayerMap(dir)) {
  const files = listSources(dir, map);
  const known = new Set(files);
  const runtimeEdges = new Map();
  const upward = [];
  const folderUses = new Map();  // "a b" -> the first "file:line" of feature folder a importing feature folder b
  for (const file of files) {
    const out = new Set();
    const fromLayer = layerOf(map, file);
    for (const entry of importsOf(fs.readFileSync(path.join(dir, file), "utf8"))) {
      const target = resolve(known, file, entry.spec);
      if (target === null) continue;
      if (!entry.typeOnly && !entry.lazy) out.add(target);
      const toLayer = layerOf(map, target);
      if (RANK[toLayer] > RANK[fromLayer] && !entry.reason) upward.push({ from: file, line: entry.line, to: target, fromLayer, toLayer });
      const fromFolder = featureFolderOf(file);
      const toFolder = featureFolderOf(target);
      if (fromLayer === "feature" && toLayer === "feature" && fromFolder !== toFolder && !entry.reason) {
        const key = `${fromFolder} ${toFolder}`;
        if (!folderUses.has(key)) folderUses.set(key, `${file}:${entry.line}`);
      }
    }
    runtimeEdges.set(file, out);
  }
  // A layer entry that names no module is stale (the code moved): the map must follow it.
  const stale = [...map.top, ...map.leaf].filter((entry) => !files.some((file) => matches([entry], file)));
  return { modules: files.length, cycles: findCycles(files, runtimeEdges), upward, stale, mutual: mutualFolders(folderUses) };
}

function main() {
  const here = path.dirname(fileURLToPath(import.meta.url));
  const dir = path.resolve(process.argv[2] ?? path.join(here, "..", "app", "web"));
  const { modules, cycles, upward, stale, mutual } = checkImports(dir);
  for (const entry of stale) console.log(`layers.json names ${entry}, which holds no module`);
  for (const cycle of cycles) console.log(`import cycle: ${cycle.join(" -> ")}`);
  for (const u of upward) {
    console.log(`${u.from}:${u.line}: a ${u.fromLayer} imports the ${u.toLayer} ${u.to} (move the code down, or write "// runs up: <reason>" beside the import)`);
  }
  for (const m of mutual) {
    console.log(`the features ${m.a}/ and ${m.b}/ use each other (${m.aUsesB} and ${m.bUsesA}): move what both need into a leaf`);
  }
  console.log(
    `imports: ${modules} modules, ${cycles.length} cycles, ${upward.length} imports running up, ${mutual.length} feature folders using each other (layer map: ${path.join(dir, "layers.json")})`,
  );
  process.exit(cycles.length + upward.length + stale.length + mutual.length > 0 ? 1 : 0);
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) main();
