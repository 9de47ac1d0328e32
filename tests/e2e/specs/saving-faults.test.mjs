// What becomes of the user's text when saving goes wrong, in the real program: quitting,
// relaunching or closing the window over edits that cannot be saved asks first; a note deleted or
// moved away by another program says so and can be written back; a folder without room for a
// temporary file saves in place without false conflicts; the document just opened has the focus;
// the editor takes over from the static preview without moving the text.
import assert from 'node:assert/strict';
import { execFile, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, describe, test } from 'node:test';
import { promisify } from 'node:util';
import { findWindow, launchAttached } from '../lib/attached.mjs';
import { invoke, launch, makeHome, orvexBinary } from '../lib/orvex.mjs';

const sendKeys = process.env.ORVEX_TEST_KEYS ?? path.join(path.dirname(orvexBinary), 'tests', 'orvex-test-keys');

const VIEW = `const content = document.querySelector('.cm-content');
  const view = content && content.cmTile && content.cmTile.root && content.cmTile.root.view;`;
const docText = (session) => session.execute(`${VIEW} return view ? view.state.doc.toString() : null;`);
const statusText = (session) => session.execute('return document.querySelector(".statusbar span")?.textContent ?? null');
const noticeText = (session) => session.execute('return document.querySelector(".notice-row")?.textContent ?? null');
const dialogShown = (session) =>
  session.execute('return [...document.querySelectorAll("[role=dialog]")].some((d) => d.textContent.includes("unsaved changes"))');
const focusInEditor = (session) => session.execute('return !!document.activeElement?.closest(".cm-content")');
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function clickButton(session, selector, label) {
  const clicked = await session.execute(
    `const button = [...document.querySelectorAll(arguments[0])].find((b) => b.textContent.trim() === arguments[1]);
     if (button) button.click();
     return !!button;`,
    [selector, label],
  );
  assert.ok(clicked, `no "${label}" button`);
}

async function openedNote(session, text) {
  await findWindow(session, 'main');
  await session.waitFor(async () => (await docText(session)) === text, { timeoutMs: 20000, message: 'the note in the editor' });
  await session.waitFor(() => session.execute('return !!document.querySelector(".editor-cm-layer--ready .cm-editor")'), {
    message: 'the editor to take over',
  });
}

// Types at the end of the note, as the keyboard would.
async function typeAtEnd(session, text) {
  await session.execute(`${VIEW} view.focus(); view.dispatch({ selection: { anchor: view.state.doc.length } }); return true;`);
  await (await session.find('.cm-content')).sendKeys(text);
}

function within(promise, ms) {
  return Promise.race([promise, sleep(ms).then(() => 'running')]);
}

describe('quit, relaunch and close over edits that cannot be saved', () => {
  let app;
  after(async () => app?.close());

  test('each asks first; cancel keeps the program and the text, overwrite saves and quits', async () => {
    const home = makeHome();
    const note = path.join(home, 'notes', 'plan.md');
    fs.mkdirSync(path.dirname(note), { recursive: true });
    fs.writeFileSync(note, 'alpha\n');
    app = await launchAttached({ args: [note], home });
    const { session } = app;
    await openedNote(session, 'alpha\n');
    assert.ok(await focusInEditor(session), 'the note opened at start has the keyboard focus');

    await typeAtEnd(session, 'mine');
    fs.writeFileSync(note, 'theirs\n');
    await session.waitFor(async () => (await statusText(session)) === 'changed on disk', { message: 'the conflict' });

    const quitKeys = () => promisify(execFile)(sendKeys, [String(app.program.pid), '• plan.md', 'ctrl+q']);
    const askedAndCancelled = async (what) => {
      await session.waitFor(() => dialogShown(session), { timeoutMs: 8000, message: `the question at ${what}` });
      // Past the time the program gives windows to save: it still waits for the answer.
      await sleep(3500);
      assert.equal(await within(app.exited, 10), 'running', `${what} did not wait for the answer`);
      await clickButton(session, '[role=dialog] button', 'cancel');
      await session.waitFor(async () => !(await dialogShown(session)), { message: 'the question to close' });
      await sleep(500);
      assert.equal(await within(app.exited, 10), 'running', `cancel at ${what} kept the program`);
      assert.equal(await docText(session), 'alpha\nmine');
    };

    await quitKeys();
    await askedAndCancelled('quit');
    await session.execute('window.__ORVEX_IPC__.invoke("app_relaunch", {}); return true;');
    await askedAndCancelled('relaunch');
    await invoke(session, 'plugin:window|close');
    await askedAndCancelled('close');

    await quitKeys();
    await session.waitFor(() => dialogShown(session), { timeoutMs: 8000, message: 'the question at the last quit' });
    await clickButton(session, '[role=dialog] button', 'overwrite').catch(() => {
      // The program may end before the click is answered.
    });
    assert.equal(await within(app.exited, 15000), 0, app.log.join(''));
    assert.equal(fs.readFileSync(note, 'utf8'), 'alpha\nmine');
  });
});

describe('a note deleted or moved away by another program', () => {
  let app;
  after(async () => app?.close());

  test('the tab says its file is gone; overwrite writes it back, and keeps the text when the folder is gone too', async () => {
    const home = makeHome();
    const folder = path.join(home, 'notes', 'project');
    const note = path.join(folder, 'gone.md');
    fs.mkdirSync(folder, { recursive: true });
    fs.writeFileSync(note, 'start\n');
    app = await launch({ args: [note], home });
    const { session } = app;
    await openedNote(session, 'start\n');

    await typeAtEnd(session, 'kept');
    await session.waitFor(() => fs.readFileSync(note, 'utf8') === 'start\nkept', { message: 'the first save' });
    fs.unlinkSync(note);
    await session.waitFor(async () => (await statusText(session)) === 'file is gone from disk', {
      timeoutMs: 5000,
      message: 'the tab to say its file is gone',
    });
    assert.ok(await session.execute('return !!document.querySelector(".document-tab.is-missing")'));
    await typeAtEnd(session, ' more');
    await clickButton(session, '.notice-row .quiet-action', 'overwrite');
    await session.waitFor(() => fs.existsSync(note) && fs.readFileSync(note, 'utf8') === 'start\nkept more', {
      message: 'the note written back',
    });
    await session.waitFor(async () => (await statusText(session)) === 'saved', { message: 'saved' });
    assert.ok(!(await session.execute('return !!document.querySelector(".document-tab.is-missing")')));

    fs.renameSync(folder, `${folder}-renamed`);
    await session.waitFor(async () => (await statusText(session)) === 'file is gone from disk', {
      timeoutMs: 5000,
      message: 'the tab to say its file is gone again',
    });
    await typeAtEnd(session, '!');
    await clickButton(session, '.notice-row .quiet-action', 'overwrite');
    await session.waitFor(async () => /is gone too/.test((await noticeText(session)) ?? ''), { message: 'the folder gone too' });
    assert.equal(await docText(session), 'start\nkept more!');
    assert.ok(!fs.existsSync(folder), 'no folder was made up at the old place');
  });
});

describe('a folder without room for a temporary file', () => {
  let app;
  let folder;
  after(async () => {
    await app?.close();
    if (folder) unlockFolder(folder);
  });

  // Root ignores permission bits; an immutable folder refuses new files even to root.
  function lockFolder(dir) {
    if (process.getuid() !== 0) return fs.chmodSync(dir, 0o555);
    execFileSync('chattr', ['+i', dir]);
  }
  function unlockFolder(dir) {
    if (process.getuid() === 0) execFileSync('chattr', ['-i', dir]);
    else fs.chmodSync(dir, 0o755);
  }

  test('saves in place and shows no conflict afterwards', async (t) => {
    const home = makeHome();
    folder = path.join(home, 'locked');
    const note = path.join(folder, 'inplace.md');
    fs.mkdirSync(folder, { recursive: true });
    fs.writeFileSync(note, 'one\n');
    let locked = false;
    try {
      lockFolder(folder);
      try {
        fs.writeFileSync(path.join(folder, 'probe'), '');
        fs.unlinkSync(path.join(folder, 'probe'));
      } catch {
        locked = true; // the folder refuses new files: what the test needs
      }
    } catch {
      // no way to lock a folder here
    }
    if (!locked) {
      t.skip('cannot make a folder refuse new files here');
      return;
    }
    app = await launch({ args: [note], home });
    const { session } = app;
    await openedNote(session, 'one\n');
    for (const typed of ['two', 'three']) {
      await typeAtEnd(session, typed);
      await session.waitFor(() => fs.readFileSync(note, 'utf8').endsWith(typed), { message: `"${typed}" on disk` });
      // Past the next disk poll: the time the save kept is the file's own.
      await sleep(3600);
      assert.equal(await statusText(session), 'saved');
    }
    assert.deepEqual(fs.readdirSync(folder), ['inplace.md']);
  });
});

describe('opening notes', () => {
  let app;
  after(async () => app?.close());

  // Where the first glyphs of each of `words` stand, in the static preview and in the editor.
  const glyphRects = (session, words) =>
    session.execute(
      `const rectOf = (root, needle) => {
         const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
         for (let node = walker.nextNode(); node; node = walker.nextNode()) {
           const at = node.data.indexOf(needle);
           if (at < 0) continue;
           const range = document.createRange();
           range.setStart(node, at);
           range.setEnd(node, at + needle.length);
           const rect = range.getClientRects()[0];
           return rect ? [Math.round(rect.left), Math.round(rect.top), Math.round(rect.width)] : null;
         }
         return null;
       };
       const preview = document.querySelector('.static-markdown-preview__prose');
       const editor = document.querySelector('.cm-content');
       return arguments[0].map((word) => [rectOf(preview, word), rectOf(editor, word)]);`,
      [words],
    );

  test('the editor takes over from the static preview without moving the text; opened notes take the focus; a note too large to edit opens read-only and says why', async () => {
    const home = makeHome();
    const notes = path.join(home, 'notes');
    const first = path.join(notes, 'handoff.md');
    const second = path.join(notes, 'second.md');
    const large = path.join(notes, 'large.md');
    fs.mkdirSync(notes, { recursive: true });
    const firstText =
      'First paragraph of the note with enough words to wrap the line somewhere along the width of the window, and more words after that so that it wraps twice or more.\n\nSecond paragraph.\n';
    fs.writeFileSync(first, firstText);
    fs.writeFileSync(second, 'second note\n');
    // Just above the size the editor takes edits of (4 million characters).
    fs.writeFileSync(large, `# Large\n\n${'A line of a very large note, repeated many times over.\n'.repeat(75_000)}`);
    app = await launch({ args: [first], home });
    const { session } = app;
    await openedNote(session, firstText);

    // The hidden preview keeps its layout: every word stands where the editor shows it.
    for (const [preview, editor] of await glyphRects(session, ['First', 'twice', 'Second'])) {
      assert.ok(preview && editor, 'both show the words');
      assert.deepEqual(preview, editor, `preview ${preview} and editor ${editor}`);
    }

    assert.ok(await focusInEditor(session), 'the note opened at start has the focus');
    await session.execute('window.__ORVEX_IPC__.deliver("orvex://open-file", JSON.stringify({ path: arguments[0] })); return true;', [second]);
    await session.waitFor(async () => (await docText(session)) === 'second note\n', { message: 'the second note' });
    await session.waitFor(() => focusInEditor(session), { message: 'the focus in the note just opened' });

    await session.execute('window.__ORVEX_IPC__.deliver("orvex://open-file", JSON.stringify({ path: arguments[0] })); return true;', [large]);
    await session.waitFor(async () => /too large to edit smoothly/.test((await noticeText(session)) ?? ''), {
      timeoutMs: 60000,
      message: 'the notice of a note too large to edit',
    });
    assert.equal(await statusText(session), 'read-only');
    assert.equal(await session.execute('return document.querySelector(".cm-content")?.getAttribute("contenteditable")'), 'false');
  });
});
