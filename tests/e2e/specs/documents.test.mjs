// Documents in the main window: a note given on the command line opens in a tab with the window
// title, changes made by other programs reach clean tabs and raise a conflict on dirty ones, and
// the tabs come back at the next launch.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { editorText, launch, makeHome, useMainWindow } from '../lib/orvex.mjs';

const home = makeHome();
const notes = path.join(home, 'notes');
const first = path.join(notes, 'first.md');
let app;

// Names of the top-level X windows (the shell sets the GTK window title from the page).
function windowTitles() {
  const tree = execFileSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8' });
  return [...tree.matchAll(/^\s+0x[0-9a-f]+ "([^"]*)"/gm)].map((match) => match[1]);
}

const tabNames = (session) =>
  session.execute('return [...document.querySelectorAll(".document-tab-name")].map((e) => e.textContent)');
const statusText = (session) => session.execute('return document.querySelector(".statusbar span")?.textContent ?? null');
const documentBody = (session) => session.find('.cm-content, .plain-text-workspace');

before(async () => {
  fs.mkdirSync(notes, { recursive: true });
  fs.writeFileSync(first, 'alpha line\n');
  app = await launch({ args: [first], home });
  await useMainWindow(app.session);
});

after(async () => {
  await app?.close();
});

test('a note given on the command line opens in its tab with the window title', async () => {
  const { session } = app;
  const names = await session.waitFor(async () => {
    const current = await tabNames(session);
    return current.length > 0 && current;
  }, { message: 'the note tab' });
  assert.deepEqual(names, ['first.md']);
  await session.waitFor(async () => (await editorText(session))?.includes('alpha line'), { message: 'the note text' });
  await session.waitFor(() => windowTitles().includes('first.md'), { message: 'the window title "first.md"' });
});

test('an external rewrite of a clean tab shows within 4 seconds', async () => {
  const { session } = app;
  fs.writeFileSync(first, 'gamma line, rewritten elsewhere\n');
  const started = Date.now();
  await session.waitFor(async () => (await editorText(session))?.includes('gamma line, rewritten elsewhere'), {
    timeoutMs: 4000,
    intervalMs: 100,
    message: 'the rewritten text',
  });
  assert.ok(Date.now() - started <= 4000);
  assert.equal(await statusText(session), 'saved');
});

test('an external rewrite of a dirty tab shows "changed on disk" and writes nothing', async () => {
  const { session } = app;
  await (await documentBody(session)).sendKeys(' typed here');
  await session.waitFor(async () => (await statusText(session)) === 'edited', { timeoutMs: 2000, message: 'the edit' });
  fs.writeFileSync(first, 'their version\n');
  await session.waitFor(async () => (await statusText(session)) === 'changed on disk', {
    timeoutMs: 4000,
    message: 'the conflict',
  });
  // Past the autosave delay and one more poll: the file keeps the other program's text.
  await new Promise((resolve) => setTimeout(resolve, 1500));
  assert.equal(fs.readFileSync(first, 'utf8'), 'their version\n');
  assert.match(await editorText(session), /typed here/);
  const actions = await session.execute(
    'return [...document.querySelectorAll(".titlebar .quiet-action")].map((e) => e.textContent)',
  );
  assert.deepEqual(actions.slice(0, 2), ['reload', 'overwrite']);
  // Taking the disk's text ends the conflict.
  await (await session.find('.titlebar .quiet-action')).click();
  await session.waitFor(async () => {
    const text = await editorText(session);
    return text?.includes('their version') && !text.includes('typed here');
  }, { message: 'the reloaded text' });
});

test('a restart restores the tabs', async () => {
  // The session is written 400 ms after the last change of the tabs.
  await new Promise((resolve) => setTimeout(resolve, 600));
  await app.close();
  app = await launch({ args: [], home });
  await useMainWindow(app.session);
  const restored = await app.session.waitFor(async () => {
    const names = await tabNames(app.session);
    return names.length > 0 && names;
  }, { message: 'the restored tabs' });
  assert.deepEqual(restored, ['first.md']);
  await app.session.waitFor(async () => (await editorText(app.session))?.includes('their version'), { message: 'the restored text' });
});
