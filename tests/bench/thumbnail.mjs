// Thumbnail benchmark: the thumbnailer run as a file manager runs it (a fresh process per file,
// with the command line of its .thumbnailer entry) on a 20 KB note, RUNS times in a row, then on
// the same note with a local picture near its top. Prints the wall time of each run's process and
// the peak memory of the process with its web processes (PSS summed over the tree, sampled every
// 20 ms), as median and max, beside the targets. Run inside a display, e.g. through
// scripts/bench-thumbnail.sh.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import zlib from 'node:zlib';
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

// A 640 by 360 RGB PNG of a colour gradient (about 2 KB), as a screenshot or chart in a note.
function picturePng(width = 640, height = 360) {
  const rows = [];
  for (let y = 0; y < height; y++) {
    const row = Buffer.alloc(1 + width * 3);
    for (let x = 0; x < width; x++) row.set([(x * 255) / width, (y * 255) / height, 160], 1 + x * 3);
    rows.push(row);
  }
  const chunk = (type, data) => {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(zlib.crc32(body));
    return Buffer.concat([length, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(Buffer.concat(rows))),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

const loadAverage = () => `${os.loadavg().map((l) => l.toFixed(1)).join(' ')} on ${os.cpus().length} cores`;

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'orvex-thumb-bench-'));
fs.mkdirSync(path.join(dir, 'pictures'));
fs.writeFileSync(path.join(dir, 'pictures', 'chart.png'), picturePng());
const plain = sampleNote();
const cases = [
  { name: 'note', file: 'Benchmark note.md', text: plain },
  { name: 'note with a local picture', file: 'Picture note.md', text: plain.replace('# Benchmark note\n\n', '# Benchmark note\n\n![chart](pictures/chart.png)\n\n') },
];
console.log(`load average at the start: ${loadAverage()}`);
for (const { name, file, text } of cases) {
  const note = path.join(dir, file);
  fs.writeFileSync(note, text);
  const uri = pathToFileURL(note).href;
  const results = [];
  for (let i = 0; i < runs; i++) results.push(await thumbnailOnce(uri, path.join(dir, `thumb-${i}.png`)));
  const times = results.map((r) => r.ms);
  const peaks = results.map((r) => r.peakMiB);
  console.log(`thumbnail of a ${(text.length / 1024).toFixed(1)} KB ${name}, ${runs} fresh processes`);
  console.log(`  wall time: median ${median(times).toFixed(0)} ms, max ${Math.max(...times).toFixed(0)} ms (target: under 1500 ms)`);
  console.log(`  peak memory (${process.env.ALONE ? 'PSS run alone' : 'PSS'} of the process and its web processes, target under 200 MB = 190.7 MiB): median ${median(peaks).toFixed(0)} MiB, max ${Math.max(...peaks).toFixed(0)} MiB`);
  if (process.env.BREAKDOWN) console.log(`memory by mapping at the peak of the last run:\n${results.at(-1).atPeak.join('\n')}`);
  console.log(`  failed runs: ${results.filter((r) => !r.ok).length}`);
  console.log(`  load average after these runs: ${loadAverage()}`);
}
fs.rmSync(dir, { recursive: true, force: true });
