// The notes bridge in the real program, over a fixture Notes database in the test home: enabling
// it through its commands writes the mirror folder; at the next start the mirror resumes, and a
// note changed in the database is rewritten in the mirror and its open tab reloads.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, test } from 'node:test';
import { editorText, invoke, launch, makeHome, repoRoot, useMainWindow } from '../lib/orvex.mjs';

// The fixture tool is built beside the program, in the test build.
const buildDir = path.dirname(process.env.ORVEX_BINARY ?? path.join(repoRoot, 'build/test/host/orvex'));
const fixtureTool = path.join(buildDir, 'tests', 'orvex-notes-fixture');
const home = makeHome();
const mirror = path.join(home, 'Orvex - Apple Notes');
const welcome = path.join(mirror, 'Work', 'Welcome.md');
let app;

const fixture = (...args) => execFileSync(fixtureTool, ['--home', home, ...args]);

async function call(session, cmd, args = {}) {
  const answer = await invoke(session, cmd, args);
  assert.equal(answer.ok, true, `${cmd}: ${answer.error}`);
  return answer.value;
}

after(async () => {
  await app?.close();
});

test('enabling the bridge through its commands writes the mirror folder', async () => {
  fixture('--scenario', 'full');
  app = await launch({ home });
  const { session } = app;
  await useMainWindow(session);
  await session.waitFor(async () => (await invoke(session, 'bridge_apple_notes_get_status_cmd')).ok, {
    timeoutMs: 30000,
    message: 'the page answering commands',
  });
  assert.deepEqual(await call(session, 'bridge_apple_notes_list_folders_cmd'), []);
  assert.equal(await call(session, 'bridge_apple_notes_set_source_enabled_cmd', { enabled: true }), null);
  const tree = await call(session, 'bridge_apple_notes_list_folders_cmd');
  assert.deepEqual(tree.map((node) => node.name), ['Orphan', 'Personal', 'Type two', 'Work']);
  assert.equal(await call(session, 'bridge_apple_notes_set_mappings_cmd', { folderIds: ['F-WORK'] }), null);
  assert.equal(await call(session, 'bridge_apple_notes_enable_cmd'), null);

  await session.waitFor(() => fs.existsSync(welcome), { message: 'the mirrored note' });
  assert.equal(fs.readFileSync(welcome, 'utf8'), '# Welcome\nThis is the body.\n');
  assert.equal(fs.statSync(welcome).mode & 0o777, 0o444);
  const status = await session.waitFor(async () => {
    const current = await call(session, 'bridge_apple_notes_get_status_cmd');
    return !current.syncing && current.noteCount > 0 && current;
  }, { message: 'the first pass' });
  assert.equal(status.enabled, true);
  assert.equal(status.noteCount, 7);
  assert.equal(status.lastError, null);
  assert.match(status.lastSyncAt, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\+00:00$/);
  assert.ok(fs.existsSync(path.join(mirror, 'Work', 'Projects', '_attachments', 'Trip- Rome-Paris', 'photo one.jpg')));
  await app.close();
  app = null;
});

test('at the next start the mirror resumes, and a changed note reloads in its open tab', async () => {
  app = await launch({ home, args: [welcome] });
  const { session } = app;
  await useMainWindow(session);
  await session.waitFor(async () => (await editorText(session))?.includes('This is the body.'), {
    timeoutMs: 30000,
    message: 'the mirrored note in its tab',
  });

  fixture('--scenario', 'full', '--version', '2');
  await session.waitFor(() => fs.readFileSync(welcome, 'utf8') === '# Welcome\nThe body changed.\n', {
    timeoutMs: 20000,
    message: 'the mirror rewritten by the watcher',
  });
  await session.waitFor(async () => (await editorText(session))?.includes('The body changed.'), {
    timeoutMs: 10000,
    message: 'the open tab reloaded',
  });
  // The note deleted in the same change goes with the next pass at the latest.
  await session.waitFor(() => !fs.existsSync(path.join(mirror, 'Work', 'Groceries.md')), {
    timeoutMs: 20000,
    message: 'the deleted note removed from the mirror',
  });

  assert.equal(await call(session, 'bridge_apple_notes_disable_cmd'), null);
  assert.equal(fs.existsSync(mirror), false);
});
