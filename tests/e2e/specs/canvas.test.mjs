// Canvas documents in the main window: a ".canvas" file opens as a board of cards; cards and
// connections made with the mouse and keys reach the file; what the program does not understand
// survives an edit; an invalid canvas is shown read-only and never written.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { launch, makeHome, useMainWindow } from '../lib/orvex.mjs';

const home = makeHome();
const notes = path.join(home, 'notes');
const boardPath = path.join(notes, 'board.canvas');
const invalidPath = path.join(notes, 'broken.canvas');
// Written as the program writes canvases (two-space indentation), with keys and values it does
// not use: an integer-like key, a number beyond 2^53, an exponent beyond the double range.
const BOARD = `${JSON.stringify(
  {
    nodes: [
      { id: 'a', type: 'text', text: 'Alpha', x: 0, y: 0, width: 240, height: 120, tag: 'x' },
      // HTML in a card that would cover the window if it could.
      { id: 'b', type: 'text', text: 'Beta <span style="position:fixed;inset:0;z-index:2147483647"></span>', x: 520, y: 0, width: 240, height: 120 },
    ],
    edges: [],
    'x-other-app': { z: 1, list: ['é'] },
  },
  null,
  2,
)}\n`
  .replace('"tag": "x"', '"7": "seven",\n      "weight": 12345678901234567890')
  .replace('"z": 1', '"z": 1e400');
const INVALID = '{ "nodes": [ { "id": "a", "type": "text" }, ] }\n';
let app;

const readBoard = () => fs.readFileSync(boardPath, 'utf8');
const cardCount = (session) => session.execute('return document.querySelectorAll(".react-flow__node").length');

async function rectOf(session, css) {
  return session.execute(
    `const element = document.querySelector(arguments[0]);
     if (!element) return null;
     const r = element.getBoundingClientRect();
     return { x: r.x, y: r.y, width: r.width, height: r.height };`,
    [css],
  );
}

async function pointer(session, steps) {
  await session.call('POST', '/actions', { actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: steps }] });
  await session.call('DELETE', '/actions');
}
const move = (x, y, duration = 0) => ({ type: 'pointerMove', origin: 'viewport', x: Math.round(x), y: Math.round(y), duration });
const press = { type: 'pointerDown', button: 0 };
const release = { type: 'pointerUp', button: 0 };

// A point on the empty plane: the left edge of the pane at half height (the board is fitted
// into the middle of the view).
async function emptyPoint(session) {
  const pane = await rectOf(session, '.json-canvas-editor-shell');
  const frame = await rectOf(session, '.workspace');
  const top = Math.max(pane.y, frame.y);
  const bottom = Math.min(pane.y + pane.height, frame.y + frame.height);
  return { x: pane.x + 24, y: (top + bottom) / 2 };
}

// A double-click at a point, repeated until `done` answers true: on a loaded machine the two
// clicks can arrive too far apart to count as one double-click.
async function doubleClickUntil(session, point, done, message) {
  for (let attempt = 0; ; attempt += 1) {
    await pointer(session, [move(point.x, point.y), press, release, press, release]);
    try {
      return await session.waitFor(done, { timeoutMs: 4000, message });
    } catch (error) {
      if (attempt >= 2) throw error;
    }
  }
}

async function typeKeys(session, text) {
  const actions = [];
  for (const key of text) actions.push({ type: 'keyDown', value: key }, { type: 'keyUp', value: key });
  await session.call('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
  await session.call('DELETE', '/actions');
}

before(async () => {
  fs.mkdirSync(notes, { recursive: true });
  fs.writeFileSync(boardPath, BOARD);
  fs.writeFileSync(invalidPath, INVALID);
  app = await launch({ args: [boardPath], home });
  await useMainWindow(app.session);
  // The pointer can only reach what lies on the screen: keep the whole window on it.
  await app.session.call('POST', '/window/rect', { x: 0, y: 0, width: 1200, height: 760 }).catch(() => {});
});

after(async () => {
  await app?.close();
});

test('a canvas opens as a board of its cards', async () => {
  const { session } = app;
  await session.waitFor(async () => (await cardCount(session)) === 2, { timeoutMs: 15000, message: 'the two cards' });
  // The board is fitted into view once it has its size: the cards leave the plane's left edge free.
  await session.waitFor(async () => {
    const pane = await rectOf(session, '.json-canvas-editor-shell');
    const card = await rectOf(session, '.react-flow__node[data-id="a"]');
    return card.x > pane.x + 60;
  }, { message: 'the board fitted into view' });
  const texts = await session.waitFor(async () => {
    const shown = await session.execute('return [...document.querySelectorAll(".json-canvas-text-preview.orvex-rendered")].map((e) => e.textContent.trim())');
    return shown.length === 2 && shown;
  }, { message: 'the rendered card texts' });
  assert.deepEqual(texts, ['Alpha', 'Beta']);
  assert.equal(await session.execute('return document.querySelector(".plain-text-workspace")'), null);
  // What a card's HTML draws stays inside the card: the title bar and the empty plane take clicks.
  const empty = await emptyPoint(session);
  const covered = await session.execute(
    `const inCard = (x, y) => !!document.elementFromPoint(x, y)?.closest('.json-canvas-text-preview');
     const fixed = [...document.querySelectorAll('.json-canvas-text-preview span')].some((e) => getComputedStyle(e).position === 'fixed');
     return { fixed, titleBar: inCard(5, 5), plane: inCard(arguments[0], arguments[1]) };`,
    [empty.x, empty.y],
  );
  assert.deepEqual(covered, { fixed: true, titleBar: false, plane: false });
});

test('what the program does not understand survives an edit, and undo restores the file byte for byte', async () => {
  const { session } = app;
  const spot = await emptyPoint(session);
  // A click on the plane gives it the keys; T adds a text card where the pointer is.
  await pointer(session, [move(spot.x, spot.y), press, release]);
  await typeKeys(session, 't');
  await session.waitFor(async () => (await cardCount(session)) === 3, { message: 'the card added with T' });
  const edited = await session.waitFor(() => {
    const text = readBoard();
    return text !== BOARD && text;
  }, { message: 'the saved edit' });
  const parsedEdit = JSON.parse(edited);
  assert.equal(parsedEdit.nodes.length, 3);
  // Untouched cards and foreign keys keep their text and place.
  assert.ok(edited.startsWith(BOARD.slice(0, BOARD.indexOf('    {\n      "id": "b"'))), edited);
  assert.match(edited, /"7": "seven",\n {6}"weight": 12345678901234567890\n/);
  assert.match(edited, /"x-other-app": \{\n {4}"z": 1e400,/);

  await (await session.find('button[aria-label="Undo"]')).click();
  await session.waitFor(() => readBoard() === BOARD, { message: 'the original bytes after undo' });
  await session.waitFor(async () => (await cardCount(session)) === 2, { message: 'the board after undo' });
});

test('double-click adds a text card, and typing in it reaches the file', async () => {
  const { session } = app;
  const spot = await emptyPoint(session);
  await doubleClickUntil(session, spot, async () => (await cardCount(session)) >= 3, 'the card added by double-click');
  assert.equal(await cardCount(session), 3);
  // The new card does not start in editing.
  assert.equal(await session.execute('return document.querySelector(".json-canvas-node-textarea")'), null);
  const card = await session.waitFor(() => {
    const nodes = JSON.parse(readBoard()).nodes;
    return nodes.length === 3 && nodes[2];
  }, { message: 'the new card in the file' });
  assert.equal(card.type, 'text');
  assert.equal(card.text, '');

  const preview = await rectOf(session, `.react-flow__node[data-id="${card.id}"] .json-canvas-text-preview`);
  await doubleClickUntil(
    session,
    { x: preview.x + 20, y: preview.y + 20 },
    () => session.execute('return document.activeElement?.className.includes("json-canvas-node-textarea")'),
    'the text area',
  );
  await typeKeys(session, 'hello canvas');
  await session.waitFor(() => JSON.parse(readBoard()).nodes.find((node) => node.id === card.id)?.text === 'hello canvas', {
    message: 'the typed text in the file',
  });
});

test('a connection drawn between two cards is saved', async () => {
  const { session } = app;
  const from = await rectOf(session, '.react-flow__node[data-id="a"] .react-flow__handle-right');
  const to = await rectOf(session, '.react-flow__node[data-id="b"]');
  const start = { x: from.x + from.width / 2, y: from.y + from.height / 2 };
  const end = { x: to.x + 6, y: to.y + to.height / 2 };
  await pointer(session, [
    move(start.x, start.y),
    press,
    move(start.x + 20, start.y + 4, 50),
    move((start.x + end.x) / 2, end.y, 100),
    move(end.x, end.y, 100),
    release,
  ]);
  const edge = await session.waitFor(() => JSON.parse(readBoard()).edges[0], { message: 'the connection in the file' });
  assert.deepEqual([edge.fromNode, edge.fromSide, edge.toNode, edge.toSide, edge.toEnd], ['a', 'right', 'b', 'left', 'arrow']);
  assert.equal(await session.execute('return document.querySelectorAll(".react-flow__edge").length'), 1);
});

// The program's own windows on the display (the save dialog is a window of its own).
const visibleWindows = () => {
  try {
    return execFileSync('xdotool', ['search', '--onlyvisible', '--name', '.*'], { encoding: 'utf8' }).trim().split('\n').filter(Boolean);
  } catch {
    return [];
  }
};

test('"Export view" saves a PNG picture where the save dialog is answered', async () => {
  const { session } = app;
  const target = path.join(home, 'pictures out', 'board picture.png');
  fs.mkdirSync(path.dirname(target), { recursive: true });
  const windowsBefore = new Set(visibleWindows());
  const button = await session.waitFor(
    () => session.execute('return [...document.querySelectorAll(".json-canvas-export-button")].find((b) => b.textContent.trim() === "Export view") ?? null'),
    { message: 'the export button' },
  );
  await session.execute('arguments[0].click(); return true;', [button]);
  const dialog = await session.waitFor(() => visibleWindows().find((id) => !windowsBefore.has(id)) ?? false, {
    timeoutMs: 20000,
    message: 'the save dialog',
  });
  // The dialog offers the canvas's name; the answer is typed over it as a whole path.
  execFileSync('xdotool', ['windowfocus', '--sync', dialog]);
  execFileSync('xdotool', ['key', '--clearmodifiers', 'ctrl+a']);
  execFileSync('xdotool', ['type', '--delay', '20', target]);
  execFileSync('xdotool', ['key', '--clearmodifiers', 'Return']);
  const picture = await session.waitFor(() => fs.existsSync(target) && fs.statSync(target).size > 0 && fs.readFileSync(target), {
    timeoutMs: 20000,
    message: 'the saved picture',
  });
  assert.deepEqual([...picture.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  // Its size is written in the header: a picture of the visible board, not an empty one.
  assert.ok(picture.readUInt32BE(16) > 100 && picture.readUInt32BE(20) > 100, `picture size ${picture.readUInt32BE(16)}x${picture.readUInt32BE(20)}`);
  assert.deepEqual(fs.readdirSync(path.dirname(target)), ['board picture.png']);
});

test('an invalid canvas opens read-only with its banner, and nothing is written', async () => {
  const { session } = app;
  const before = fs.statSync(invalidPath).mtimeMs;
  await session.execute('window.__ORVEX_IPC__.deliver("orvex://open-file", JSON.stringify({ path: arguments[0] })); return true;', [invalidPath]);
  const banner = await session.waitFor(() => session.execute('return document.querySelector(".json-canvas-error-banner")?.textContent ?? null'), {
    message: 'the error banner',
  });
  assert.match(banner, /^Invalid JSON Canvas: .+ The canvas stays read-only until the file is valid; nothing is written until then\.$/);
  assert.equal(await session.execute('return document.querySelector(".json-canvas-editor-shell").classList.contains("is-readonly")'), true);
  // Adding keys, a double-click and a paste do nothing.
  const spot = await emptyPoint(session);
  await pointer(session, [move(spot.x, spot.y), press, release, press, release]);
  await typeKeys(session, 'tlg');
  assert.equal(await cardCount(session), 0);
  await new Promise((resolve) => setTimeout(resolve, 1200));
  assert.equal(fs.readFileSync(invalidPath, 'utf8'), INVALID);
  assert.equal(fs.statSync(invalidPath).mtimeMs, before);
});
