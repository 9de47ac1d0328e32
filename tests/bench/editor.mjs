// Editor benchmark inside the real program (WebKitGTK, driven through WebKitWebDriver):
//  - render time of a 1 MB note with the program's renderer beside marked alone on the same text;
//  - time from opening a 1 MB note in the running program (the host's "orvex://open-file" event,
//    as when a file manager opens it) to an editable editor holding it;
//  - keystroke-to-paint latency (median and p95) while typing in a 300 KB note in live preview,
//    beside a bare CodeMirror editor with the markdown language on the same text in the same web
//    view, and again with five tabs open;
//  - the time from the last key to the autosave write on disk for notes of 20 KB, 300 KB and 1 MB;
//  - typing 50 characters at 30 ms intervals into a 20 MB note (opened read-only with its notice
//    above the size the editor takes edits of) and into a note just below that size: how many
//    characters reached the editor and the file, and the time from the last key to the file.
//  - keystroke to paint with a 1,000-row table, 20 diagrams and 100 math spans in view (typing in a
//    paragraph between them, then at the end of the line of formulas), beside the same note with
//    its widgets turned to plain text (same length and shape), in alternating blocks (median, p95,
//    p99 and frames over 50 ms); WIDGET_TYPING_ONLY=1 runs these pairs alone;
//  - first draw of a live table of 10,000 rows.
// Run inside a display through scripts/bench-editor.sh. PROFILE=1 also prints, for the program and
// the bare editor, where the keystrokes' time went (tests/bench/keystrokeProfile.mjs).
// RENDER_ONLY=1 runs the render figures alone; with PROFILE=1 they come with the time of each
// stage of the renderer (tests/bench/renderProfile.mjs); MARKED_ALONE=0 skips stock marked's run.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { launch, makeHome, repoRoot } from '../e2e/lib/orvex.mjs';
import { benchNote } from '../../app/web/test/benchNote.mjs';
import { buildBareEditor } from './bareEditor.mjs';
import { formatProfile, INSTALL_PROFILE, READ_PROFILE, READ_PROFILE_WINDOWS } from './keystrokeProfile.mjs';
import { buildRenderProfile, formatRenderProfile } from './renderProfile.mjs';

const RENDER_RUNS = Number(process.env.RENDER_RUNS ?? 5);
const OPEN_RUNS = Number(process.env.OPEN_RUNS ?? 3);
const KEYSTROKES = Number(process.env.KEYSTROKES ?? 60);

const home = makeHome();
const notes = path.join(home, 'notes');
fs.mkdirSync(notes, { recursive: true });
const small = path.join(notes, 'start.md');
fs.writeFileSync(small, '# Start\n\nA small note.\n');
const big = benchNote(1_000_000);
const mid = benchNote(300_000);
const twentyKb = benchNote(20_000);

// marked with KaTeX in Node on the same text (gfm and line breaks, as the program renders): the
// yardstick for the renderer in the web view.
async function markedWithKatexInNode(text, runs) {
  const modules = path.join(repoRoot, 'app/web/node_modules');
  const { Marked } = await import(path.join(modules, 'marked/lib/marked.esm.js'));
  const { default: katexExtension } = await import(path.join(modules, 'marked-katex-extension/lib/index.esm.js'));
  const parser = new Marked({ gfm: true, breaks: true });
  parser.use(katexExtension({ throwOnError: false }));
  parser.parse(text);
  const times = [];
  for (let i = 0; i < runs; i++) {
    const started = performance.now();
    parser.parse(text);
    times.push(performance.now() - started);
  }
  return median(times);
}

const VIEW = `const content = document.querySelector('.cm-content');
  const view = content && content.cmTile && content.cmTile.root && content.cmTile.root.view;`;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
};
const ms = (value) => `${value.toFixed(1)} ms`;

async function useMainWindow(session) {
  return session.waitFor(async () => {
    for (const handle of await session.windowHandles()) {
      await session.switchToWindow(handle);
      if ((await session.execute('return window.__ORVEX_IPC__?.label ?? null')) === 'main') return handle;
    }
    return null;
  }, { timeoutMs: 20000, message: 'the main window' });
}

function focusMainWindow() {
  for (const id of execFileSync('xdotool', ['search', '--name', '\\.md$'], { encoding: 'utf8' }).trim().split('\n').filter(Boolean)) {
    execFileSync('xdotool', ['windowfocus', id]);
  }
}

/**
 * Opens `file` in the running program the way the host does for a file opened from a file
 * manager: the "orvex://open-file" event through the page's bridge. The page records when it was
 * sent and when the editor holding `length` characters first became editable.
 */
function openInProgram(session, file, length) {
  return session.execute(
    `const [file, length] = arguments;
     window.__benchOpened = { sentAt: performance.now(), editableAt: null };
     const check = () => {
       ${VIEW}
       const ready = document.querySelector('.editor-cm-layer--ready .cm-content[contenteditable="true"]');
       if (view && ready && view.state.doc.length === length) {
         window.__benchOpened.editableAt = performance.now();
         return;
       }
       requestAnimationFrame(check);
     };
     requestAnimationFrame(check);
     window.__ORVEX_IPC__.deliver('orvex://open-file', JSON.stringify({ path: file }));
     return true;`,
    [file, length],
  );
}

async function openedTime(session) {
  const opened = await session.waitFor(
    async () => {
      const state = await session.execute('return window.__benchOpened');
      return state && state.editableAt !== null && state;
    },
    { timeoutMs: 120000, intervalMs: 50, message: 'the note to be editable' },
  );
  return opened.editableAt - opened.sentAt;
}

async function measureRender(session) {
  // The page fetches both through the shell's asset scheme (large WebDriver arguments are slow).
  const notePath = path.join(notes, 'render.md');
  const smallPath = path.join(notes, 'render-small.md');
  const markedPath = path.join(notes, 'marked.umd.js');
  fs.writeFileSync(notePath, big);
  fs.writeFileSync(smallPath, twentyKb);
  fs.copyFileSync(path.join(repoRoot, 'app/web/node_modules/marked/lib/marked.umd.js'), markedPath);
  // Runs in the page on its own; the result is collected by polling (a run outlasts a WebDriver call).
  await session.execute(
    `const [notePath, markedPath, runs, smallPath, markedAlone] = arguments;
     window.__benchRender = null;
     const fetchText = async (file) => (await fetch('asset://localhost/' + encodeURIComponent(file))).text();
     (async () => {
       const note = await fetchText(notePath);
       const smallNote = await fetchText(smallPath);
       const markedSource = await fetchText(markedPath);
       const urls = [...performance.getEntriesByType('resource').map((e) => e.name), ...[...document.querySelectorAll('link[href], script[src]')].map((e) => e.href || e.src)];
       const chunk = urls.find((n) => /\\/staticPreview-[^/]*\\.js$/.test(n));
       if (!chunk) throw new Error('no renderer chunk among ' + urls.join(' '));
       const module = await import(chunk);
       const render = Object.values(module).map((v) => v && v.renderMarkdownToHtml).find(Boolean);
       new Function(markedSource).call(globalThis);
       const plain = new globalThis.marked.Marked({ gfm: true, breaks: true });
       const time = (f) => { const t = performance.now(); f(); return performance.now() - t; };
       const pause = () => new Promise((resolve) => setTimeout(resolve, 50));
       // The 20 KB note first: the 1 MB note's renders leave garbage (documents of 100,000 nodes)
       // whose collection would land in the small note's runs.
       const renderer = [], marked = [], smallWarm = [];
       // A note the renderer has not seen (it keeps the output of pieces and formulas): every piece and formula differs.
       const fresh = (text, i) => text.replaceAll('Paragraph ', 'Paragraph r' + i + ' ').replaceAll('x_{', 'x_{r' + i);
       const bigFirst = [], smallFirst = [];
       // Math renders as its source until KaTeX has loaded (the first render starts the load).
       for (let wait = 0; !render({ markdown: smallNote }).includes('class="katex"'); wait++) {
         if (wait > 200) throw new Error('KaTeX did not load');
         await pause();
       }
       for (let i = 0; i < runs; i++) { const text = fresh(smallNote, 's' + i); await pause(); smallFirst.push(time(() => render({ markdown: text }))); }
       for (let i = 0; i < runs; i++) { await pause(); smallWarm.push(time(() => render({ markdown: smallNote }))); }
       render({ markdown: note });
       for (let i = 0; i < runs; i++) { await pause(); renderer.push(time(() => render({ markdown: note }))); }
       for (let i = 0; i < runs; i++) { const text = fresh(note, 'b' + i); await pause(); bigFirst.push(time(() => render({ markdown: text }))); }
       // marked alone reads the whole text in one go and takes minutes here: one run (MARKED_ALONE=0 skips it).
       if (markedAlone) { await pause(); marked.push(time(() => plain.parse(note))); }
       window.__benchRender = { renderer, marked, smallWarm, bigFirst, smallFirst };
     })().catch((e) => { window.__benchRender = { error: String(e) }; });
     return true;`,
    [notePath, markedPath, RENDER_RUNS, smallPath, process.env.MARKED_ALONE !== '0'],
  );
  return session.waitFor(() => session.execute('return window.__benchRender'), { timeoutMs: 600000, intervalMs: 500, message: 'the render runs' });
}

/** Prints the renderer's figures beside their yardsticks (and with PROFILE=1, its stages). */
async function reportRender(session) {
  const render = await measureRender(session);
  if (render?.error) throw new Error(render.error);
  const nodeBig = await markedWithKatexInNode(big, RENDER_RUNS);
  const inPage = median(render.renderer);
  console.log(
    `render of a ${(big.length / 1e6).toFixed(2)} MB note in the web view: renderMarkdownToHtml ${ms(inPage)} (median of ${RENDER_RUNS}), marked alone on the same text ${render.marked.length ? `${ms(render.marked[0])} (1 run)` : 'not run (MARKED_ALONE=0)'}; marked + KaTeX in Node ${ms(nodeBig)}: ${(inPage / nodeBig).toFixed(2)}× (target ≤ 1.5×)`,
  );
  console.log(
    `render of a ${(twentyKb.length / 1e3).toFixed(0)} KB note in the web view, warm: median ${ms(median(render.smallWarm))} of ${RENDER_RUNS} (target < 20 ms)`,
  );
  console.log(
    `first render of a note the renderer has not seen (no kept pieces or formulas): ${(big.length / 1e6).toFixed(2)} MB median ${ms(median(render.bigFirst))} (${(median(render.bigFirst) / nodeBig).toFixed(2)}× marked + KaTeX in Node), ${(twentyKb.length / 1e3).toFixed(0)} KB median ${ms(median(render.smallFirst))}`,
  );
  if (process.env.PROFILE !== '1') return;
  const script = await buildRenderProfile();
  await session.execute(
    `const [script, notePath, smallPath, runs] = arguments;
     window.__benchRenderProfile = null;
     const fetchText = async (file) => (await fetch('asset://localhost/' + encodeURIComponent(file))).text();
     (async () => {
       new Function(script).call(globalThis);
       const small = await globalThis.RenderProfile.profile(await fetchText(smallPath), runs);
       const big = await globalThis.RenderProfile.profile(await fetchText(notePath), runs);
       window.__benchRenderProfile = { big, small };
     })().catch((e) => { window.__benchRenderProfile = { error: String(e && e.stack || e) }; });
     return true;`,
    [script, path.join(notes, 'render.md'), path.join(notes, 'render-small.md'), RENDER_RUNS],
  );
  const profiled = await session.waitFor(() => session.execute('return window.__benchRenderProfile'), { timeoutMs: 600000, intervalMs: 500, message: 'the render profile' });
  if (profiled.error) throw new Error(profiled.error);
  console.log(formatRenderProfile(`${(big.length / 1e6).toFixed(2)} MB note`, profiled.big));
  console.log(formatRenderProfile(`${(twentyKb.length / 1e3).toFixed(0)} KB note`, profiled.small));
}

async function measureOpen(session) {
  const times = [];
  for (let run = 0; run < OPEN_RUNS; run += 1) {
    // Each run's note differs in length, so the editor holding the previous one never counts.
    const text = big + '\n'.repeat(run + 1);
    const file = path.join(notes, `big-${run}.md`);
    fs.writeFileSync(file, text);
    await openInProgram(session, file, text.length);
    times.push(await openedTime(session));
  }
  return times;
}

/** Opens `file` in the program and waits for its editor to hold `length` characters. */
async function showNote(session, file, length) {
  await openInProgram(session, file, length);
  await openedTime(session);
}

/**
 * Types `keys` characters (KEYSTROKES unless given) at 40 ms intervals into the editor `view` (a page expression that
 * declares it) with the cursor at the end of the line at `anchor` (else the middle line), and
 * answers each keystroke's time from its keydown to the paint that shows it.
 */
async function typeAndMeasure(session, view, anchor = null, profile = false, keys = KEYSTROKES) {
  focusMainWindow();
  await session.waitFor(() => session.execute('return document.hasFocus()'), { message: 'window focus' });
  const lengthBefore = await session.execute(`${view} return view.state.doc.length;`);
  await session.execute(
    `${view}
     const line = view.state.doc.lineAt(arguments[0] ?? Math.floor(view.state.doc.length / 2));
     view.focus();
     view.dispatch({ selection: { anchor: line.to }, effects: view.constructor.scrollIntoView(line.to, { y: 'center' }) });
     window.__benchLatencies = [];
     const channel = new MessageChannel();
     let pending = [];
     channel.port1.onmessage = () => { const now = performance.now(); for (const start of pending) window.__benchLatencies.push(now - start); pending = []; };
     // A view typed into again (blocks of keys) keeps one listener: the last one installed.
     if (window.__benchKeydown) window.__benchKeydown.target.removeEventListener('keydown', window.__benchKeydown.listener, true);
     const listener = (event) => {
       const start = event.timeStamp || performance.now();
       // The frame that shows the keystroke: after the next animation frame's paint.
       requestAnimationFrame(() => { pending.push(start); channel.port2.postMessage(0); });
     };
     view.contentDOM.addEventListener('keydown', listener, true);
     window.__benchKeydown = { target: view.contentDOM, listener };
     return true;`,
    [anchor],
  );
  if (profile) await session.execute(`${view} ${INSTALL_PROFILE} return true;`);
  await new Promise((resolve) => setTimeout(resolve, 500));
  if (profile) await session.execute('window.__benchProfile.reset(); return true;');
  for (let i = 0; i < keys; i += 1) {
    await session.keys(i % 12 === 11 ? ' ' : String.fromCharCode(97 + (i % 26)));
    await new Promise((resolve) => setTimeout(resolve, 40));
  }
  await new Promise((resolve) => setTimeout(resolve, 300));
  const latencies = await session.execute('return window.__benchLatencies');
  if (profile) console.log(formatProfile(await session.execute(READ_PROFILE), keys));
  const typed = (await session.execute(`${view} return view.state.doc.length;`)) - lengthBefore;
  return { latencies, typed };
}

async function measureTyping(session, text, name, anchor = null) {
  const file = path.join(notes, name);
  fs.writeFileSync(file, text);
  await showNote(session, file, text.length);
  return typeAndMeasure(session, VIEW, anchor);
}

const BARE_VIEW = 'const view = window.__bareView;';

/**
 * The same typing in a bare CodeMirror editor with the markdown language, laid over the whole
 * window in the same web view, holding `text`; taken down afterwards.
 */
async function measureBareTyping(session, text) {
  const scriptPath = path.join(notes, 'bare-editor.js');
  const notePath = path.join(notes, 'bare.md');
  fs.writeFileSync(scriptPath, await buildBareEditor());
  fs.writeFileSync(notePath, text);
  await session.execute(
    `const [scriptPath, notePath] = arguments;
     window.__bareReady = null;
     const fetchText = async (file) => (await fetch('asset://localhost/' + encodeURIComponent(file))).text();
     (async () => {
       new Function(await fetchText(scriptPath)).call(globalThis);
       const note = await fetchText(notePath);
       const host = document.createElement('div');
       host.id = 'bench-bare-editor';
       host.style.cssText = 'position:fixed;inset:0;z-index:2147483647;background:#fff;color:#000;font-size:16px;display:flex';
       document.body.appendChild(host);
       const view = globalThis.BareEditor.mount(host, note);
       view.dom.style.cssText = 'flex:1;height:100%;min-width:0';
       window.__bareView = view;
       window.__bareReady = view.state.doc.length;
     })().catch((e) => { window.__bareReady = String(e); });
     return true;`,
    [scriptPath, notePath],
  );
  const ready = await session.waitFor(() => session.execute('return window.__bareReady'), { timeoutMs: 60000, message: 'the bare editor' });
  if (ready !== text.length) throw new Error(`bare editor: ${ready}`);
  try {
    return await typeAndMeasure(session, BARE_VIEW, null, process.env.PROFILE === '1');
  } finally {
    await session.execute('window.__bareView?.destroy(); document.getElementById("bench-bare-editor")?.remove(); window.__bareView = null; return true;');
  }
}

const stats = (latencies) => ({ median: median(latencies), p95: percentile(latencies, 95) });
const ratio = (a, b) => `${(a / b).toFixed(2)}×`;

/**
 * Keystroke to paint in a 300 KB note: the program with one tab beside the bare editor on the same
 * text, then the program again with five tabs open.
 */
async function measureTypingComparison(session, typingFile) {
  // PROFILE=1: where the program's keystrokes spend their time (the wrappers add a little to its figures).
  const one = await typeAndMeasure(session, VIEW, null, process.env.PROFILE === '1');
  const bare = await measureBareTyping(session, mid);
  const o = stats(one.latencies);
  const b = stats(bare.latencies);
  console.log(
    `keystroke to paint in a ${(mid.length / 1e3).toFixed(0)} KB note, live preview, one tab (${one.latencies.length} keystrokes, ${one.typed} typed): Orvex median ${ms(o.median)}, p95 ${ms(o.p95)}; bare CodeMirror with markdown (${bare.latencies.length} keystrokes, ${bare.typed} typed): median ${ms(b.median)}, p95 ${ms(b.p95)}; ratio median ${ratio(o.median, b.median)}, p95 ${ratio(o.p95, b.p95)} (target ≤ 1.2×)`,
  );
  const length = await session.execute(`${VIEW} return view.state.doc.length;`);
  for (let i = 1; i <= 4; i += 1) {
    const other = mid.replace('# ', `# Other ${i} `);
    const file = path.join(notes, `other-${i}.md`);
    fs.writeFileSync(file, other);
    await showNote(session, file, other.length);
  }
  await showNote(session, typingFile, length);
  const tabs = await session.execute('return document.querySelectorAll(".document-tab-strip [role=tab]").length');
  const five = await typeAndMeasure(session, VIEW);
  const f = stats(five.latencies);
  console.log(
    `keystroke to paint in the same note with ${tabs} tabs open (${five.latencies.length} keystrokes, ${five.typed} typed): median ${ms(f.median)}, p95 ${ms(f.p95)}; against one tab: median ${((f.median / o.median - 1) * 100).toFixed(0)}%, p95 ${((f.p95 / o.p95 - 1) * 100).toFixed(0)}% (target within 10%)`,
  );
}

const LARGE_TYPED = 50;

/** Types 50 characters at 30 ms intervals at the end of a note of `size` characters. */
async function measureLargeNote(session, size, name) {
  const text = benchNote(size);
  const file = path.join(notes, name);
  fs.writeFileSync(file, text);
  const openedAt = Date.now();
  await session.execute(`window.__ORVEX_IPC__.deliver('orvex://open-file', JSON.stringify({ path: arguments[0] })); return true;`, [file]);
  await session.waitFor(() => session.execute(`${VIEW} return !!view && view.state.doc.length === arguments[0];`, [text.length]), {
    timeoutMs: 300000,
    intervalMs: 250,
    message: 'the large note in the editor',
  });
  const openMs = Date.now() - openedAt;
  const notice = await session.execute('return document.querySelector(".notice-row")?.textContent ?? null');
  focusMainWindow();
  await session.execute(`${VIEW} view.focus(); view.dispatch({ selection: { anchor: view.state.doc.length } }); return true;`);
  for (let i = 0; i < LARGE_TYPED; i += 1) {
    await session.keys(String.fromCharCode(97 + (i % 26)));
    await new Promise((resolve) => setTimeout(resolve, 30));
  }
  const lastKey = Date.now();
  const expected = Buffer.byteLength(text) + LARGE_TYPED;
  let onDiskMs = null;
  if (!notice) {
    const deadline = Date.now() + 120000;
    while (Date.now() < deadline && fs.statSync(file).size < expected) await new Promise((resolve) => setTimeout(resolve, 20));
    if (fs.statSync(file).size >= expected) onDiskMs = Date.now() - lastKey;
  }
  const inEditor = (await session.execute(`${VIEW} return view.state.doc.length;`)) - text.length;
  const onDisk = fs.statSync(file).size - Buffer.byteLength(text);
  const status = await session.execute('return document.querySelector(".statusbar span")?.textContent ?? null');
  return { openMs, notice, inEditor, onDisk, onDiskMs, status };
}

// ---- Typing beside widgets -------------------------------------------------------------------
// Keystroke to paint in a 300 KB note with a 1,000-row table, 20 diagrams and 100 math spans in
// view, beside the same note with its widgets turned to plain text, in one run: blocks of keys
// alternate between the two notes so that a change in the machine's load hits both alike. Measured
// twice: typing in a paragraph of its own among the widgets, and at the end of the line of formulas.
// WIDGET_TYPING_ONLY=1 runs these pairs alone; WIDGET_KEYS keys per note in blocks of WIDGET_BLOCK.
// With PROFILE=1 the keystrokes of the widgets-on note over 50 ms print where their time went.

const WIDGET_KEYS = Number(process.env.WIDGET_KEYS ?? 240);
const WIDGET_BLOCK = Number(process.env.WIDGET_BLOCK ?? 40);
const SLOW_FRAME_MS = 50;
// Widgets are drawn in notes of at most 300,000 characters: the note stays below that while typed in.
const WIDGET_NOTE_LENGTH = 299_000;
// The paragraph of plain words between the math and the table.
const WORDS_LINE = 'Words typed between the formulas and the table.';
// Where the keys go: a paragraph of its own among the widgets, and the end of the line of 100
// formulas (the worst case: every key lays out and paints that line again).
const TYPING_PLACES = [
  { name: 'in a paragraph between the widgets', file: 'widgets-paragraph', anchor: (text) => text.indexOf('\n', text.indexOf(WORDS_LINE)) },
  { name: 'at the end of the line of 100 formulas', file: 'widgets-math-line', anchor: (text) => text.indexOf('\n\n', text.indexOf('x_99')) },
];

/**
 * A 299,000-character note that starts with 20 diagrams, a line of 100 math spans, a line of plain
 * words and a 1,000-row table (with the cursor on either of those two lines, the last diagrams, the
 * math and the table's first rows are on screen), followed by the mixed benchmark text (every
 * fourth of its small tables kept, so that the note stays under the 250 tables that get live
 * tables). With `widgets` false the same text with every marker that makes a widget changed to
 * plain text of the same length.
 */
function widgetNote(widgets) {
  const math = Array.from({ length: 100 }, (_, i) => (widgets ? `$x_${i}^2$` : `%x_${i}^2%`)).join(' ');
  const diagrams = Array.from({ length: 20 }, (_, i) => `\`\`\`${widgets ? 'mermaid' : 'text   '}\ngraph LR\n  A${i} --> B${i}\n\`\`\`\n`).join('\n');
  const rows = Array.from({ length: 1000 }, (_, i) => `| row ${i} | ${i * 3} | note ${i % 7} |`).join('\n');
  const table = `| name | value | kind |\n${widgets ? '| --- | --- | --- |' : '|  -  |  -  |  -  |'}\n${rows}\n`;
  const head = `# Widgets\n\n${diagrams}\n${math}\n\n${WORDS_LINE}\n\n${table}\n`;
  let tables = 0;
  let body = benchNote(WIDGET_NOTE_LENGTH - head.length - 2000)
    .replace(/^\|---\|---\|$/gm, (row) => (widgets && tables++ % 4 === 0 ? row : '|-x-|---|'))
    .replace(/\$/g, widgets ? '$' : '%');
  body += `${'Plain words to fill the note. '.repeat(80)}`.slice(0, WIDGET_NOTE_LENGTH - head.length - body.length - 1) + '\n';
  return head + body;
}

/**
 * The widgets drawn in the editor now (on screen: inside the window): math spans, diagrams (and
 * those still waiting for their drawing), live tables and the first table's rows.
 */
const WIDGETS_DRAWN = `const all = (selector) => [...document.querySelectorAll('.cm-content ' + selector)];
  const onScreen = (e) => { const r = e.getBoundingClientRect(); return r.height > 0 && r.bottom > 0 && r.top < innerHeight; };
  const count = (selector, keep = () => true) => {
    const found = all(selector).filter(keep);
    return { drawn: found.length, onScreen: found.filter(onScreen).length };
  };
  // A diagram is drawn once its image has decoded (or, from the fallback renderer, as inline SVG).
  const decoded = (e) => e.localName !== 'img' || (e.complete && e.naturalWidth > 0);
  return {
    // A formula is drawn inside its widget's shadow root (or, before, in the widget itself).
    math: count('.cm-math-widget', (e) => !!(e.shadowRoot ?? e).querySelector('.katex')),
    diagrams: count('.cm-mermaid-widget > img, .cm-mermaid-widget > svg', decoded),
    waiting: all('.cm-mermaid-widget').filter((e) => !e.querySelector(':scope > img, :scope > svg')).length,
    tables: count('.cm-live-table-wrap'),
    rows: Number(all('.cm-live-table-wrap')[0]?.dataset.tableRowCount ?? 0),
  };`;

const percentileLine = (latencies) =>
  `median ${ms(median(latencies))}, p95 ${ms(percentile(latencies, 95))}, p99 ${ms(percentile(latencies, 99))}, ${latencies.filter((value) => value > SLOW_FRAME_MS).length} over ${SLOW_FRAME_MS} ms`;

async function measureWidgetTyping(session) {
  for (const place of TYPING_PLACES) await measureWidgetTypingAt(session, place);
}

async function measureWidgetTypingAt(session, place) {
  const profile = process.env.PROFILE === '1';
  const pair = [true, false].map((widgets) => {
    const text = widgetNote(widgets);
    const file = path.join(notes, `${place.file}-${widgets ? 'on' : 'off'}.md`);
    fs.writeFileSync(file, text);
    // Math, diagrams and the table's first rows in view around the cursor.
    return { widgets, file, length: text.length, anchor: place.anchor(text), latencies: [], drawn: null, slow: [] };
  });
  const blocks = Math.ceil(WIDGET_KEYS / WIDGET_BLOCK);
  for (let block = 0; block < blocks; block += 1) {
    const keys = Math.min(WIDGET_BLOCK, WIDGET_KEYS - block * WIDGET_BLOCK);
    for (const note of block % 2 === 0 ? pair : [...pair].reverse()) {
      await showNote(session, note.file, note.length);
      await session.execute(`${VIEW} const line = view.state.doc.lineAt(arguments[0]);
        view.dispatch({ selection: { anchor: line.to }, effects: view.constructor.scrollIntoView(line.to, { y: 'center' }) }); return true;`, [note.anchor]);
      if (note.widgets) {
        // The cursor where the keys go, then every widget in view drawn (the diagram and math libraries load lazily) before the keys start.
        note.drawn = await session.waitFor(async () => {
          const drawn = await session.execute(WIDGETS_DRAWN);
          return drawn.math.onScreen >= 99 && drawn.diagrams.onScreen > 0 && drawn.waiting === 0 && drawn.tables.onScreen > 0 && drawn.rows === 1001 && drawn;
        }, { timeoutMs: 60000, intervalMs: 100, message: 'the widgets drawn' }).catch(async () => session.execute(WIDGETS_DRAWN));
        if (profile && !(await session.execute(`${VIEW} return window.__benchProfile?.view === view;`))) {
          await session.execute(`${VIEW} ${INSTALL_PROFILE} window.__benchProfile.view = view; return true;`);
        }
        if (profile) await session.execute('window.__benchProfile.reset(); return true;');
      }
      const typing = await typeAndMeasure(session, VIEW, note.anchor, false, keys);
      if (typing.typed !== keys) throw new Error(`${keys} keys gave ${typing.typed} characters`);
      note.length += typing.typed;
      note.latencies.push(...typing.latencies);
      if (profile && note.widgets) {
        const windows = await session.execute(READ_PROFILE_WINDOWS);
        typing.latencies.forEach((latency, i) => {
          if (latency > SLOW_FRAME_MS) note.slow.push({ latency, window: windows[i] });
        });
      }
    }
  }
  const [on, off] = pair;
  const drawn = on.drawn;
  console.log(
    `keystroke to paint ${place.name}, in a ${(WIDGET_NOTE_LENGTH / 1e3).toFixed(0)} KB note with a 1,000-row table, 20 diagrams and 100 math spans (drawn / on screen: ${drawn.math.drawn} / ${drawn.math.onScreen} math, ${drawn.diagrams.drawn} / ${drawn.diagrams.onScreen} diagrams, ${drawn.tables.drawn} / ${drawn.tables.onScreen} live tables, the first of ${drawn.rows} rows), ${blocks} alternating blocks of ${WIDGET_BLOCK} keys:`,
  );
  console.log(`  widgets on  (${on.latencies.length} keystrokes): ${percentileLine(on.latencies)}`);
  console.log(`  widgets off (${off.latencies.length} keystrokes, same note as text): ${percentileLine(off.latencies)}`);
  const p95 = [on, off].map((note) => percentile(note.latencies, 95));
  console.log(`  p95 widgets on / off: ${ratio(p95[0], p95[1])} (target ≤ 1.2×); median ${ratio(median(on.latencies), median(off.latencies))}`);
  for (const { latency, window } of on.slow) {
    const top = window ? window.top.map((entry) => `${entry.ms.toFixed(1)} ${entry.key.slice(0, 70)}`).join(' | ') : 'no window';
    console.log(`  slow keystroke ${ms(latency)} (profiled code ${window ? ms(window.total) : '?'}): ${top}`);
  }
}

async function measureTableDraw(session, rows) {
  const text = `| n | v |\n| --- | --- |\n${Array.from({ length: rows }, (_, i) => `| ${i} | value ${i} |`).join('\n')}\n`;
  const file = path.join(notes, `table-${rows}.md`);
  fs.writeFileSync(file, text);
  await session.execute(
    `window.__benchTable = { sentAt: performance.now(), drawnAt: null };
     const check = () => {
       const wrap = document.querySelector('.cm-live-table-wrap');
       if (wrap && wrap.dataset.tableRowCount === String(arguments[1] + 1)) { window.__benchTable.drawnAt = performance.now(); return; }
       requestAnimationFrame(check);
     };
     requestAnimationFrame(check);
     window.__ORVEX_IPC__.deliver('orvex://open-file', JSON.stringify({ path: arguments[0] }));
     return true;`,
    [file, rows],
  );
  const state = await session.waitFor(async () => {
    const value = await session.execute('return window.__benchTable');
    return value && value.drawnAt !== null && value;
  }, { timeoutMs: 120000, intervalMs: 50, message: 'the live table' });
  return state.drawnAt - state.sentAt;
}

const typingFile = path.join(notes, 'typing.md');
fs.writeFileSync(typingFile, mid);

// RENDER_ONLY=1: the renderer's figures alone, in a program of their own (about a minute).
// PROFILE=1 adds the time of each stage of the renderer for the 1 MB and 20 KB notes.
if (process.env.RENDER_ONLY === '1') {
  const renderApp = await launch({ args: [typingFile], home });
  try {
    await useMainWindow(renderApp.session);
    await renderApp.session.waitFor(() => renderApp.session.execute('return !!document.querySelector(".editor-cm-layer--ready .cm-editor")'), {
      timeoutMs: 120000,
      message: 'the editor',
    });
    await reportRender(renderApp.session);
  } finally {
    await renderApp.close();
    fs.rmSync(home, { recursive: true, force: true });
  }
  process.exit(0);
}
const app = await launch({ args: [typingFile], home });
try {
  const { session } = app;
  await useMainWindow(session);
  await session.waitFor(() => session.execute('return !!document.querySelector(".editor-cm-layer--ready .cm-editor")'), {
    timeoutMs: 120000,
    message: 'the editor',
  });

  await session.waitFor(() => session.execute(`${VIEW} return !!view && view.state.doc.length === arguments[0];`, [mid.length]), {
    timeoutMs: 60000,
    message: 'the typing note',
  });
  // WIDGET_TYPING_ONLY=1 prints the typing beside widgets alone.
  const widgetTypingOnly = process.env.WIDGET_TYPING_ONLY === '1';
  if (!widgetTypingOnly) await measureTypingComparison(session, typingFile);
  for (const [size, name] of widgetTypingOnly ? [] : [[20_000, 'autosave-20kb.md'], [300_000, 'autosave-300kb.md'], [1_000_000, 'autosave-1mb.md']]) {
    const saved = await measureLargeNote(session, size, name);
    console.log(
      `autosave of a ${(size / 1e3).toFixed(0)} KB note after typing ${LARGE_TYPED} characters at 30 ms intervals: ${saved.onDiskMs === null ? 'not all on disk after 2 minutes' : `on disk ${ms(saved.onDiskMs)} after the last key`} (target ≤ 1000 ms)`,
    );
  }
  // TYPING_ONLY=1 stops here; LARGE_ONLY=1 prints the large-note figures alone.
  const typingOnly = process.env.TYPING_ONLY === '1';
  const all = process.env.LARGE_ONLY !== '1' && !typingOnly && !widgetTypingOnly;
  if (all && RENDER_RUNS > 0) await reportRender(session);

  const open = all ? await measureOpen(session) : [];
  if (all) console.log(`open a ${(big.length / 1e6).toFixed(2)} MB note to an editable editor (${OPEN_RUNS} runs): median ${ms(median(open))}, min ${ms(Math.min(...open))}, max ${ms(Math.max(...open))}`);

  for (const [label, text, name] of all ? [['1 KB (baseline of this display)', benchNote(1000), 'typing-small.md']] : []) {
    const typing = await measureTyping(session, text, name);
    console.log(
      `keystroke to paint in a ${label} note, live preview (${typing.latencies.length} keystrokes, ${typing.typed} characters typed): median ${ms(median(typing.latencies))}, p95 ${ms(percentile(typing.latencies, 95))}`,
    );
  }

  for (const [size, name] of typingOnly || widgetTypingOnly ? [] : [[20_000_000, 'large-20mb.md'], [3_500_000, 'large-3.5mb.md']]) {
    const large = await measureLargeNote(session, size, name);
    const outcome = large.notice
      ? `opened read-only in ${ms(large.openMs)} with the notice "${large.notice}"; ${large.inEditor} reached the editor (read-only), ${large.onDisk} the file`
      : `opened in ${ms(large.openMs)}; ${large.inEditor} of ${LARGE_TYPED} reached the editor, ${large.onDisk} the file, ${large.onDiskMs === null ? 'not all on disk after 2 minutes' : `all on disk ${ms(large.onDiskMs)} after the last key`}; status "${large.status}"`;
    console.log(`typing ${LARGE_TYPED} characters at 30 ms intervals into a ${(size / 1e6).toFixed(1)} MB note: ${outcome}`);
  }

  if (widgetTypingOnly || (all && process.env.WIDGET_BENCH !== '0')) await measureWidgetTyping(session);
  if (all && process.env.WIDGET_BENCH !== '0') {
    console.log(`open to first draw of a live table of 10,000 rows: ${ms(await measureTableDraw(session, 10_000))}`);
  }
} finally {
  await app.close();
  fs.rmSync(home, { recursive: true, force: true });
}
