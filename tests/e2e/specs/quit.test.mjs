// Quitting and relaunching. Started with a note, the program shows its main
// window; Ctrl+Q typed on the keyboard ends it with status 0. WebDriver's own
// keys go to the page only, so the keys come through the X server
// (tests/orvex-test-keys of the host build).
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, test } from 'node:test';
import { promisify } from 'node:util';
import { findWindow, launchAttached } from '../lib/attached.mjs';
import { makeHome, orvexBinary } from '../lib/orvex.mjs';

const sendKeys =
  process.env.ORVEX_TEST_KEYS ?? path.join(path.dirname(orvexBinary), 'tests', 'orvex-test-keys');

let app;

after(async () => {
  await app?.close();
});

function within(promise, ms, what) {
  return Promise.race([promise, new Promise((resolve) => setTimeout(() => resolve(`${what} after ${ms} ms`), ms))]);
}

test('started with a note path, the main window opens; Ctrl+Q quits with status 0', async () => {
  const home = makeHome();
  const note = path.join(home, 'notes', 'today.md');
  fs.mkdirSync(path.dirname(note), { recursive: true });
  fs.writeFileSync(note, '# Today\n');
  app = await launchAttached({ args: [note], home });
  const { session } = app;

  await findWindow(session, 'main');
  assert.match(await session.url(), /^orvex-app:\/\/localhost\/index\.html$/);
  await session.waitFor(() => session.execute('return document.readyState === "complete"'), { message: 'the page' });

  // The main window takes the note's name as its title once the note is open, which tells it
  // apart from the window WebDriver made (setting a title from here would race with the page's own).
  const title = 'today.md';
  const type = () => promisify(execFile)(sendKeys, [String(app.program.pid), title, 'ctrl+q']);
  await type();
  // On a loaded machine a key can be lost to another program's grab of the
  // keyboard; type it once more if the program is still there.
  if ((await within(app.exited, 5000, 'running')) === 'running after 5000 ms') await type().catch(() => {});
  assert.equal(await within(app.exited, 20000, 'still running'), 0, app.log.join(''));
});

test('relaunch starts the program file as it is now, also after an update replaced it', async () => {
  await app?.close();
  const home = makeHome();
  const installed = path.join(home, 'bin', 'orvex');
  fs.mkdirSync(path.dirname(installed), { recursive: true });
  fs.copyFileSync(orvexBinary, installed);
  fs.chmodSync(installed, 0o755);
  app = await launchAttached({ home, binary: installed });
  const { session } = app;
  await findWindow(session, 'main');

  // An update puts a new program file in place (here one that leaves a mark and ends).
  const marker = path.join(home, 'relaunched');
  const update = `${installed}.new`;
  fs.writeFileSync(update, `#!/bin/sh\necho "$0" > '${marker}'\n`, { mode: 0o755 });
  fs.renameSync(update, installed);

  // The call never answers: the program ends and starts anew in the same process.
  await session.execute('window.__ORVEX_IPC__.invoke("app_relaunch", {}); return true;').catch(() => {
    // The program may be gone before the driver answers.
  });
  assert.equal(await within(app.exited, 10000, 'still running'), 0, app.log.join(''));
  assert.equal(fs.readFileSync(marker, 'utf8'), `${installed}\n`);
});
