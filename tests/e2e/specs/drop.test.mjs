// Notes dragged from another program onto the main window open in tabs.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { promisify } from 'node:util';
import { launch, makeHome, orvexBinary } from '../lib/orvex.mjs';

const dragTool = process.env.ORVEX_TEST_DRAG ?? path.join(path.dirname(orvexBinary), 'tests', 'orvex-test-drag');
const home = makeHome();
const notes = path.join(home, 'dropped');
let app;

const tabNames = (session) =>
  session.execute('return [...document.querySelectorAll(".document-tab-name")].map((e) => e.textContent)');

before(async () => {
  fs.mkdirSync(notes, { recursive: true });
  fs.writeFileSync(path.join(notes, 'one.md'), '# One\n');
  fs.writeFileSync(path.join(notes, 'two.md'), '# Two\n');
  fs.writeFileSync(path.join(notes, 'picture.png'), 'not really a picture');
  app = await launch({ home });
  await app.session.waitFor(() => app.session.execute('return !!document.querySelector(".app-shell")'), {
    message: 'the main window',
  });
});

after(async () => {
  await app?.close();
});

test('dropping two notes and a picture opens the notes in tabs', async () => {
  const { session } = app;
  // The main window sits at the top left of the screen (there is no window manager).
  await promisify(execFile)(dragTool, ['400', '300', path.join(notes, 'one.md'), path.join(notes, 'two.md'),
    path.join(notes, 'picture.png')], { timeout: 15000 });
  const names = await session.waitFor(async () => {
    const current = await tabNames(session);
    return current.length >= 2 && current;
  }, { message: 'tabs for the dropped notes' });
  assert.deepEqual([...names].sort(), ['one.md', 'two.md']);
});
