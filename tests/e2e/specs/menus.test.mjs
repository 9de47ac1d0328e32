// Every menu, popup and dialog the main window offers opens, works and closes with the page still
// alive: the title bar's toggles, tooltips and options menu, the editor's search panel and link
// completion, the tab bar's context menu and switcher, the conflict actions and the unsaved-changes
// dialog, and the empty window's buttons. A control that throws while drawing must never blank the
// window and lose what was typed.
import assert from 'node:assert/strict';
import { execFile, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { promisify } from 'node:util';
import { launch, makeHome, orvexBinary } from '../lib/orvex.mjs';
import { assertWindowAlive, docText, recordPageErrors, tabNames, useMainWindow, VIEW } from '../lib/page.mjs';
import { Keys } from '../lib/webdriver.mjs';

const dragTool = process.env.ORVEX_TEST_DRAG ?? path.join(path.dirname(orvexBinary), 'tests', 'orvex-test-drag');
const statusText = (session) => session.execute('return document.querySelector(".statusbar span")?.textContent ?? null');
const shown = (session, css) => session.execute('return !!document.querySelector(arguments[0])', [css]);

/**
 * A secondary click on the middle of the first element matching `css`, as the X server delivers
 * it (the window sits at the top left of the screen, undecorated: there is no window manager).
 */
async function rightClick(session, css) {
  const { x, y } = await session.execute(
    `const r = document.querySelector(arguments[0]).getBoundingClientRect();
     return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`,
    [css],
  );
  execFileSync('xdotool', ['mousemove', '--sync', String(x), String(y), 'click', '3']);
}

const assertAlive = (session, step) => assertWindowAlive(session, step, '.app-shell .statusbar');

describe('menus and dialogs of the main window', () => {
  const home = makeHome();
  const notes = path.join(home, 'notes');
  const hub = path.join(notes, 'hub.md');
  const original = '# Hub\n\n- first item\n';
  const others = ['one', 'two', 'three', 'four', 'five'].map((name) => path.join(notes, `${name}.md`));
  let app;

  before(async () => {
    fs.mkdirSync(notes, { recursive: true });
    fs.writeFileSync(hub, original);
    for (const file of others) fs.writeFileSync(file, `# ${path.basename(file, '.md')}\n`);
    app = await launch({ home });
    const { session } = app;
    await useMainWindow(session);
    await session.waitFor(() => shown(session, '.app-shell'), { message: 'the main window' });
    // Six notes dropped on the window open in six tabs, the last one active; the tab bar then
    // shows only the active tab and a switcher. (The window sits at the top left of the screen:
    // there is no window manager.)
    await promisify(execFile)(dragTool, ['400', '300', ...others, hub], { timeout: 15000 });
    await session.waitFor(() => shown(session, '.document-tab-bar-focused'), { timeoutMs: 20000, message: 'six tabs' });
    await session.waitFor(async () => (await docText(session)) === original, { timeoutMs: 15000, message: 'the note in the editor' });
    await session.waitFor(() => shown(session, '.editor-cm-layer--ready .cm-editor'), { message: 'the editor' });
    await recordPageErrors(session);
  });

  after(async () => {
    await app?.close();
  });

  test('title bar: tooltips, view toggles and the options menu', async () => {
    const { session } = app;
    for (const label of ['Live preview. Toggle source/live preview.', 'Editing. Toggle reading/editing.', 'Options']) {
      await session.pointer(await session.find(`[aria-label="${label}"]`));
      await session.waitFor(() => shown(session, '[data-slot="tooltip-content"]'), { message: `the tooltip of "${label}"` });
      await assertAlive(session, `hovering "${label}"`);
    }
    for (const [from, to] of [
      ['Live preview. Toggle source/live preview.', 'Source. Toggle source/live preview.'],
      ['Source. Toggle source/live preview.', 'Live preview. Toggle source/live preview.'],
      ['Editing. Toggle reading/editing.', 'Reading. Toggle reading/editing.'],
      ['Reading. Toggle reading/editing.', 'Editing. Toggle reading/editing.'],
    ]) {
      await (await session.find(`[aria-label="${from}"]`)).click();
      await session.waitFor(() => shown(session, `[aria-label="${to}"]`), { message: `"${to}"` });
      await assertAlive(session, `"${from}"`);
    }

    // The options menu: opened, one option switched on and off again, closed with Escape.
    for (const expected of [true, false]) {
      await (await session.find('[aria-label="Options"]')).click();
      await session.waitFor(() => shown(session, '[data-slot="dropdown-menu-content"]'), { message: 'the options menu' });
      await assertAlive(session, 'opening the options menu');
      const labels = await session.execute(
        'return [...document.querySelectorAll("[data-slot=dropdown-menu-content] [role=menuitemcheckbox]")].map((e) => e.textContent)',
      );
      assert.deepEqual(labels, ['Full width', 'Line numbers', 'Editor gutter', 'Highlight active line', 'Fit tables to width']);
      const item = (await session.findAll('[data-slot="dropdown-menu-content"] [role="menuitemcheckbox"]'))[1];
      await item.click();
      await session.waitFor(async () => (await shown(session, '.cm-lineNumbers')) === expected, {
        message: `line numbers ${expected ? 'shown' : 'hidden'}`,
      });
      if (await shown(session, '[data-slot="dropdown-menu-content"]')) await session.keys(Keys.ESCAPE);
      await session.waitFor(async () => !(await shown(session, '[data-slot="dropdown-menu-content"][data-open]')), {
        message: 'the options menu to close',
      });
      await assertAlive(session, 'switching line numbers');
    }
    assert.equal(await docText(session), original);
  });

  test('editor: the search panel and the link completion', async () => {
    const { session } = app;
    await session.execute(`${VIEW} view.focus(); view.dispatch({ selection: { anchor: view.state.doc.length } }); return true;`);
    await session.keys(Keys.CONTROL, 'f');
    await session.waitFor(() => shown(session, '.cm-panels .cm-search, .cm-search'), { message: 'the search panel' });
    await assertAlive(session, 'opening the search panel');
    await session.keys(Keys.ESCAPE);
    await session.waitFor(async () => !(await shown(session, '.cm-search')), { message: 'the search panel to close' });

    await session.execute(`${VIEW} view.focus(); view.dispatch({ selection: { anchor: view.state.doc.length } }); return true;`);
    await (await session.find('.cm-content')).sendKeys('[[tw');
    await session.waitFor(() => shown(session, '.cm-tooltip-autocomplete'), { message: 'the link completion' });
    await assertAlive(session, 'opening the link completion');
    await session.keys(Keys.ESCAPE);
    await session.waitFor(async () => !(await shown(session, '.cm-tooltip-autocomplete')), { message: 'the completion to close' });
    await session.execute(
      `${VIEW} view.dispatch({ changes: { from: view.state.doc.length - 6, to: view.state.doc.length } }); return true;`,
    );
    await session.waitFor(async () => (await docText(session)) === original, { message: 'the typed link removed' });
  });

  test('tab bar: the switcher of many tabs and the tab context menu', async () => {
    const { session } = app;
    await (await session.find('.document-tab-label-switcher')).click();
    await session.waitFor(() => shown(session, '.document-tab-switcher-menu'), { message: 'the switcher' });
    await assertAlive(session, 'opening the switcher');
    const items = await session.findAll('.document-tab-switcher-item');
    assert.equal(items.length, 6);
    await items[0].click();
    await session.waitFor(async () => (await tabNames(session))[0] === 'one.md', { message: 'the first tab chosen in the switcher' });
    assert.equal(await shown(session, '.document-tab-switcher-menu'), false);
    await (await session.find('.document-tab-label-switcher')).click();
    await session.waitFor(() => shown(session, '.document-tab-switcher-menu'), { message: 'the switcher again' });
    await (await session.findAll('.document-tab-switcher-item'))[5].click();
    await session.waitFor(async () => (await docText(session)) === original, { message: 'the hub note chosen in the switcher' });
    assert.equal(await shown(session, '.document-tab-switcher-menu'), false);

    await rightClick(session, '.document-tab');
    await session.waitFor(() => shown(session, '.document-tab-context-menu'), { message: 'the tab context menu' });
    await assertAlive(session, 'opening the tab context menu');
    await session.keys(Keys.ESCAPE);
    await session.waitFor(async () => !(await shown(session, '.document-tab-context-menu')), { message: 'the context menu to close' });

    await rightClick(session, '.document-tab');
    const closeOthers = await session.waitFor(async () => {
      const found = await session.findAll('.document-tab-context-item');
      for (const item of found) if ((await item.text()) === 'Close Others') return item;
      return null;
    }, { message: '"Close Others"' });
    await closeOthers.click();
    await session.waitFor(async () => JSON.stringify(await tabNames(session)) === '["hub.md"]', { message: 'only the hub tab left' });
    await assertAlive(session, '"Close Others"');
  });

  test('a conflict: its actions, and the unsaved-changes dialog when its tab is closed', async () => {
    const { session } = app;
    await session.execute(`${VIEW} view.focus(); view.dispatch({ selection: { anchor: view.state.doc.length } }); return true;`);
    await (await session.find('.cm-content')).sendKeys('mine');
    await session.waitFor(async () => fs.readFileSync(hub, 'utf8').endsWith('mine'), { message: 'the typing saved' });
    // An edit and another program's write at once: the autosave finds the file changed.
    await session.execute(`${VIEW} view.dispatch({ changes: { from: view.state.doc.length, insert: ' and more' } }); return true;`);
    fs.writeFileSync(hub, 'theirs\n');
    await session.waitFor(async () => (await statusText(session)) === 'changed on disk', { timeoutMs: 6000, message: 'the conflict' });
    const actions = await session.execute('return [...document.querySelectorAll(".titlebar .quiet-action")].map((e) => e.textContent)');
    assert.deepEqual(actions.slice(0, 2), ['reload', 'overwrite']);
    await assertAlive(session, 'the conflict');

    // Closing the tab asks; "cancel" keeps the tab and the typing.
    await (await session.find('.document-tab-close')).click();
    await session.waitFor(() => shown(session, '[data-slot="dialog-content"]'), { message: 'the unsaved-changes dialog' });
    await assertAlive(session, 'opening the unsaved-changes dialog');
    const buttons = await session.findAll('[data-slot="dialog-content"] button');
    const labels = await Promise.all(buttons.map((button) => button.text()));
    assert.deepEqual(labels, ['cancel', 'discard', 'overwrite']);
    await buttons[0].click();
    await session.waitFor(async () => !(await shown(session, '[data-slot="dialog-content"]')), { message: 'the dialog to close' });
    assert.deepEqual(await tabNames(session), ['hub.md']);
    assert.match(await docText(session), /mine and more$/);
    await assertAlive(session, 'cancelling the dialog');

    // The title bar's "overwrite" writes the tab's text over the other program's.
    const overwrite = (await session.findAll('.titlebar .quiet-action'))[1];
    await overwrite.click();
    await session.waitFor(() => fs.readFileSync(hub, 'utf8').endsWith('mine and more'), { message: 'the overwrite on disk' });
    await session.waitFor(async () => (await statusText(session)) === 'saved', { message: '"saved"' });
    await assertAlive(session, 'overwriting');
  });

  test('the empty window: closing the last tab and its buttons', async () => {
    const { session } = app;
    await (await session.find('.document-tab-close')).click();
    await session.waitFor(() => shown(session, '.empty-state'), { message: 'the empty window' });
    await assertAlive(session, 'closing the last tab');
    const quick = await session.findAll('.empty-state-hint .quiet-action');
    await quick[0].click();
    await assertAlive(session, '"quick open"');
  });
});
