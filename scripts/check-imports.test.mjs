// The import checker on a tiny front end (tests/fixtures/import-layers) that breaks each rule once.
// run: node --test scripts/check-imports.test.mjs

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import path from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";
import { checkImports, importsOf } from "./check-imports.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const fixture = path.join(here, "..", "tests", "fixtures", "import-layers");

test("finds the cycle, every import that runs up and the folders that use each other, and nothing else", () => {
  const { modules, cycles, upward, stale, mutual } = checkImports(fixture);
  assert.deepEqual(stale, []);
  assert.equal(modules, 11, "the test folder is skipped");
  // notes/lazy.ts and notes/lazyPart.ts reach each other only through import() and a type: no cycle.
  assert.deepEqual(cycles, [["notes/format.ts", "notes/notes.ts", "notes/format.ts"]]);
  assert.deepEqual(
    upward.map((u) => `${u.from}:${u.line} ${u.fromLayer}->${u.toLayer} ${u.to}`),
    [
      // a type is still a dependency
      "lib/paths.ts:1 leaf->feature notes/notes.ts",
      "lib/text.ts:1 leaf->feature notes/notes.ts",
      // line 2 carries its reason on the line above; the lazy import on line 4 has none
      "notes/menu.ts:4 feature->top shell/main.ts",
    ],
  );
  // No module cycle joins notes/ and tags/, yet each folder uses the other.
  assert.deepEqual(mutual, [{ a: "notes", b: "tags", aUsesB: "notes/tagged.ts:2", bUsesA: "tags/tags.ts:1" }]);
});

test("the command fails with a line per fault", () => {
  let output = "";
  let status = 0;
  try {
    execFileSync(process.execPath, [path.join(here, "check-imports.mjs"), fixture], { encoding: "utf8" });
  } catch (error) {
    status = error.status;
    output = error.stdout;
  }
  assert.equal(status, 1);
  assert.match(output, /^import cycle: notes\/format\.ts -> notes\/notes\.ts -> notes\/format\.ts$/m);
  assert.match(output, /^notes\/menu\.ts:4: a feature imports the top shell\/main\.ts/m);
  assert.match(output, /^the features notes\/ and tags\/ use each other \(notes\/tagged\.ts:2 and tags\/tags\.ts:1\)/m);
  assert.match(output, /1 cycles, 3 imports running up, 1 feature folders using each other/);
});

test("a layer entry that names no module is reported", () => {
  const { stale } = checkImports(fixture, { top: ["shell/main.ts", "shell/gone.ts"], leaf: ["lib/", "old/"], skip: ["test/"] });
  assert.deepEqual(stale, ["shell/gone.ts", "old/"]);
});

test("reads every form of import, and which ones are types only", () => {
  const text = [
    'import { a, type B } from "./mixed";',
    'import type { C } from "./types";',
    "import {",
    "  type D,",
    "  type E,",
    '} from "./typeList";',
    'export * from "./all";',
    'export { f } from "./reexport"; // runs up: a reason',
    'import "./styles.css";',
    'const later = () => import("./lazy");',
    'import React from "react";',
    'export const sentence = "import x from here";',
  ].join("\n");
  const found = importsOf(text).map((i) => [i.spec, i.typeOnly, i.lazy, i.line, i.reason]);
  assert.deepEqual(found, [
    ["./mixed", false, false, 1, false],
    ["./types", true, false, 2, false],
    ["./typeList", true, false, 3, false],
    ["./all", false, false, 7, false],
    ["./reexport", false, false, 8, true],
    ["./styles.css", false, false, 9, false],
    ["./lazy", false, true, 10, false],
  ]);
});
