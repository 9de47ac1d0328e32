// Which regular expressions of the program the web view's engine leaves to its interpreter.
//
// The program's text paths (rendering, live preview, links, tables, frontmatter) run here while
// every pattern they execute is recorded; the `jsc` shell of the same engine version as the web
// view (Debian's libjavascriptcoregtk-4.0-bin) then compiles each one and reports the patterns it
// generated machine code for. A pattern it does not compile runs hundreds of times slower in the
// program than under Node. The ones accepted, with the reason, are listed in
// interpretedPatterns.json; any other fails this test.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { markdown } from "@codemirror/lang-markdown";
import { ensureSyntaxTree } from "@codemirror/language";
import { EditorState } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { parseFrontmatter } from "../lib/frontmatter/frontmatter";
import { linkDiagnostics } from "../editor/linkLint";
import { highlightSyntax, listMarkStyle } from "../editor/language/highlightSyntax";
import { markdownBaseLanguage } from "../editor/language/markdownBaseLanguage";
import { buildHidingDecorations } from "../editor/language/markupHiding";
import { buildStylingDecorations } from "../editor/language/markupStyling";
import { revealContext } from "../editor/language/reveal";
import { externalLinksInText, markdownLinksInText, parseWikilinkBody, wikilinkInText } from "../editor/markdownRendering/linkModel";
import { renderInlineMarkdown, renderMarkdownToHtml } from "../editor/markdownRendering/renderMarkdown";
import { compiledRules } from "../editor/markdownRendering/compiledRules";
import { Lexer } from "marked";
import { formatTableAt, insertTableRow } from "../editor/markdownRendering/tableEdit";
import { benchNote } from "./benchNote.mjs";
import acceptedList from "./interpretedPatterns.json";

const repoRoot = path.resolve(__dirname, "../../..");

/** A pattern the engine leaves to its interpreter, accepted with where it runs and why that is acceptable. */
interface AcceptedPattern {
  pattern: string;
  where: string;
  why: string;
}
const accepted: readonly AcceptedPattern[] = acceptedList as AcceptedPattern[];

// Code that runs in the program; everything else (the test environment's DOM) is not recorded.
const PROGRAM_PACKAGES = /node_modules\/(?:marked|marked-katex-extension|katex|dompurify|@codemirror|@lezer|yaml)\//;

function findJsc(): string | null {
  for (const folder of (process.env.PATH ?? "").split(":")) {
    const candidate = path.join(folder, "jsc");
    if (folder && fs.existsSync(candidate)) return candidate;
  }
  return null;
}

function programFrame(stack: string): boolean {
  const frames = stack.split("\n").slice(1).filter((line) => line.includes("/") && !line.includes("regexCompilation.test"));
  const first = frames[0] ?? "";
  if (first.includes("/node_modules/")) return PROGRAM_PACKAGES.test(first);
  return first.includes("/app/web/");
}

/** Runs `work` and returns every pattern the program's code executed in it (source and flags). */
function recordPatterns(work: () => void): Map<string, { source: string; flags: string }> {
  const seen = new Map<string, { source: string; flags: string }>();
  const skipped = new Set<string>();
  const exec = RegExp.prototype.exec;
  RegExp.prototype.exec = function recordingExec(this: RegExp, input: string) {
    const key = `/${this.source}/${this.flags}`;
    if (!seen.has(key) && !skipped.has(key)) {
      if (programFrame(new Error().stack ?? "")) seen.set(key, { source: this.source, flags: this.flags });
      else skipped.add(key);
    }
    return exec.call(this, input);
  };
  try {
    work();
  } finally {
    RegExp.prototype.exec = exec;
  }
  return seen;
}

function noteTexts(): string[] {
  const folder = path.join(repoRoot, "samples/notes");
  const notes = fs
    .readdirSync(folder, { recursive: true, encoding: "utf8" })
    .filter((name) => name.endsWith(".md"))
    .map((name) => fs.readFileSync(path.join(folder, name), "utf8"));
  const mixed = [
    "---\ntitle: A note\ntags: [a, b]\ncount: 3\n---\n",
    "# Heading\n\nSetext\n===\n\n> [!note] Callout title\n> body *text*\n\n- [ ] task\n- [x] done\n\n1. one\n",
    "| a | b |\n|:--|--:|\n| [[Note\\|alias]] | $x^2$ |\n\n```mermaid\ngraph TD\nA-->B\n```\n\n$$\n\\frac{a}{b}\n$$\n",
    "Text with **bold**, _it_, ~~del~~, `code`, [link](https://example.org \"t\"), <https://a.b>, www.c.de, a@b.co.\n",
    "![[image.png|200]] ![img](assets/x.png) [[Note#Heading]] [[Note#^block]] <div>html</div>\n\n[ref]: https://x.y\n\n[ref] and [x][ref]\n",
    "***\n---\n___\n\n    code\n\n<!-- comment -->\n\nline  \nbreak\\\nend\n",
  ].join("\n");
  return [...notes, mixed, benchNote(30_000)];
}

function exerciseProgram(texts: readonly string[]): void {
  const language = markdown({ base: markdownBaseLanguage, extensions: [highlightSyntax, listMarkStyle], addKeymap: false });
  const targets = [{ documentId: null, name: "Note", relPath: "Note.md" }];
  for (const text of texts) {
    renderMarkdownToHtml({ markdown: text, resolveImageSrc: (src) => src, fitTablesToWidth: true });
    renderInlineMarkdown(text.slice(0, 400));
    parseFrontmatter(text);
    for (const line of text.split("\n").slice(0, 400)) {
      wikilinkInText(line, Math.floor(line.length / 2));
      markdownLinksInText(line);
      externalLinksInText(line);
      if (line.includes("[[")) parseWikilinkBody(line.slice(line.indexOf("[[") + 2));
    }
    const state = EditorState.create({ doc: text, extensions: [language] });
    ensureSyntaxTree(state, state.doc.length, 20_000);
    const ranges = [{ from: 0, to: Math.min(state.doc.length, 20_000) }];
    const reveal = revealContext(state, true);
    buildHidingDecorations({ state, ranges, reveal, hideFrontmatter: true, measure: (t) => t.length * 8, rootFontSize: 16 });
    buildStylingDecorations({ state, ranges, reveal, targets, documentRelPath: "a.md", measure: (t) => t.length * 8 });
    linkDiagnostics(state.doc, targets, "a.md");
    const table = text.indexOf("| a |");
    if (table >= 0) {
      formatTableAt(text, table + 2);
      insertTableRow(text, table + 2);
    }
  }
}

/** The recorded patterns the engine left without machine code. */
function interpreted(jsc: string, patterns: Iterable<{ source: string; flags: string }>): string[] {
  const list = [...patterns];
  const script = list
    .map(
      ({ source, flags }, index) =>
        `print("@@${index}"); try { const r = new RegExp(${JSON.stringify(source)}, ${JSON.stringify(flags)}); r.exec("a"); r.lastIndex = 0; r.exec("a\\u2603"); } catch (e) { print("!!" + e); }`,
    )
    .join("\n");
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "orvex-regex-"));
  const file = path.join(folder, "patterns.js");
  const logFile = path.join(folder, "log.txt");
  fs.writeFileSync(file, script);
  // The markers go to standard output and the compiler's dump to standard error: one file keeps their order.
  const log = fs.openSync(logFile, "w");
  const run = spawnSync(jsc, ["--dumpRegExpDisassembly=true", file], { stdio: ["ignore", log, log] });
  fs.closeSync(log);
  const output = fs.readFileSync(logFile, "utf8");
  fs.rmSync(folder, { recursive: true, force: true });
  expect(run.status, output.slice(-2000)).toBe(0);
  const compiled = new Set<number>();
  let current = -1;
  for (const line of output.split("\n")) {
    if (line.startsWith("@@")) current = Number(line.slice(2));
    else if (line.startsWith("Generated JIT code") && current >= 0) compiled.add(current);
  }
  return list.filter((_, index) => !compiled.has(index)).map(({ source, flags }) => `/${source}/${flags}`);
}

/** Microseconds per match of each pattern on its input in the `jsc` shell (best of three rounds of ten). */
function runTimes(jsc: string, cases: readonly { source: string; input: string }[]): number[] {
  const script = [
    `const cases = ${JSON.stringify(cases)};`,
    "for (const { source, input } of cases) {",
    "  const rule = new RegExp(source);",
    "  if (!rule.exec(input)) { print('nomatch'); continue; }",
    "  let best = Infinity;",
    "  for (let round = 0; round < 3; round++) {",
    "    const start = preciseTime();",
    "    for (let i = 0; i < 10; i++) rule.exec(input);",
    "    best = Math.min(best, (preciseTime() - start) * 1e5);",
    "  }",
    "  print(String(best));",
    "}",
  ].join("\n");
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "orvex-regex-"));
  const file = path.join(folder, "times.js");
  fs.writeFileSync(file, script);
  const run = spawnSync(jsc, [file], { encoding: "utf8" });
  fs.rmSync(folder, { recursive: true, force: true });
  expect(run.status, run.stderr).toBe(0);
  const lines = run.stdout.trim().split("\n");
  expect(lines).not.toContain("nomatch");
  return lines.map(Number);
}

describe("regular expressions in the web view", () => {
  const jsc = findJsc();
  // Set-up installs the engine's shell; a developer machine without it skips, CI never does.
  const available = jsc !== null || process.env.CI === "true";

  it.runIf(available)(
    "compiles every pattern the text paths run, but the accepted ones",
    () => {
      expect(jsc, "jsc (libjavascriptcoregtk-4.0-bin) is not installed").not.toBeNull();
      const patterns = recordPatterns(() => exerciseProgram(noteTexts()));
      expect(patterns.size).toBeGreaterThan(100);
      const acceptedKeys = new Set(accepted.map((entry) => entry.pattern));
      const fresh = interpreted(jsc!, patterns.values()).filter((pattern) => !acceptedKeys.has(pattern));
      expect(fresh).toEqual([]);
    },
    180_000,
  );

  it.runIf(available)(
    "runs link labels and reference names of a thousand characters in compiled code",
    () => {
      const words = "a label that runs on ".repeat(48) + "with \\] one escape and `code`";
      const label = `${words}, [nested] brackets`;
      const parser = new Lexer({ gfm: true, breaks: true }).tokenizer.rules as unknown as Record<"inline" | "block", Record<string, RegExp>>;
      const program = compiledRules(parser as never) as unknown as Record<"inline" | "block", Record<string, RegExp>>;
      // The link rule runs in parts; the label is in the first.
      const linkLabel = (program.inline.link as RegExp & { parts: RegExp[] }).parts[0];
      const inputs = {
        link: `[${label}](https://example.org) and more`,
        reflink: `[${label}][${words}] and more`,
        nolink: `[${words}] and more`,
        def: ` [${words}]: https://example.org "t"\n`,
      };
      const cases = (rules: Record<keyof typeof inputs, RegExp>) =>
        (Object.keys(inputs) as (keyof typeof inputs)[]).map((name) => ({ source: rules[name].source, input: inputs[name] }));
      const programCases = cases({ link: linkLabel, reflink: program.inline.reflink, nolink: program.inline.nolink, def: program.block.def });
      const parserCases = cases({ link: parser.inline.link, reflink: parser.inline.reflink, nolink: parser.inline.nolink, def: parser.block.def });
      const times = runTimes(jsc!, [...programCases, ...parserCases]);
      // The engine's compiled code gives up on the parser's forms after some 40 steps of their loops
      // and finishes in the interpreter, some ten milliseconds a match here; the program's forms
      // stay compiled, a few microseconds.
      const names = Object.keys(inputs);
      const speedUps = Object.fromEntries(names.map((name, index) => [name, times[names.length + index] / times[index]]));
      expect(Object.values(speedUps).every((factor) => factor > 100), JSON.stringify(speedUps)).toBe(true);
    },
    120_000,
  );

  it.runIf(available)("tells an interpreted pattern from a compiled one", () => {
    expect(interpreted(jsc!, [
      { source: "(?<![a-z])x", flags: "" },
      { source: "^(?:-[\\t ]*){3,}$", flags: "" },
      { source: "^[a-z]+x$", flags: "" },
    ])).toEqual(["/(?<![a-z])x/", "/^(?:-[\\t ]*){3,}$/"]);
  }, 60_000);
});
