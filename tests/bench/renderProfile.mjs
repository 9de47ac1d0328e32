// Where renderMarkdownToHtml spends its time in the web view, per stage. The renderer is built
// again at bench time with timers wrapped around its stages (the product carries no
// instrumentation): the functions renderMarkdown.ts declares or imports, the markdown parser's
// `parse`, KaTeX's renderToString and the math and wikilink extensions' hooks. Each stage's time
// is its own (self) time: the parser's figure excludes the KaTeX and extension time inside it.
import { createRequire } from 'node:module';
import fs from 'node:fs';
import path from 'node:path';
import { repoRoot } from '../e2e/lib/orvex.mjs';

const webRoot = path.join(repoRoot, 'app/web');
const renderingDir = path.join(webRoot, 'editor/markdownRendering');
const RENDER_MODULE = path.join(renderingDir, 'renderMarkdown.ts');

const TIMER_ID = '\0render-profile-timer';
const ENTRY_ID = '\0render-profile-entry';

// Self time per stage: a stack of open stages; a stage's time is charged to itself, and taken off
// the stage it ran inside.
const TIMER = `
export const totals = new Map();
export const calls = new Map();
const stack = [];
// Off for the side measures: the wrappers then call through without reading the clock.
let enabled = true;
export function setTimersEnabled(value) { enabled = value; }
export function reset() { totals.clear(); calls.clear(); }
export function timed(name, fn) {
  return function (...args) {
    if (!enabled) return fn.apply(this, args);
    const frame = { inner: 0 };
    stack.push(frame);
    const started = performance.now();
    try {
      return fn.apply(this, args);
    } finally {
      const elapsed = performance.now() - started;
      stack.pop();
      if (stack.length > 0) stack[stack.length - 1].inner += elapsed;
      totals.set(name, (totals.get(name) ?? 0) + elapsed - frame.inner);
      calls.set(name, (calls.get(name) ?? 0) + 1);
    }
  };
}
/** Wraps each rule method of the parser's tokenizer (own and inherited) in a timer. */
export function timedTokenizer(tokenizer) {
  for (let proto = Object.getPrototypeOf(tokenizer); proto && proto !== Object.prototype; proto = Object.getPrototypeOf(proto)) {
    for (const name of Object.getOwnPropertyNames(proto)) {
      if (name === 'constructor' || typeof proto[name] !== 'function' || Object.prototype.hasOwnProperty.call(tokenizer, name)) continue;
      tokenizer[name] = timed('rule ' + name, proto[name]);
    }
  }
}
/** Wraps the hooks of a marked extension (or of each extension it lists) in timers named after it. */
export function timedExtension(name, extension) {
  const one = (ext) => {
    for (const hook of ['start', 'tokenizer', 'renderer']) {
      if (typeof ext[hook] === 'function') ext[hook] = timed(name + ' ' + (ext.name ?? '') + '.' + hook, ext[hook]);
    }
    return ext;
  };
  if (Array.isArray(extension.extensions)) extension.extensions.forEach(one);
  else one(extension);
  return extension;
}
`;

// Functions of renderMarkdown.ts timed as stages (declared there or imported), and extension factories.
const STAGES = [
  'sanitisedPieces',
  'renderPieces',
  'finishPieces',
  'splitAtBreaks',
  'parseFrontmatter',
  'splitListParagraphs',
  'tableColsWidths',
  'stripColsLines',
  'splitMarkdownChunks',
  'wrapTablesInText',
  'sanitizeToBody',
  'sanitizeHtml',
  'wrapTables',
  'dropTopLevelComments',
  'applyTableColsToElement',
  'fitTableElementToWidth',
  'renderMath',
  'renderMermaidSvg',
  'parseCallout',
  'escapeHtml',
];
const EXTENSIONS = ['mathExtension', 'wikilinkExtension'];

/** renderMarkdown.ts with its stages renamed and wrapped; fails loudly when a stage is gone. */
function instrument(code) {
  const importEnd = code.lastIndexOf('\nimport ');
  const afterImports = code.indexOf('\n', code.indexOf(';', importEnd)) + 1;
  let head = code.slice(0, afterImports);
  let body = code.slice(afterImports);
  const wrappers = [];
  for (const name of [...STAGES, ...EXTENSIONS]) {
    const imported = new RegExp(`(import [^;]*\\{[^}]*\\b)${name}\\b([^}]*\\}[^;]*;)`);
    const declared = new RegExp(`\\nfunction ${name}\\(`);
    const wrap = EXTENSIONS.includes(name)
      ? `(...args) => __profile.timedExtension(${JSON.stringify(name.replace('Extension', ''))}, ${name}__raw(...args))`
      : `__profile.timed(${JSON.stringify(name)}, ${name}__raw)`;
    if (imported.test(head)) {
      head = head.replace(imported, `$1${name} as ${name}__raw$2`);
      wrappers.push(`const ${name} = ${wrap};`);
    } else if (declared.test(body)) {
      body = body.replace(declared, `\nfunction ${name}__raw(`);
      // Declared functions are hoisted; these wrappers exist before any render runs.
      wrappers.push(`var ${name} = ${wrap};`);
    } else {
      throw new Error(`render profile: renderMarkdown.ts no longer has the stage ${name}`);
    }
  }
  const timer = `import * as __profile from ${JSON.stringify(TIMER_ID)};\n`;
  // The parser's own time: the top-level and nested parses (callouts) of the shared instance.
  const parser = `\nmarkdown.parse = __profile.timed("marked parse", markdown.parse.bind(markdown));\n__profile.timedTokenizer(markdown.defaults.tokenizer);\nexport const __markdownForProfile = markdown;\n`;
  return timer + head + wrappers.join('\n') + '\n' + body + parser;
}

const ENTRY = `
import * as timer from ${JSON.stringify(TIMER_ID)};
import { renderMarkdownToHtml, __markdownForProfile as markdown } from ${JSON.stringify(RENDER_MODULE)};
import { splitMarkdownChunks } from ${JSON.stringify(path.join(renderingDir, 'markdownChunks.ts'))};
import { sanitizeToFragment } from ${JSON.stringify(path.join(renderingDir, 'sanitize.ts'))};
import { loadRenderLibrariesFor } from ${JSON.stringify(path.join(renderingDir, 'renderLibraries.ts'))};
import katex from "katex";

katex.renderToString = timer.timed("KaTeX renderToString", katex.renderToString);

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const pause = () => new Promise((resolve) => setTimeout(resolve, 50));

/** Median self time per stage over \`runs\` first renders of variants of the note, the whole render's median, and side measures. */
export async function profile(note, runs) {
  await loadRenderLibrariesFor(note);
  renderMarkdownToHtml({ markdown: note });
  const perStage = new Map();
  const totals = [];
  let calls = null;
  for (let i = 0; i < runs; i++) {
    // A note not rendered before (the renderer keeps the output of pieces and formulas).
    const tag = "p" + note.length + "-" + i;
    const fresh = note.replaceAll("Paragraph ", "Paragraph " + tag + " ").replaceAll("x_{", "x_{" + tag);
    await pause();
    timer.reset();
    const started = performance.now();
    const html = renderMarkdownToHtml({ markdown: fresh });
    totals.push(performance.now() - started);
    for (const [name, ms] of timer.totals) perStage.set(name, [...(perStage.get(name) ?? []), ms]);
    calls = Object.fromEntries(timer.calls);
    if (i === 0) perStage.set('(html length)', [html.length]);
  }
  const stages = {};
  for (const [name, values] of perStage) stages[name] = median(values);
  // Side measures: the parser alone (lexing, and lexing with HTML output on text it has not seen,
  // with the stage timers off: reading the clock around every rule call costs more than many rules),
  // and the serialisation of a sanitised fragment.
  const chunks = splitMarkdownChunks(note);
  const lexing = [];
  const parsingFresh = [];
  const serialising = [];
  timer.setTimersEnabled(false);
  for (let i = 0; i < runs; i++) {
    await pause();
    let started = performance.now();
    for (const chunk of chunks) markdown.lexer(chunk);
    lexing.push(performance.now() - started);
    const tag = "q" + note.length + "-" + i;
    const fresh = chunks.map((chunk) => chunk.replaceAll("Paragraph ", "Paragraph " + tag + " ").replaceAll("x_{", "x_{" + tag));
    await pause();
    started = performance.now();
    for (const chunk of fresh) markdown.parse(chunk, { async: false });
    parsingFresh.push(performance.now() - started);
  }
  timer.setTimersEnabled(true);
  const html = chunks.map((chunk) => markdown.parse(chunk, { async: false })).join("");
  for (let i = 0; i < runs; i++) {
    const fragment = sanitizeToFragment(html);
    await pause();
    const started = performance.now();
    let out = "";
    for (const node of Array.from(fragment.childNodes)) out += node.nodeType === 1 ? node.outerHTML : node.textContent;
    serialising.push(performance.now() - started);
  }
  // The sanitiser's parts: the page's HTML parser alone, and serialising its result in one go.
  const parsing = [];
  const innerHtml = [];
  for (let i = 0; i < runs; i++) {
    await pause();
    let started = performance.now();
    const body = new DOMParser().parseFromString(html, "text/html").body;
    parsing.push(performance.now() - started);
    started = performance.now();
    void body.innerHTML.length;
    innerHtml.push(performance.now() - started);
  }
  // A tiny document after a pause, then at once again: the cost of a parse that does not grow with the text.
  const tinyAfterPause = [];
  const tinyAgain = [];
  const sanitiseTinyAfterPause = [];
  for (let i = 0; i < runs; i++) {
    await pause();
    let started = performance.now();
    new DOMParser().parseFromString("<p>x</p>", "text/html");
    tinyAfterPause.push(performance.now() - started);
    started = performance.now();
    new DOMParser().parseFromString("<p>y</p>", "text/html");
    tinyAgain.push(performance.now() - started);
    await pause();
    started = performance.now();
    sanitizeToFragment("<p>z</p>");
    sanitiseTinyAfterPause.push(performance.now() - started);
  }
  return {
    total: median(totals), stages, calls, lexing: median(lexing), parsingFresh: median(parsingFresh), serialising: median(serialising), parsing: median(parsing), innerHtml: median(innerHtml),
    tiny: [median(tinyAfterPause), median(tinyAgain), median(sanitiseTinyAfterPause)],
  };
}
`;

/** The instrumented renderer as one script that sets `globalThis.RenderProfile` ({ profile(note, runs) }). */
export async function buildRenderProfile() {
  const require = createRequire(path.join(webRoot, 'package.json'));
  const { build, loadConfigFromFile } = await import(require.resolve('vite'));
  // The program's own build steps that change library code (DOMPurify's calls), as in its build.
  const programConfig = await loadConfigFromFile({ command: 'build', mode: 'production' }, path.join(webRoot, 'vite.config.ts'), webRoot, 'silent');
  const libraryPlugins = programConfig.config.plugins.flat().filter((plugin) => plugin?.name === 'orvex-dompurify-rest-parameters');
  if (libraryPlugins.length !== 1) throw new Error('render profile: the build step for DOMPurify is gone from vite.config.ts');
  const result = await build({
    configFile: false,
    root: webRoot,
    logLevel: 'silent',
    plugins: [
      ...libraryPlugins,
      {
        name: 'render-profile',
        enforce: 'pre',
        resolveId: (source) => (source === TIMER_ID || source.endsWith('render-profile-entry') ? (source === TIMER_ID ? TIMER_ID : ENTRY_ID) : null),
        load(source) {
          if (source === TIMER_ID) return TIMER;
          if (source === ENTRY_ID) return ENTRY;
          if (source === RENDER_MODULE) return instrument(fs.readFileSync(RENDER_MODULE, 'utf8'));
          return null;
        },
      },
    ],
    build: {
      write: false,
      minify: true,
      target: 'safari16',
      lib: { entry: 'render-profile-entry', formats: ['iife'], name: 'RenderProfile', fileName: () => 'render-profile.js' },
    },
  });
  const output = (Array.isArray(result) ? result[0] : result).output;
  return `${output.find((chunk) => chunk.type === 'chunk').code}\nglobalThis.RenderProfile = RenderProfile;\n`;
}

// The stages in pipeline order, with the parser's own time and KaTeX's after the split into pieces.
const ORDER = STAGES.flatMap((name) => (name === 'splitMarkdownChunks' ? [name, 'marked parse', 'KaTeX renderToString'] : [name]));

/** Lines of a profile: each stage's median self time and its share, largest first within the pipeline order. */
export function formatRenderProfile(label, result) {
  const { total, stages, calls, lexing, parsingFresh, serialising, parsing, innerHtml, tiny } = result;
  const names = [...ORDER.filter((name) => name in stages), ...Object.keys(stages).filter((name) => !ORDER.includes(name) && name !== '(html length)').sort()];
  const counted = names.reduce((sum, name) => sum + stages[name], 0);
  const lines = [`render profile, ${label}: whole render median ${total.toFixed(1)} ms (self time per stage, median over the runs)`];
  for (const name of names) {
    lines.push(`  ${name.padEnd(36)} ${stages[name].toFixed(1).padStart(8)} ms  ${((100 * stages[name]) / total).toFixed(0).padStart(3)}%  (${calls?.[name] ?? '?'} calls)`);
  }
  lines.push(`  ${'rest (outside the stages above)'.padEnd(36)} ${(total - counted).toFixed(1).padStart(8)} ms  ${((100 * (total - counted)) / total).toFixed(0).padStart(3)}%`);
  lines.push(`  side measures, no stage timers: the parser's lexing alone ${lexing.toFixed(1)} ms, lexing and HTML output on text it has not seen ${parsingFresh.toFixed(1)} ms (KaTeX included);`);
  lines.push(`  serialising the sanitised fragment node by node ${serialising.toFixed(1)} ms;`);
  lines.push(`  the page's HTML parser alone on the parser's output ${parsing.toFixed(1)} ms, then its innerHTML ${innerHtml.toFixed(1)} ms;`);
  lines.push(`  a one-paragraph document after a pause ${tiny[0].toFixed(1)} ms, at once again ${tiny[1].toFixed(1)} ms; sanitising one paragraph after a pause ${tiny[2].toFixed(1)} ms`);
  return lines.join('\n');
}
