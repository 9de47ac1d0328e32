// The program starts, shows its page in the main window and answers commands.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { invoke, launch } from '../lib/orvex.mjs';

let app;

before(async () => {
  app = await launch();
});

after(async () => {
  await app?.close();
});

test('the main window shows the program page from its own origin', async () => {
  const { session } = app;
  const url = await session.waitFor(async () => {
    const current = await session.url();
    return current.startsWith('orvex-app://localhost/') && current;
  }, { message: 'the program page' });
  assert.match(url, /^orvex-app:\/\/localhost\/index\.html/);
  const label = await session.execute('return window.__ORVEX_IPC__.label');
  assert.equal(label, 'main');
  const painted = await session.waitFor(
    () => session.execute('return document.getElementById("root")?.childElementCount > 0'),
    { message: 'the page to render' },
  );
  assert.ok(painted);
});

test('a command round trip answers and an unknown command is refused with a plain string', async () => {
  const { session } = app;
  const pending = await invoke(session, 'take_pending_open_file');
  assert.deepEqual(pending, { ok: true, value: { path: null } });
  const unknown = await invoke(session, 'no_such_command', {});
  assert.equal(unknown.ok, false);
  assert.equal(typeof unknown.error, 'string');
  assert.equal(unknown.error, 'command no_such_command not found');
  const badArgs = await invoke(session, 'take_pending_open_file', [1, 2]);
  assert.equal(badArgs.ok, false);
  const rawBytes = await session.executeAsync(
    `const done = arguments[0];
     window.__ORVEX_IPC__.invoke('take_pending_open_file', new Uint8Array([1, 2, 3]))
       .then((text) => done(JSON.parse(text)), (e) => done({ ok: false, error: String(e) }));`,
  );
  assert.equal(rawBytes.ok, false);
  assert.match(rawBytes.error, /raw bytes/);
});

test('a call without the window secret is refused', async () => {
  const { session } = app;
  const answer = await session.executeAsync(
    `const done = arguments[0];
     window.webkit.messageHandlers.orvex.postMessage({ cmd: 'take_pending_open_file', args: {}, secret: 'guess' })
       .then((text) => done(JSON.parse(text)), (e) => done({ ok: false, error: String(e) }));`,
  );
  assert.equal(answer.ok, false);
  assert.match(answer.error, /does not come from the program's own page/);
});

test('navigating the page to an outside URL leaves it on the program origin', async () => {
  const { session } = app;
  await session.execute('window.location.href = "https://example.com/"; return true;');
  await new Promise((r) => setTimeout(r, 700));
  assert.match(await session.url(), /^orvex-app:\/\/localhost\//);
  await session.execute('window.location.href = "file:///etc/hosts"; return true;');
  await new Promise((r) => setTimeout(r, 700));
  assert.match(await session.url(), /^orvex-app:\/\/localhost\//);
});

test('the asset scheme serves files under the home folder and nothing outside it', async () => {
  const { session, home } = app;
  const inside = path.join(home, 'pics', 'dot.txt');
  fs.mkdirSync(path.dirname(inside), { recursive: true });
  fs.writeFileSync(inside, 'inside-home');
  const fetchText = (p) =>
    session.executeAsync(
      `const [p, done] = arguments;
       fetch('asset://localhost/' + encodeURIComponent(p)).then(
         async (r) => done({ status: r.status, text: await r.text() }), (e) => done({ error: String(e) }));`,
      [p],
    );
  const served = await fetchText(inside);
  assert.deepEqual(served, { status: 200, text: 'inside-home' });
  const refused = await fetchText('/etc/hosts');
  assert.notEqual(refused.status, 200);
});
