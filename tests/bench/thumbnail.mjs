// Thumbnail benchmark: the thumbnailer run as a file manager runs it (a fresh process per file,
// with the command line of its .thumbnailer entry) on a 20 KB note, RUNS times in a row. Prints
// the wall time of each run's process and the peak memory of the process with its web processes
// (PSS summed over the tree, sampled every 20 ms), as median and max. Run inside a display, e.g.
// through scripts/bench-thumbnail.sh.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { processTree } from '../e2e/lib/orvex.mjs';
import { formatBreakdowns, programMemory } from './memoryBreakdown.mjs';

const binary = process.env.ORVEX_THUMBNAILER;
const runs = Number(process.env.RUNS ?? 20);

function pssKiB(pid) {
  try {
    return Number(/^Pss:\s+(\d+) kB/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))[1]);
  } catch {
    return 0;
  }
}

// About 20 KB of an ordinary note: headings, paragraphs, lists, a table, code, math, a diagram.
function sampleNote() {
  const sections = [];
  for (let i = 1; sections.join('').length < 20 * 1024; i++) {
    sections.push(
      `## Section ${i}\n\nSome *text* with **bold** words, \`code\`, a [[Linked note ${i}]] and a [link](https://example.com).\n` +
        `It goes on for a while so that the paragraph wraps over a few lines of the thumbnail.\n\n` +
        `- [ ] task ${i}\n- [x] done ${i}\n  - nested item\n\n| key | value |\n|---|---|\n| a | ${i} |\n| b | ${i * 2} |\n\n` +
        '```js\nfunction add(a, b) {\n  return a + b;\n}\n```\n\n' +
        (i % 4 === 1 ? '$$\\int_0^1 x^2\\,dx = \\frac{1}{3}$$\n\n```mermaid\ngraph LR\n  A --> B --> C\n```\n\n' : ''),
    );
  }
  return `---\ntitle: Benchmark note\ntags: [bench]\n---\n# Benchmark note\n\n${sections.join('')}`;
}

async function thumbnailOnce(uri, output) {
  const started = process.hrtime.bigint();
  const child = spawn(binary, ['-s', '256', uri, output], { stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (chunk) => (stderr += chunk));
  let peak = 0;
  let atPeak = [];
  const sampler = setInterval(() => {
    const tree = processTree(child.pid);
    // ALONE=1 samples what PSS would be with the thumbnailer run alone (see memoryBreakdown.mjs),
    // more slowly: on a machine running other web views the kernel's PSS reads low.
    const total = process.env.ALONE ? programMemory(tree).alone : tree.reduce((sum, pid) => sum + pssKiB(pid), 0);
    // BREAKDOWN=1 keeps each process's memory by mapping at the highest peak so far.
    if (process.env.BREAKDOWN && total > peak) atPeak = formatBreakdowns(tree);
    peak = Math.max(peak, total);
  }, 20);
  const status = await new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  clearInterval(sampler);
  const ms = Number(process.hrtime.bigint() - started) / 1e6;
  if (status !== 0) console.error(`run failed (exit ${status}): ${stderr.trim()}`);
  return { ms, peakMiB: peak / 1024, ok: status === 0, atPeak };
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'orvex-thumb-bench-'));
const note = path.join(dir, 'Benchmark note.md');
fs.writeFileSync(note, sampleNote());
const uri = pathToFileURL(note).href;
const results = [];
for (let i = 0; i < runs; i++) results.push(await thumbnailOnce(uri, path.join(dir, `thumb-${i}.png`)));
fs.rmSync(dir, { recursive: true, force: true });

const times = results.map((r) => r.ms);
const peaks = results.map((r) => r.peakMiB);
console.log(`thumbnail of a ${(sampleNote().length / 1024).toFixed(1)} KB note, ${runs} fresh processes`);
console.log(`  wall time: median ${median(times).toFixed(0)} ms, max ${Math.max(...times).toFixed(0)} ms`);
console.log(`  peak memory (${process.env.ALONE ? 'PSS run alone' : 'PSS'} of the process and its web processes, target under 200 MB = 190.7 MiB): median ${median(peaks).toFixed(0)} MiB, max ${Math.max(...peaks).toFixed(0)} MiB`);
console.log(`  failed runs: ${results.filter((r) => !r.ok).length}`);
if (process.env.BREAKDOWN) console.log(`memory by mapping at the peak of the last run:\n${results.at(-1).atPeak.join('\n')}`);
console.log(`  load average at the end: ${os.loadavg().map((l) => l.toFixed(1)).join(' ')} on ${os.cpus().length} cores`);
