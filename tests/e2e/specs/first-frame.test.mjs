// The first frame of a window opened on a note: the host draws the note until the page has
// painted it, then gets out of the way. Started with a note, the program reports the host's
// drawing gone because the page painted the note (its own time limit is made too long to end it
// here), and a key typed on the keyboard afterwards reaches the editor: a window left on the
// host's drawing would hold every key. The keys come through the X server
// (tests/orvex-test-keys of the host build), as a person's would.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, test } from 'node:test';
import { promisify } from 'node:util';
import { findWindow, launchAttached } from '../lib/attached.mjs';
import { docText, VIEW } from '../lib/page.mjs';
import { makeHome, orvexBinary } from '../lib/orvex.mjs';

const sendKeys =
  process.env.ORVEX_TEST_KEYS ?? path.join(path.dirname(orvexBinary), 'tests', 'orvex-test-keys');

let app;

after(async () => {
  await app?.close();
});

test('the host drawing of the note goes once the page painted it, and typed keys reach the editor', async () => {
  const home = makeHome();
  const note = path.join(home, 'notes', 'first.md');
  const original = '# First frame\n\nThe note as the host draws it.\n';
  fs.mkdirSync(path.dirname(note), { recursive: true });
  fs.writeFileSync(note, original);
  app = await launchAttached({
    args: [note],
    home,
    env: { ORVEX_BENCH_FIRST_PAINT: '1', ORVEX_FIRST_FRAME_LIMIT_MS: '600000' },
  });
  const { session } = app;
  await findWindow(session, 'main');
  await session.waitFor(async () => (await docText(session).catch(() => null)) === original, {
    timeoutMs: 30000,
    message: 'the editor with the note',
  });
  await session.waitFor(() => session.execute('return !!document.querySelector(".editor-cm-layer--ready .cm-editor")'), {
    message: 'the editor to take over from the static preview',
  });
  assert.equal(await session.execute('return document.documentElement.dataset.notePainted ?? null'), 'true');
  await session.waitFor(() => /ORVEX_FIRST_FRAME_GONE \d+ painted/.test(app.log.join('')), {
    message: 'the host drawing handed over to the page',
  });

  // The cursor at the end of the note, then a key typed on the keyboard.
  await session.execute(`${VIEW} view.focus(); view.dispatch({ selection: { anchor: view.state.doc.length } }); return true;`);
  await promisify(execFile)(sendKeys, [String(app.program.pid), 'first.md', 'z']);
  await session.waitFor(async () => (await docText(session)) === `${original}z`, {
    timeoutMs: 10000,
    message: 'the typed key in the editor',
  });
});
