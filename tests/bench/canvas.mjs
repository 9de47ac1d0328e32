// Canvas benchmark inside the real program (WebKitGTK, driven through WebKitWebDriver):
//  - time from opening a 2,000-card canvas in the running program (the host's "orvex://open-file"
//    event) to the first frame that shows its cards, and to the frame after it is fitted into view;
//  - frame times (median and p95) while a card is dragged across that board;
//  - bytes written when a canvas is saved unedited and after one recolour.
// Run inside a display through scripts/bench-canvas.sh.
import fs from 'node:fs';
import path from 'node:path';
import { launch, makeHome, useMainWindow } from '../e2e/lib/orvex.mjs';

const CARDS = Number(process.env.CARDS ?? 2000);
const DRAG_STEPS = Number(process.env.DRAG_STEPS ?? 90);

const home = makeHome();
const notes = path.join(home, 'notes');
fs.mkdirSync(notes, { recursive: true });
const small = path.join(notes, 'start.md');
fs.writeFileSync(small, '# Start\n');

function bigCanvas(count) {
  const columns = Math.ceil(Math.sqrt(count * 1.6));
  const nodes = [];
  for (let i = 0; i < count; i += 1) {
    nodes.push({
      id: `card-${i}`,
      type: 'text',
      text: `## Card ${i}\n\nSome **bold** text, a [link](https://example.org/${i}) and a list:\n\n- one\n- two`,
      x: (i % columns) * 320,
      y: Math.floor(i / columns) * 220,
      width: 280,
      height: 180,
    });
  }
  const edges = [];
  for (let i = 1; i < count; i += 4) edges.push({ id: `edge-${i}`, fromNode: `card-${i - 1}`, fromSide: 'right', toNode: `card-${i}`, toSide: 'left' });
  return `${JSON.stringify({ nodes, edges }, null, 2)}\n`;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
};
const ms = (value) => `${value.toFixed(1)} ms`;

async function pointer(session, steps) {
  await session.call('POST', '/actions', { actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: steps }] });
  await session.call('DELETE', '/actions');
}

const app = await launch({ args: [small], home });
try {
  const { session } = app;
  await useMainWindow(session, { timeoutMs: 20000 });
  const file = path.join(notes, 'big.canvas');
  const text = bigCanvas(CARDS);
  fs.writeFileSync(file, text);

  // Open: from the event to the first frame drawing cards, and to the frame after the fit.
  await session.execute(
    `const file = arguments[0];
     window.__benchOpen = { sentAt: performance.now(), firstAt: null, fittedAt: null, drawn: 0 };
     const check = () => {
       const state = window.__benchOpen;
       const nodes = document.querySelectorAll('.json-canvas-editor-shell .react-flow__node');
       if (state.firstAt === null && nodes.length > 0) state.firstAt = performance.now();
       const viewport = document.querySelector('.json-canvas-editor-shell .react-flow__viewport');
       const zoom = viewport ? Number(/scale\\(([^)]+)\\)/.exec(viewport.style.transform)?.[1] ?? 1) : 1;
       if (state.firstAt !== null && zoom < 1) { state.fittedAt = performance.now(); state.drawn = nodes.length; return; }
       requestAnimationFrame(check);
     };
     requestAnimationFrame(check);
     window.__ORVEX_IPC__.deliver('orvex://open-file', JSON.stringify({ path: file }));
     return true;`,
    [file],
  );
  const open = await session.waitFor(async () => {
    const state = await session.execute('return window.__benchOpen');
    return state.fittedAt !== null && state;
  }, { timeoutMs: 120000, intervalMs: 50, message: 'the board' });
  // The first frame that shows them has painted once the next animation frame runs.
  console.log(
    `open a ${CARDS}-card canvas (${(text.length / 1e6).toFixed(2)} MB) to its first drawn frame: ${ms(open.firstAt - open.sentAt)}; fitted into view with ${open.drawn} cards drawn: ${ms(open.fittedAt - open.sentAt)}`,
  );

  // An unedited board writes nothing.
  await new Promise((resolve) => setTimeout(resolve, 1500));
  console.log(`saving the unedited canvas: ${fs.readFileSync(file, 'utf8') === text ? 'file untouched' : 'FILE REWRITTEN'}`);

  // Drag a card in the middle of the view across the board at zoom 1 (Reset zoom), recording
  // frame times; the card is held by its frame's padding.
  await (await session.find('button[aria-label="Reset zoom"]')).click();
  await new Promise((resolve) => setTimeout(resolve, 800));
  const grip = await session.execute(
    `const shell = document.querySelector('.json-canvas-editor-shell').getBoundingClientRect();
     const cx = shell.x + shell.width / 2, cy = shell.y + shell.height / 2;
     const nodes = [...document.querySelectorAll('.react-flow__node')].map((n) => [n, n.getBoundingClientRect()]);
     nodes.sort((a, b) => Math.hypot(a[1].x - cx, a[1].y - cy) - Math.hypot(b[1].x - cx, b[1].y - cy));
     const [node, r] = nodes[0];
     return { id: node.dataset.id, x: r.x + 5, y: r.y + 5 };`,
  );
  await session.execute(
    `window.__benchFrames = []; window.__benchRun = true;
     let last = performance.now();
     const tick = (now) => { window.__benchFrames.push(now - last); last = now; if (window.__benchRun) requestAnimationFrame(tick); };
     requestAnimationFrame(tick);
     return true;`,
  );
  const steps = [{ type: 'pointerMove', origin: 'viewport', x: Math.round(grip.x), y: Math.round(grip.y), duration: 0 }, { type: 'pointerDown', button: 0 }];
  for (let i = 1; i <= DRAG_STEPS; i += 1) {
    steps.push({ type: 'pointerMove', origin: 'viewport', x: Math.round(grip.x + i * 3), y: Math.round(grip.y + (i % 20)), duration: 16 });
  }
  steps.push({ type: 'pointerUp', button: 0 });
  await pointer(session, steps);
  const frames = (await session.execute('window.__benchRun = false; return window.__benchFrames;')).slice(2);
  console.log(`dragging a card on it (${frames.length} frames): median ${ms(median(frames))}, p95 ${ms(percentile(frames, 95))}`);

  // One recolour changes only that card's bytes.
  await new Promise((resolve) => setTimeout(resolve, 1500));
  const beforeRecolour = fs.readFileSync(file, 'utf8');
  const placeOf = (source) => {
    const card = JSON.parse(source).nodes.find((node) => node.id === grip.id);
    return `${card.x}, ${card.y}`;
  };
  console.log(`the dragged card ${grip.id} moved from ${placeOf(text)} to ${placeOf(beforeRecolour)}`);
  await session.execute(
    `const node = document.querySelector('.react-flow__node[data-id="' + arguments[0] + '"] .json-canvas-node');
     node.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, clientX: 10, clientY: 10 }));
     return true;`,
    [grip.id],
  );
  await session.waitFor(() => session.execute('return [...document.querySelectorAll("[role=menuitem]")].some((e) => e.textContent.trim() === "Set color")'), { message: 'the card menu' });
  await session.execute('[...document.querySelectorAll("[role=menuitem]")].find((e) => e.textContent.trim() === "Set color").click(); return true;');
  await session.waitFor(() => session.execute('return [...document.querySelectorAll("[role=menuitem]")].some((e) => e.textContent.trim() === "Color 4")'), { message: 'the colours' });
  await session.execute('[...document.querySelectorAll("[role=menuitem]")].find((e) => e.textContent.trim() === "Color 4").click(); return true;');
  const afterRecolour = await session.waitFor(() => {
    const now = fs.readFileSync(file, 'utf8');
    return now !== beforeRecolour && now;
  }, { timeoutMs: 10000, message: 'the recoloured file' });
  const a = beforeRecolour.split('\n');
  const b = afterRecolour.split('\n');
  let first = 0;
  while (first < a.length && a[first] === b[first]) first += 1;
  let tail = 0;
  while (tail < a.length - first && a[a.length - 1 - tail] === b[b.length - 1 - tail]) tail += 1;
  console.log(`saving after one recolour: ${b.length - first - tail} lines changed (${a.length - first - tail} before), all inside card ${grip.id}: ${b.slice(first, b.length - tail).join(' ').trim()}`);
} finally {
  await app.close();
  fs.rmSync(home, { recursive: true, force: true });
}
