// Live-table benchmark inside the real program (WebKitGTK, driven through WebKitWebDriver):
//  - open to first draw of a 10,000-row live table: from the host's "orvex://open-file" event to
//    the frame after the table's wrapper is in the page and laid out (two table shapes);
//  - typing in a cell of that table: keystroke to paint, and the write-back after the pause;
//  - the table engine's format and sort of 10,000 rows, run in the web view and in Node.
// Run inside a display through scripts/bench-tables.sh. Targets: first draw under 1 s, format or
// sort under 50 ms.
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { build } from '../../app/web/node_modules/rolldown/dist/index.mjs';
import { launch, makeHome, repoRoot } from '../e2e/lib/orvex.mjs';
import { VIEW, focusWindowNamed, useMainWindow } from '../e2e/lib/editorPage.mjs';

const RUNS = Number(process.env.TABLE_RUNS ?? 3);
const ENGINE_RUNS = Number(process.env.ENGINE_RUNS ?? 15);
/** ENGINE_ONLY=1 measures the table engine alone; ENGINE_STAGES=1 also prints where its time goes. */
const ENGINE_ONLY = process.env.ENGINE_ONLY === '1';
const ENGINE_STAGES = process.env.ENGINE_STAGES === '1';
/** ENGINE_BASELINE=<another checkout> also measures that checkout's engine, in turns with this one in the same web view. */
const ENGINE_BASELINE = process.env.ENGINE_BASELINE;
const ROWS = 10_000;
/** How long the editor waits after the last key before writing a table back. */
const WRITE_DELAY_MS = 400;

const home = makeHome();
const notes = path.join(home, 'notes');
fs.mkdirSync(notes, { recursive: true });
const small = path.join(notes, 'start.md');
fs.writeFileSync(small, '# Start\n\nA small note.\n');

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const spread = (values) => `${Math.min(...values).toFixed(1)}–${Math.max(...values).toFixed(1)} ms`;
const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
};
const ms = (value) => `${value.toFixed(1)} ms`;
const verdict = (value, target) => `${ms(value)} (target under ${target} ms: ${value < target ? 'met' : 'missed'})`;

/** Two columns of plain text, the shape the editor benchmark has always drawn. */
const plainTable = (rows) => `| n | v |\n| --- | --- |\n${Array.from({ length: rows }, (_, i) => `| ${i} | value ${i} |`).join('\n')}\n`;

/** Four columns with inline markup in every fifth row, an aligned column and empty cells (under the 300,000-character limit of live tables). */
const mixedTable = (rows) =>
  `| name | qty | note | link |\n| :--- | ---: | --- | --- |\n${Array.from({ length: rows }, (_, i) =>
    i % 5 === 0 ? `| **i${i}** | ${i} | \`c${i % 13}\` *m* | [[p${i % 97}]] |` : `| i${i} | ${i * 3} | w${i % 11} |  |`,
  ).join('\n')}\n`;

/** Opens `file` the way a file manager does and answers the time to the frame after the table's first draw. */
async function openToFirstDraw(session, file, length) {
  await session.execute(
    `const [file, length, rows] = arguments;
     window.__benchTable = { sentAt: performance.now(), drawnAt: null };
     const channel = new MessageChannel();
     channel.port1.onmessage = () => { window.__benchTable.drawnAt = performance.now(); };
     const check = () => {
       ${VIEW}
       const wrap = view && view.state.doc.length === length && document.querySelector('.cm-live-table-wrap');
       if (wrap && wrap.dataset.tableRowCount === String(rows)) {
         wrap.getBoundingClientRect();
         // The frame that shows it: after the next animation frame's paint.
         requestAnimationFrame(() => channel.port2.postMessage(0));
         return;
       }
       requestAnimationFrame(check);
     };
     requestAnimationFrame(check);
     window.__ORVEX_IPC__.deliver('orvex://open-file', JSON.stringify({ path: file }));
     return true;`,
    [file, length, ROWS + 1],
  );
  const state = await session.waitFor(async () => {
    const value = await session.execute('return window.__benchTable');
    return value && value.drawnAt !== null && value;
  }, { timeoutMs: 120000, intervalMs: 25, message: 'the live table' });
  return state.drawnAt - state.sentAt;
}

async function measureFirstDraw(session, name, make) {
  const times = [];
  for (let run = 0; run < RUNS; run += 1) {
    // Each run's note differs, so the table drawn for the previous one never counts.
    const text = make(ROWS) + '\n'.repeat(run + 1);
    const file = path.join(notes, `${name}-${run}.md`);
    fs.writeFileSync(file, text);
    times.push(await openToFirstDraw(session, file, text.length));
    await new Promise((resolve) => setTimeout(resolve, 300));
  }
  return times;
}

/** Types into the cell of row 5, column 1 of the table in view: keystroke to paint, then the write-back. */
async function measureCellTyping(session) {
  focusWindowNamed('\\.md$');
  const selector = '.cm-live-table-cell-content[data-table-row="5"][data-table-col="1"]';
  await (await session.find(selector)).click();
  await session.waitFor(() => session.execute('return document.activeElement?.matches(arguments[0])', [selector]), { message: 'the cell focused' });
  await session.keys('\uE010');
  await session.execute(
    `const cell = document.activeElement;
     window.__benchCell = { latencies: [], lastKey: 0 };
     const channel = new MessageChannel();
     let pending = [];
     channel.port1.onmessage = () => { const now = performance.now(); for (const start of pending) window.__benchCell.latencies.push(now - start); pending = []; };
     cell.addEventListener('keydown', (event) => {
       const start = event.timeStamp || performance.now();
       window.__benchCell.lastKey = performance.now();
       requestAnimationFrame(() => { pending.push(start); channel.port2.postMessage(0); });
     }, true);
     return true;`,
  );
  for (let i = 0; i < 20; i += 1) {
    await session.keys(String.fromCharCode(97 + i));
    await new Promise((resolve) => setTimeout(resolve, 40));
  }
  // The write-back runs once typing pauses: from the last key plus that pause to the next paint.
  const written = await session.executeAsync(
    `${VIEW}
     const done = arguments[arguments.length - 1];
     const before = view.state.doc.length;
     const poll = () => {
       if (view.state.doc.length !== before) {
         requestAnimationFrame(() => setTimeout(() => done(performance.now() - window.__benchCell.lastKey)));
         return;
       }
       setTimeout(poll, 2);
     };
     poll();`,
  ).catch(() => null);
  const { latencies } = await session.execute('return window.__benchCell');
  return { latencies, written };
}

/**
 * The table engine bundled on its own, so it can run in the web view and in Node alike. The
 * stage timings need a few of its inner steps, which the bundle exports besides its own exports.
 */
async function bundleEngine(root = repoRoot, out = path.join(notes, 'tableEngine.js')) {
  const innerSteps = {
    name: 'inner-steps',
    transform: (code, id) => (id.endsWith('/tableEdit.ts') ? `${code}\nexport { layoutTable as benchLayout, narrowChange as benchNarrow };` : null),
  };
  await build({
    input: path.join(root, 'app/web/editor/markdownRendering/tableEngine.ts'),
    output: { file: out, format: 'iife', name: 'orvexTableEngine' },
    logLevel: 'silent',
    plugins: ENGINE_STAGES ? [innerSteps] : [],
  });
  return out;
}

const ENGINE_CASES = `
  const time = (f) => { const t = performance.now(); const answer = f(); const took = performance.now() - t; if (!answer || !answer.change) throw new Error('no answer'); return took; };
  const runCases = (engine, text, runs) => {
    const at = text.indexOf('| 17 |') + 3;
    const out = { format: [], sortAsc: [], sortDesc: [], setCell: [] };
    for (let i = 0; i < runs; i++) {
      out.format.push(time(() => engine.formatTableAt(text + ' ', at)));
      out.sortAsc.push(time(() => engine.sortTableByColumn(text, at, 'asc')));
      out.sortDesc.push(time(() => engine.sortTableByColumn(text, at, 'desc')));
      out.setCell.push(time(() => engine.setTableCells(text, 1, [{ row: 3, col: 1, value: 'typed ' + i }])));
    }
    return out;
  };
  // Where the time of a sort goes, step by step as the engine takes them (the sorted column is the first).
  const runStages = (engine, text, runs) => {
    const at = text.indexOf('| 17 |') + 3;
    const out = {};
    const step = (name, f) => { const t = performance.now(); const answer = f(); (out[name] ??= []).push(performance.now() - t); return answer; };
    const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' });
    for (let i = 0; i < runs; i++) {
      // A text the engine has not seen, as after a keystroke.
      const fresh = text + ' '.repeat(i + 1);
      const table = step('read the table (new text)', () => engine.locateTableIn(fresh, at));
      step('read the table (same text)', () => engine.locateTableIn(fresh, at));
      const model = { header: table.header, alignments: table.alignments, rows: table.rows };
      const before = fresh.slice(table.from, table.to);
      const formatted = step('format: lay out the text', () => engine.benchLayout(model));
      step('format: narrow the change', () => engine.benchNarrow(table.from, before, formatted.text));
      const keys = step('sort: read the keys', () => table.rows.map((cells) => cells[table.cursorCol].trim()));
      const order = keys.map((_, index) => index);
      step('sort: collator sort', () => order.sort((a, b) => collator.compare(keys[a], keys[b])));
      if (engine.collatorSortOrder) step('sort: guess, then check', () => engine.collatorSortOrder(keys, collator, 1));
      const sorted = { ...model, rows: order.map((index) => table.rows[index]) };
      const laidOut = step('sort: lay out the text', () => engine.benchLayout(sorted));
      step('sort: narrow the change', () => engine.benchNarrow(table.from, before, laidOut.text));
    }
    return out;
  };`;

async function measureEngineInPage(session, bundle, text, cases = 'runCases') {
  const textPath = path.join(notes, 'engine-table.md');
  fs.writeFileSync(textPath, text);
  await session.execute(
    `const [bundle, textPath, runs] = arguments;
     window.__benchEngine = null;
     const fetchText = async (file) => (await fetch('asset://localhost/' + encodeURIComponent(file))).text();
     ${ENGINE_CASES}
     (async () => {
       const source = await fetchText(bundle);
       const text = await fetchText(textPath);
       const engine = new Function(source + '; return orvexTableEngine;')();
       window.__benchEngine = ${cases}(engine, text, runs);
     })().catch((e) => { window.__benchEngine = { error: String(e) }; });
     return true;`,
    [bundle, textPath, ENGINE_RUNS],
  );
  const result = await session.waitFor(() => session.execute('return window.__benchEngine'), { timeoutMs: 120000, intervalMs: 100, message: 'the engine runs' });
  if (result.error) throw new Error(result.error);
  return result;
}

function measureEngineInNode(bundle, text, cases = 'runCases') {
  const context = vm.createContext({ performance });
  vm.runInContext(`${fs.readFileSync(bundle, 'utf8')}\n${ENGINE_CASES}`, context);
  context.text = text;
  return vm.runInContext(`${cases}(orvexTableEngine, text, ${ENGINE_RUNS})`, context);
}

const printEngine = (where, result) => {
  for (const [name, label] of [['format', 'format'], ['sortAsc', 'sort ascending'], ['sortDesc', 'sort descending'], ['setCell', 'write one cell back']]) {
    console.log(
      `table engine, ${label} of ${ROWS.toLocaleString('en')} rows, ${where} (median of ${result[name].length}): ${verdict(median(result[name]), 50)}, spread ${spread(result[name])}, first ${ms(result[name][0])}`,
    );
  }
};

const printRuns = (where, result) => {
  console.log(`each run, ${where}:`);
  for (const [name, times] of Object.entries(result)) console.log(`  ${name.padEnd(10)} ${times.map((time) => time.toFixed(0)).join(' ')}`);
};

const printStages = (where, result) => {
  console.log(`where the engine's time goes, ${where} (median of ${ENGINE_RUNS}, spread):`);
  for (const [name, times] of Object.entries(result)) console.log(`  ${name.padEnd(28)} ${ms(median(times)).padStart(9)}   ${spread(times)}`);
};

const bundle = await bundleEngine();
const engineText = mixedTable(ROWS);
if (engineText.length > 290_000) throw new Error(`the mixed table has ${engineText.length} characters, over the live-table limit`);
const app = await launch({ args: [small], home });
try {
  const { session } = app;
  await useMainWindow(session);
  await session.waitFor(() => session.execute('return !!document.querySelector(".editor-cm-layer--ready .cm-editor")'), {
    timeoutMs: 30000,
    message: 'the editor',
  });
  console.log(`machine load before the run: ${fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`);

  for (const [label, name, make] of ENGINE_ONLY ? [] : [
    ['two plain columns', 'plain', plainTable],
    ['four columns with inline markup', 'mixed', mixedTable],
  ]) {
    const times = await measureFirstDraw(session, name, make);
    console.log(
      `open to first draw of a ${ROWS.toLocaleString('en')}-row live table, ${label} (${RUNS} runs): median ${verdict(median(times), 1000)}, max ${ms(Math.max(...times))}`,
    );
  }

  if (!ENGINE_ONLY) {
    const typing = await measureCellTyping(session);
    console.log(
      `keystroke to paint in a cell of that table (${typing.latencies.length} keys): median ${ms(median(typing.latencies))}, p95 ${ms(percentile(typing.latencies, 95))}` +
        (typing.written ? `; last key to the written-back table painted ${ms(typing.written)} (of which ${WRITE_DELAY_MS} ms is the typing pause)` : '; no write-back seen'),
    );
  }

  if (ENGINE_BASELINE) {
    // Three turns each, alternating, so both engines meet the same moments of the machine's load.
    const baseline = await bundleEngine(ENGINE_BASELINE, path.join(notes, 'baselineEngine.js'));
    const turns = { this: [], baseline: [] };
    for (let turn = 0; turn < 3; turn += 1) {
      turns.this.push(await measureEngineInPage(session, bundle, engineText));
      turns.baseline.push(await measureEngineInPage(session, baseline, engineText));
    }
    const merged = (list) => Object.fromEntries(Object.keys(list[0]).map((name) => [name, list.flatMap((result) => result[name])]));
    printEngine(`in the web view, ${ENGINE_BASELINE} (3 turns)`, merged(turns.baseline));
    printEngine('in the web view, this checkout (3 turns)', merged(turns.this));
  } else {
    const result = await measureEngineInPage(session, bundle, engineText);
    printEngine('in the web view', result);
    if (ENGINE_STAGES) printRuns('in the web view', result);
  }
  printEngine('in Node', measureEngineInNode(bundle, engineText));
  if (ENGINE_STAGES) {
    printStages('in the web view', await measureEngineInPage(session, bundle, engineText, 'runStages'));
    printStages('in Node', measureEngineInNode(bundle, engineText, 'runStages'));
  }
} finally {
  await app.close();
  fs.rmSync(home, { recursive: true, force: true });
}
