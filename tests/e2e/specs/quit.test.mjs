// Started with a note, the program shows its main window; Ctrl+Q typed on the
// keyboard ends it with status 0. WebDriver's own keys go to the page only, so
// the keys come through the X server (tests/orvex-test-keys of the host build).
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, test } from 'node:test';
import { promisify } from 'node:util';
import { findWindow, launchAttached } from '../lib/attached.mjs';
import { invoke, makeHome, orvexBinary } from '../lib/orvex.mjs';

const sendKeys =
  process.env.ORVEX_TEST_KEYS ?? path.join(path.dirname(orvexBinary), 'tests', 'orvex-test-keys');

let app;

after(async () => {
  await app?.close();
});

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

  // A title of its own tells the main window apart from the window WebDriver made.
  const title = `main window ${process.pid}`;
  assert.deepEqual(await invoke(session, 'app_set_window_title', { title }), { ok: true, value: null });
  await promisify(execFile)(sendKeys, [String(app.program.pid), title, 'ctrl+q']);

  const status = await Promise.race([
    app.exited,
    new Promise((resolve) => setTimeout(() => resolve('still running after 10 s'), 10000)),
  ]);
  assert.equal(status, 0, app.log.join(''));
});
