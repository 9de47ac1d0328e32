// Start-up benchmark: time from launch to the main window's first paint (median
// of several runs) and the memory of the program with one window (PSS summed
// over the program and its web processes). Run inside a display, e.g. through
// scripts/bench-startup.sh.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { processTree } from '../e2e/lib/orvex.mjs';

const binary = process.env.ORVEX_BINARY;
const runs = Number(process.env.RUNS ?? 7);
const note = path.resolve(process.argv[2] ?? 'samples/notes/Welcome.md');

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
  };
  const started = Date.now();
  const child = spawn(binary, [note], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  const paintedAt = await new Promise((resolve, reject) => {
    let buffer = '';
    const timer = setTimeout(() => reject(new Error('no first paint within 20 s')), 20000);
    child.stderr.on('data', (chunk) => {
      buffer += chunk;
      const match = /ORVEX_FIRST_PAINT (\d+)/.exec(buffer);
      if (match) {
        clearTimeout(timer);
        resolve(Number(match[1]));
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
  return { firstPaintMs: paintedAt - started, memory };
}

const times = [];
let memory = null;
for (let i = 0; i < runs; i++) {
  const result = await launchOnce(i === runs - 1);
  times.push(result.firstPaintMs);
  if (result.memory) memory = result.memory;
}
times.sort((a, b) => a - b);
const median = times[Math.floor(times.length / 2)];
console.log(`first paint (ms from launch, ${runs} runs): median ${median}, min ${times[0]}, max ${times.at(-1)}`);
const byName = new Map();
for (const { name, pss } of memory) byName.set(name, (byName.get(name) ?? 0) + pss);
const total = [...byName.values()].reduce((a, b) => a + b, 0);
console.log(`memory with one window (PSS): ${(total / 1024).toFixed(1)} MiB total`);
for (const [name, pss] of byName) console.log(`  ${name.padEnd(22)} ${(pss / 1024).toFixed(1)} MiB`);
