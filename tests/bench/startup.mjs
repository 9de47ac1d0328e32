// Start-up benchmark: Orvex beside ghostwriter and apostrophe (the Debian markdown editors a Linux
// user would pick instead), interleaved in one run on the same note: for every round each program
// is launched once, alone, and ended before the next starts. Prints for each the medians of the
// time from launch to its window's first paint and to the note's text visible, and the memory with
// one window (PSS per process and summed over the program's process tree, after the last round).
// Run inside a display, e.g. through scripts/bench-startup.sh.
//
// How "visible" is decided, the same way for all three programs: tests/bench/screen_ink.c samples
// the screen about 60 times a second and counts its ink (the edges between light and dark
// neighbouring pixels; text is nearly all edges, window backgrounds none). Once the program has
// been still for 2 s with more ink than an empty window has, its final ink is known; the note is
// visible at the first sample whose ink reaches 60 % of that final ink. A 20 KB note fills each
// window with text, far more ink than menus, toolbars and spinners give (the last frame of each
// program is kept as a picture, so what was measured can be checked by eye). For Orvex the pixel
// figure and the page's DOM probe agree within a sample or two.
// "First paint" is the first sample in which more than 1 % of the screen changed.
// Orvex's host draws the note until its page has painted it, so for Orvex a round also waits 2 s
// past the page's own note probe before it ends (memory is then that of the started program), and
// for every program the time the text was gone again after it first showed is printed (a blank
// frame at a hand-over would count there).
// For Orvex the page's own probes are printed beside: ORVEX_FIRST_PAINT (the page root got its
// children, two frames later) and ORVEX_NOTE_VISIBLE (a DOM check that the note's first words are
// in the page, two frames later), and ORVEX_EDITOR_READY (the editor has taken over from the
// note's preview, two frames later; memory is read 2 s after it).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { processTree } from '../e2e/lib/orvex.mjs';
import { formatBreakdowns, programMemory } from './memoryBreakdown.mjs';

const binary = process.env.ORVEX_BINARY;
const runs = Number(process.env.RUNS ?? 7);
const inkProbe = process.env.SCREEN_INK;
const only = (process.env.PROGRAMS ?? `orvex,${process.env.ORVEX_BASELINE_BINARY ? 'orvex-baseline,' : ''}ghostwriter,apostrophe`).split(',');
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'orvex-bench-note-'));

// A 20 KB note of the usual kinds of blocks (no math, no diagrams), the same for every program.
function generatedNote() {
  const parts = ['# Field notes\n\nThese notes collect what the team learned while moving the archive to the new servers.\n'];
  for (let i = 1; parts.join('\n').length < 20_000; i++) {
    parts.push(`## Section ${i}: storage and sync\n`);
    parts.push(
      `The migration of batch ${i} went through in stages. Each folder was copied, checked against its list of ` +
        `hashes and only then removed from the old disk, so that an interrupted copy never lost a file. See ` +
        `[the checklist](https://example.org/checklist/${i}) and the **summary** below, with *notes* on timing.\n`,
    );
    parts.push(`- copied ${i * 120} files in ${i + 3} minutes\n- checked every hash twice\n- [ ] archive the old index\n- [x] tell the team\n`);
    parts.push(`| Step | Files | Minutes |\n|---|---:|---:|\n| copy | ${i * 120} | ${i + 3} |\n| check | ${i * 120} | ${i + 1} |\n`);
    parts.push('```sh\nrsync -a --checksum old/ new/\n```\n');
    parts.push(`> Keep the old disk until batch ${i + 1} is through.\n`);
  }
  return parts.join('\n');
}

const notePath = process.argv[2] ? path.resolve(process.argv[2]) : path.join(scratch, 'Field notes.md');
if (!process.argv[2]) fs.writeFileSync(notePath, generatedNote());
const noteText = fs.readFileSync(notePath, 'utf8');

// A few words of the note's first plain paragraph line: the page shows the note once they are in it.
function visibleMarker(text) {
  const body = text.replace(/^---\n[\s\S]*?\n---\n/, '');
  for (const line of body.split('\n')) {
    if (!/^[A-Za-z0-9]/.test(line)) continue;
    const plain = line.split(/[*_`[\]<>$|\\]/)[0].trim();
    if (plain.length >= 12) return plain.split(/\s+/).slice(0, 5).join(' ');
  }
  return '';
}
const marker = visibleMarker(noteText);

function pssKiB(pid) {
  try {
    return Number(/^Pss:\s+(\d+) kB/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))[1]);
  } catch {
    return 0;
  }
}

function processName(pid) {
  try {
    return fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return '?';
  }
}

function scratchHome() {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'orvex-bench-'));
  const env = {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: path.join(home, '.config'),
    XDG_DATA_HOME: path.join(home, '.local/share'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
  };
  return { home, env };
}

function orvex(command) {
  const { home, env } = scratchHome();
  Object.assign(env, { GSETTINGS_BACKEND: 'memory', ORVEX_BENCH_FIRST_PAINT: '1', ORVEX_BENCH_NOTE_TEXT: marker });
  return { home, env, command, args: [notePath] };
}

const programs = {
  orvex: () => orvex(binary),
  // Another build of Orvex (ORVEX_BASELINE_BINARY), for before-and-after figures from one run.
  'orvex-baseline': () => orvex(process.env.ORVEX_BASELINE_BINARY),
  ghostwriter: () => {
    const { home, env } = scratchHome();
    // Its Chromium-based web engine refuses to start its sandbox as root (CI and containers run as root).
    if (process.getuid?.() === 0) env.QTWEBENGINE_DISABLE_SANDBOX = '1';
    // Without a GPU (Xvfb) its web engine's GPU process fails and takes the program down.
    env.QTWEBENGINE_CHROMIUM_FLAGS = '--disable-gpu';
    return { home, env, command: 'ghostwriter', args: [notePath] };
  },
  apostrophe: () => {
    // With its preview shown (the rendered note), as its users read notes.
    const { home, env } = scratchHome();
    const keyfile = path.join(env.XDG_CONFIG_HOME, 'glib-2.0/settings/keyfile');
    fs.mkdirSync(path.dirname(keyfile), { recursive: true });
    fs.writeFileSync(keyfile, '[org/gnome/gitlab/somas/Apostrophe]\npreview-active=true\n');
    Object.assign(env, { GSETTINGS_BACKEND: 'keyfile' });
    return { home, env, command: 'apostrophe', args: [notePath] };
  },
};

const STILL_MS = 2000;
const LIMIT_MS = 60_000;
// A window of text has far more ink than this; an empty window or a spinner far less.
const TEXT_INK = 6000;

async function launchOnce(name, measureMemory) {
  const { home, env, command, args } = programs[name]();
  const samples = [];
  const ink = spawn(inkProbe, [path.join(scratch, `${name}.ppm`)], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = readline.createInterface({ input: ink.stdout });
  let lastChange = Infinity;
  let settled;
  const done = new Promise((resolve) => (settled = resolve));
  let baseline = null;
  lines.on('line', (line) => {
    const [at, changed, edges] = line.split(' ').map(Number);
    // The empty screen's ink (often 0 under Xvfb, which `!baseline` would skip: the baseline would
    // become the program's own first frame).
    if (baseline === null) baseline = edges;
    const previous = samples.at(-1);
    samples.push({ at, changed, edges });
    if (!previous || Math.abs(edges - previous.edges) > Math.max(200, previous.edges * 0.02)) lastChange = at;
  });
  // The first sample is the empty screen.
  await new Promise((resolve) => lines.once('line', resolve));
  const started = Date.now();
  const child = spawn(command, args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
  const probes = {};
  let stderr = '';
  child.stderr.on('data', (chunk) => {
    stderr += chunk;
    // Every "ORVEX_<MOMENT> <epoch ms>" line, and the page's own moments as JSON (the first of each).
    for (const match of stderr.matchAll(/^(ORVEX_[A-Z_]+) (\d+)/gm)) probes[match[1]] ??= Number(match[2]) - started;
    const moments = /^ORVEX_PAGE_MOMENTS (\{.*\})$/m.exec(stderr);
    if (moments && !probes.page) {
      probes.page = {};
      for (const [name, at] of Object.entries(JSON.parse(moments[1]))) probes.page[name] = at - started;
    }
  });
  let exited = false;
  child.on('exit', () => (exited = true));
  // Orvex may show the note (drawn by its host) before its page has it: it has started once its
  // page shows the note too, so that the memory is that of the started program and a blank frame
  // at the hand-over would be seen.
  // Its editor loads after the note is painted: memory is read once the editor is in, too.
  const pageProbes = name.startsWith('orvex') ? ['ORVEX_NOTE_VISIBLE', 'ORVEX_EDITOR_READY'] : [];
  const poll = setInterval(() => {
    const now = Date.now();
    const text = baseline !== null && samples.at(-1).edges - baseline > TEXT_INK;
    const pageDone = pageProbes.every((probe) => probes[probe] !== undefined && now - (started + probes[probe]) > STILL_MS);
    if (exited || now - started > LIMIT_MS || (text && pageDone && now - lastChange > STILL_MS)) settled();
  }, 50);
  await done;
  clearInterval(poll);
  const endedEarly = exited;
  let memory = null;
  if (measureMemory && !exited) memory = processTree(child.pid).map((pid) => ({ pid, name: processName(pid), pss: pssKiB(pid) }));
  // The same memory counted as if the program ran alone (pages it shares with other programs on a
  // busy machine count whole): the kernel's PSS falls while other web views run beside it.
  const alone = measureMemory && !exited ? programMemory(processTree(child.pid)) : null;
  // BREAKDOWN=1 prints each process's memory by mapping (libraries, heap, anonymous, fonts).
  if (measureMemory && !exited && process.env.BREAKDOWN) console.log(`${name} memory by mapping:\n${formatBreakdowns(processTree(child.pid)).join('\n')}`);
  ink.stdin.end();
  await new Promise((resolve) => ink.on('exit', resolve));
  for (const pid of processTree(child.pid).reverse()) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // already gone
    }
  }
  await new Promise((r) => setTimeout(r, 300));
  fs.rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  if (endedEarly) throw new Error(`${name} ended before it settled (exit ${child.exitCode}, signal ${child.signalCode}, ${samples.length} samples):\n${stderr.slice(-2000)}`);

  // BENCH_SAMPLES=1 keeps every sample (ms from launch, changed pixels, ink) beside the pictures.
  if (process.env.BENCH_SAMPLES) fs.writeFileSync(path.join(scratch, `${name}.samples`), samples.map((x) => `${x.at - started} ${x.changed} ${x.edges}`).join('\n'));
  const screen = 1280 * 800;
  const finalEdges = samples.at(-1).edges - baseline;
  const firstPaint = samples.find((s) => s.changed > screen * 0.01);
  const visible = finalEdges > TEXT_INK ? samples.find((s) => s.edges - baseline >= finalEdges * 0.6) : undefined;
  // How long the text was gone again after it first showed (a blank frame at a hand-over).
  let goneMs = 0;
  if (visible) {
    const after = samples.slice(samples.indexOf(visible));
    for (let i = 1; i < after.length; i++) {
      if (after[i - 1].edges - baseline < finalEdges * 0.6) goneMs += after[i].at - after[i - 1].at;
    }
  }
  return {
    firstPaintMs: firstPaint ? firstPaint.at - started : NaN,
    visibleMs: visible ? visible.at - started : NaN,
    goneMs,
    probes,
    memory,
    aloneKiB: alone?.exact ? alone.alone : NaN,
  };
}

const median = (values) => {
  const sorted = values.filter((v) => Number.isFinite(v)).sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor(sorted.length / 2)] : NaN;
};
const summary = (values) => {
  const sorted = values.filter((v) => Number.isFinite(v)).sort((a, b) => a - b);
  return `median ${median(sorted)}, min ${sorted[0]}, max ${sorted.at(-1)}`;
};

const results = Object.fromEntries(only.map((name) => [name, []]));
// Memory is measured in every round (MEMORY_ROUNDS=last measures the last round only).
for (let i = 0; i < runs; i++) {
  for (const name of only) results[name].push(await launchOnce(name, process.env.MEMORY_ROUNDS === 'last' ? i === runs - 1 : true));
}

let load = '';
try {
  load = fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
} catch {
  // not Linux
}
console.log(`note: ${notePath} (${(noteText.length / 1024).toFixed(1)} KB), ${runs} interleaved rounds, load average ${load}`);
for (const name of only) {
  const rows = results[name];
  console.log(`${name}:`);
  console.log(`  first paint (ms from launch, pixels):        ${summary(rows.map((r) => r.firstPaintMs))}`);
  console.log(`  note text visible (ms from launch, pixels):  ${summary(rows.map((r) => r.visibleMs))}`);
  console.log(`  text gone again after it showed (ms):       ${summary(rows.map((r) => r.goneMs))}`);
  if (name.startsWith('orvex')) {
    console.log(`  page probe: first paint ${summary(rows.map((r) => r.probes.ORVEX_FIRST_PAINT))}`);
    console.log(`  page probe: note text visible ("${marker}") ${summary(rows.map((r) => r.probes.ORVEX_NOTE_VISIBLE))}`);
    console.log(`  page probe: editor ready for typing ${summary(rows.map((r) => r.probes.ORVEX_EDITOR_READY))}`);
    // The launch's timeline, medians of ms from launch, in the order the moments happen.
    const moments = new Map();
    for (const { probes } of rows) {
      for (const [key, at] of Object.entries({ ...probes, ...(probes.page ?? {}) })) {
        if (key === 'page' || !Number.isFinite(at)) continue;
        const label = key.replace(/^ORVEX_/, 'host: ').toLowerCase().replace(/_/g, ' ');
        moments.set(label, [...(moments.get(label) ?? []), at]);
      }
    }
    console.log('  timeline (median ms from launch):');
    for (const [label, values] of [...moments].sort((a, b) => median(a[1]) - median(b[1]))) {
      console.log(`    ${String(median(values)).padStart(6)}  ${label}`);
    }
  }
  const memory = rows.at(-1).memory ?? [];
  const total = memory.reduce((sum, { pss }) => sum + pss, 0);
  const totals = rows.filter((r) => r.memory).map((r) => r.memory.reduce((sum, { pss }) => sum + pss, 0) / 1024);
  const alone = rows.map((r) => r.aloneKiB / 1024).filter(Number.isFinite);
  const list = (values) => values.map((v) => v.toFixed(1)).join(', ');
  console.log(`  memory with one window (PSS, MiB), each round: ${list(totals)}${alone.length ? `; counted as if run alone: ${list(alone)}` : ''}`);
  console.log(`  memory with one window (PSS), last round: ${(total / 1024).toFixed(1)} MiB total`);
  for (const { pid, name: process, pss } of memory) console.log(`    pid ${String(pid).padEnd(8)} ${process.padEnd(22)} ${(pss / 1024).toFixed(1)} MiB`);
}
if (results.orvex && results.ghostwriter) {
  const ours = median(results.orvex.map((r) => r.visibleMs));
  const theirs = median(results.ghostwriter.map((r) => r.visibleMs));
  console.log(`note text visible, Orvex against ghostwriter: ${(ours / theirs).toFixed(2)}x (target under 0.8x)`);
}
if (results.orvex) {
  const totals = results.orvex.filter((r) => r.memory).map((r) => r.memory.reduce((sum, { pss }) => sum + pss, 0) / 1024);
  const alone = median(results.orvex.map((r) => r.aloneKiB / 1024));
  const aloneText = Number.isFinite(alone) ? `; ${alone.toFixed(1)} MiB counted as if run alone` : '';
  console.log(`Orvex memory with one window: median ${median(totals).toFixed(1)} MiB PSS${aloneText} (target under 250 MiB)`);
}
console.log(`last frames of each program: ${scratch}/*.ppm`);
