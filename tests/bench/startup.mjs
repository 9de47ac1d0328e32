// Start-up benchmark: time from launch to the main window's first paint and to the
// note's own text painted in it (medians of several runs), and the memory of the
// program with one window (PSS per process and summed over the program and its web
// processes). Run inside a display, e.g. through scripts/bench-startup.sh.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { processTree } from '../e2e/lib/orvex.mjs';

const binary = process.env.ORVEX_BINARY;
const runs = Number(process.env.RUNS ?? 7);
const note = path.resolve(process.argv[2] ?? 'samples/notes/Welcome.md');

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
const marker = visibleMarker(fs.readFileSync(note, 'utf8'));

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

async function launchOnce(measureMemory) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'orvex-bench-'));
  const env = {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: path.join(home, '.config'),
    XDG_DATA_HOME: path.join(home, '.local/share'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
    GSETTINGS_BACKEND: 'memory',
    ORVEX_BENCH_FIRST_PAINT: '1',
    ORVEX_BENCH_NOTE_TEXT: marker,
  };
  const started = Date.now();
  const child = spawn(binary, [note], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  const { paintedAt, visibleAt } = await new Promise((resolve, reject) => {
    let buffer = '';
    const timer = setTimeout(() => reject(new Error('no first paint and note text within 30 s')), 30000);
    child.stderr.on('data', (chunk) => {
      buffer += chunk;
      const painted = /ORVEX_FIRST_PAINT (\d+)/.exec(buffer);
      const visible = marker ? /ORVEX_NOTE_VISIBLE (\d+)/.exec(buffer) : painted;
      if (painted && visible) {
        clearTimeout(timer);
        resolve({ paintedAt: Number(painted[1]), visibleAt: Number(visible[1]) });
      }
    });
    child.on('exit', () => reject(new Error('the program ended before painting')));
  });
  let memory = null;
  if (measureMemory) {
    await new Promise((r) => setTimeout(r, 3000));
    const pids = processTree(child.pid);
    memory = pids.map((pid) => ({ pid, name: processName(pid), pss: pssKiB(pid) }));
  }
  // The web processes outlive a killed host for a moment; end the whole tree.
  const tree = processTree(child.pid);
  for (const pid of tree.reverse()) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // already gone
    }
  }
  await new Promise((r) => setTimeout(r, 200));
  fs.rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  return { firstPaintMs: paintedAt - started, visibleMs: visibleAt - started, memory };
}

const times = [];
const visible = [];
let memory = null;
for (let i = 0; i < runs; i++) {
  const result = await launchOnce(i === runs - 1);
  times.push(result.firstPaintMs);
  visible.push(result.visibleMs);
  if (result.memory) memory = result.memory;
}
const summary = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return `median ${sorted[Math.floor(sorted.length / 2)]}, min ${sorted[0]}, max ${sorted.at(-1)}`;
};
console.log(`first paint (ms from launch, ${runs} runs): ${summary(times)}`);
console.log(`note text visible (ms from launch, "${marker}"): ${summary(visible)}`);
const byName = new Map();
for (const { name, pss } of memory) byName.set(name, (byName.get(name) ?? 0) + pss);
const total = [...byName.values()].reduce((a, b) => a + b, 0);
console.log(`memory with one window (PSS): ${(total / 1024).toFixed(1)} MiB total`);
for (const [name, pss] of byName) console.log(`  ${name.padEnd(22)} ${(pss / 1024).toFixed(1)} MiB`);
for (const { pid, name, pss } of memory) console.log(`  pid ${String(pid).padEnd(8)} ${name.padEnd(22)} ${(pss / 1024).toFixed(1)} MiB`);
