// Pasting a large image into a note, inside the real program. The page builds an image file of
// SIZE_MB megabytes (default 30; random bytes behind a PNG signature, as incompressible as a real
// photo) and pastes it into the open note. Printed per paste: the time from the paste to the link in
// the editor, the longest gap between two animation frames meanwhile (the page's own thread), and
// the longest round trip of a small host call made every 50 ms meanwhile from the same page (it
// waits behind the paste's own call), and the same from a second window (the host's main loop:
// while it is held, no window draws). Run inside a display through scripts/bench-paste.sh; RUNS
// (default 3) pastes in one program.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { launch, makeHome, useMainWindow } from '../e2e/lib/orvex.mjs';
import { VIEW } from '../e2e/lib/page.mjs';

const RUNS = Number(process.env.RUNS ?? 3);
const SIZE_MB = Number(process.env.SIZE_MB ?? 30);
const PROBE_MS = 50;

const home = makeHome();
const notes = path.join(home, 'notes');
fs.mkdirSync(notes, { recursive: true });
const original = '# Paste\n\nAn image goes below.\n\n';
const note = path.join(notes, 'note.md');
fs.writeFileSync(note, original);

const ms = (value) => `${value.toFixed(0)} ms`;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const sleep = (delay) => new Promise((resolve) => setTimeout(resolve, delay));

// Starts one paste and the two watchers; the page keeps the figures in window.__paste.
const PASTE = `${VIEW}
  const size = arguments[0], probeMs = arguments[1];
  const bytes = new Uint8Array(size);
  for (let at = 0; at < size; at += 65536) crypto.getRandomValues(bytes.subarray(at, Math.min(size, at + 65536)));
  bytes.set([137, 80, 78, 71, 13, 10, 26, 10]);
  const file = new File([bytes], 'big photo.png', { type: 'image/png' });
  view.focus();
  view.dispatch({ selection: { anchor: view.state.doc.length } });
  const before = view.state.doc.length;
  const result = { done: false, startedAt: Date.now(), endedAt: 0, elapsed: 0, longestFrame: 0, frames: 0, longestProbe: 0, probes: 0, text: '' };
  window.__paste = result;
  let last = performance.now();
  const frame = (now) => {
    result.longestFrame = Math.max(result.longestFrame, now - last);
    result.frames += 1;
    last = now;
    if (!result.done) requestAnimationFrame(frame);
  };
  const probe = () => {
    if (result.done) return;
    const sent = performance.now();
    window.__ORVEX_IPC__.invoke('plugin:path|resolve_directory', { directory: 'home' }).then(() => {
      result.longestProbe = Math.max(result.longestProbe, performance.now() - sent);
      result.probes += 1;
    });
    setTimeout(probe, probeMs);
  };
  const start = performance.now();
  const watch = () => {
    if (view.state.doc.length !== before) {
      result.elapsed = performance.now() - start;
      result.endedAt = Date.now();
      result.text = view.state.doc.sliceString(before);
      result.done = true;
      return;
    }
    setTimeout(watch, 5);
  };
  requestAnimationFrame((now) => { last = now; requestAnimationFrame(frame); });
  probe();
  const data = new DataTransfer();
  data.items.add(file);
  view.contentDOM.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  watch();
  return true;`;

// Calls the host every PROBE_MS from another window and keeps each call's start and round trip.
const OTHER_WINDOW_PROBE = `
  window.__probes = [];
  const probe = () => {
    const sentAt = Date.now(), sent = performance.now();
    window.__ORVEX_IPC__.invoke('plugin:path|resolve_directory', { directory: 'home' })
      .then(() => window.__probes.push([sentAt, performance.now() - sent]));
    setTimeout(probe, arguments[0]);
  };
  probe();
  return true;`;

const program = await launch({ args: [note], home });
try {
  const { session } = program;
  const mainWindow = await useMainWindow(session, { timeoutMs: 30000 });
  await session.waitFor(() => session.execute('return !!document.querySelector(".editor-cm-layer--ready .cm-editor")'), {
    timeoutMs: 60000,
    message: 'the editor',
  });
  await session.execute("window.__ORVEX_IPC__.invoke('create_editor_window', { path: null }); return true;");
  const otherWindow = await session.waitFor(async () => (await session.windowHandles()).find((handle) => handle !== mainWindow) ?? null, {
    timeoutMs: 30000,
    message: 'a second window',
  });
  await session.switchToWindow(otherWindow);
  await session.waitFor(() => session.execute('return !!window.__ORVEX_IPC__'), { message: 'the second window\'s page' });
  await session.execute(OTHER_WINDOW_PROBE, [PROBE_MS]);
  await session.switchToWindow(mainWindow);
  const size = Math.round(SIZE_MB * 1e6);
  const elapsed = [];
  for (let run = 1; run <= RUNS; run += 1) {
    await session.execute(PASTE, [size, PROBE_MS]);
    const result = await session.waitFor(() => session.execute('return window.__paste.done && window.__paste'), {
      timeoutMs: 300000,
      intervalMs: 200,
      message: 'the link of the pasted image',
    });
    await session.switchToWindow(otherWindow);
    const probes = await session.execute('return window.__probes.filter(([at]) => at >= arguments[0] && at <= arguments[1]).map(([, trip]) => trip)', [
      result.startedAt,
      result.endedAt,
    ]);
    await session.switchToWindow(mainWindow);
    const written = path.join(notes, 'assets', run === 1 ? 'big photo.png' : `big photo-${run - 1}.png`);
    assert.equal(fs.statSync(written).size, size, `${written} holds every byte`);
    elapsed.push(result.elapsed);
    console.log(
      `paste ${run}: ${SIZE_MB} MB image, paste to link ${ms(result.elapsed)}; longest frame gap ${ms(result.longestFrame)} (${result.frames} frames); longest host round trip from this page ${ms(result.longestProbe)} (${result.probes} calls), from another window ${ms(Math.max(0, ...probes))} (${probes.length} calls); inserted ${JSON.stringify(result.text.trim())}`,
    );
    await sleep(1000);
  }
  console.log(`median paste to link over ${RUNS} pastes: ${ms(median(elapsed))}`);
} finally {
  await program.close();
  fs.rmSync(home, { recursive: true, force: true });
}
