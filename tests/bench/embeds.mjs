// Typing beside the embed of a very large note, inside the real program: a small note holds
// "![[big]]" where big.md is about 21 MB. Keys come in bursts with pauses between them (each pause
// lets the workspace rebuild the embed previews), and the page records each keystroke's time from
// its keydown to the paint that shows it and the longest gap between two animation frames while
// typing. Run inside a display through scripts/bench-embeds.sh; RUNS (default 2) runs in one
// program, BIG_MB (default 21) sets the embedded note's size.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { launch, makeHome } from '../e2e/lib/orvex.mjs';
import { VIEW } from '../e2e/lib/page.mjs';
import { useMainWindow } from '../e2e/lib/orvex.mjs';

const RUNS = Number(process.env.RUNS ?? 2);
const BIG_MB = Number(process.env.BIG_MB ?? 21);
const BURSTS = 8;
const BURST_KEYS = 5;
const KEY_GAP_MS = 60;
const PAUSE_MS = 3000;

const home = makeHome();
const notes = path.join(home, 'notes');
fs.mkdirSync(notes, { recursive: true });
const line = 'A line of the embedded note with enough words to make it a realistic paragraph of prose.\n';
const big = `# Big\n\nThe start of the big note.\n\n${line.repeat(Math.ceil((BIG_MB * 1e6) / line.length))}`;
fs.writeFileSync(path.join(notes, 'big.md'), big);
const smallText = '# Small\n\n![[big]]\n\nTyping goes here';
const small = path.join(notes, 'small.md');
fs.writeFileSync(small, smallText);

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
};
const ms = (value) => `${value.toFixed(1)} ms`;
const sleep = (delay) => new Promise((resolve) => setTimeout(resolve, delay));

function focusNoteWindow() {
  for (const id of execFileSync('xdotool', ['search', '--name', '\\.md$'], { encoding: 'utf8' }).trim().split('\n').filter(Boolean)) {
    execFileSync('xdotool', ['windowfocus', id]);
  }
}

async function typeInBursts(session) {
  focusNoteWindow();
  await session.waitFor(() => session.execute('return document.hasFocus()'), { message: 'window focus' });
  await session.execute(
    `${VIEW}
     view.focus();
     view.dispatch({ selection: { anchor: view.state.doc.length } });
     window.__bench = { latencies: [], longestFrame: 0, frames: 0, typing: true };
     const channel = new MessageChannel();
     let pending = [];
     channel.port1.onmessage = () => { const now = performance.now(); for (const start of pending) window.__bench.latencies.push(now - start); pending = []; };
     // A later run replaces the earlier run's listener.
     if (window.__benchKeydown) view.contentDOM.removeEventListener('keydown', window.__benchKeydown, true);
     window.__benchKeydown = (event) => {
       const start = event.timeStamp || performance.now();
       requestAnimationFrame(() => { pending.push(start); channel.port2.postMessage(0); });
     };
     view.contentDOM.addEventListener('keydown', window.__benchKeydown, true);
     let last = performance.now();
     const frame = (now) => {
       window.__bench.longestFrame = Math.max(window.__bench.longestFrame, now - last);
       window.__bench.frames += 1;
       last = now;
       if (window.__bench.typing) requestAnimationFrame(frame);
     };
     requestAnimationFrame(frame);
     return true;`,
  );
  for (let burst = 0; burst < BURSTS; burst += 1) {
    for (let key = 0; key < BURST_KEYS; key += 1) {
      await session.keys(String.fromCharCode(97 + ((burst * BURST_KEYS + key) % 26)));
      await sleep(KEY_GAP_MS);
    }
    await sleep(PAUSE_MS);
  }
  return session.execute('window.__bench.typing = false; return window.__bench;');
}

const program = await launch({ args: [small], home });
try {
  const { session } = program;
  await useMainWindow(session, { timeoutMs: 30000 });
  await session.waitFor(() => session.execute('return !!document.querySelector(".editor-cm-layer--ready .cm-editor")'), {
    timeoutMs: 60000,
    message: 'the editor',
  });
  const shown = Date.now();
  await session.waitFor(
    () => session.execute('return document.querySelector(".cm-embed-widget-content")?.textContent ?? null'),
    { timeoutMs: 120000, intervalMs: 100, message: 'the embed preview' },
  );
  const excerpt = await session.execute('return document.querySelector(".cm-embed-widget-content").textContent');
  console.log(`embed preview of a ${(big.length / 1e6).toFixed(1)} MB note shown ${Date.now() - shown} ms after the editor (${excerpt.length} characters: ${JSON.stringify(excerpt.slice(0, 40))}…)`);
  for (let run = 1; run <= RUNS; run += 1) {
    const result = await typeInBursts(session);
    const { latencies } = result;
    console.log(
      `run ${run}: ${latencies.length} keystrokes in ${BURSTS} bursts of ${BURST_KEYS} with ${PAUSE_MS} ms pauses: key to paint median ${ms(median(latencies))}, p95 ${ms(percentile(latencies, 95))}, max ${ms(Math.max(...latencies))}; longest frame gap ${ms(result.longestFrame)} (${result.frames} frames)`,
    );
  }
} finally {
  await program.close();
  fs.rmSync(home, { recursive: true, force: true });
}
