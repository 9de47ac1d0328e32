// Input in live preview in the real program, as a user drives it: a cut of several selections
// takes them all and a paste puts them back, links into the same note move the cursor to their
// heading or block id, a heading completed while an alias is typed keeps the alias, the find panel
// replaces LaTeX commands as typed, and a Ctrl-click on a link with a percent-encoded destination
// opens the note it names at the heading it names. A task or a wikilink written in code is an
// example, shown as written, that no click or key toggles or opens, and a link to a "file:" or
// "javascript:" URL never becomes a new note.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launch, makeHome } from '../lib/orvex.mjs';
import { Keys } from '../lib/webdriver.mjs';
import { docText, focusNoteWindow, launchOnNote, openEditor, placeCursor, VIEW } from '../lib/editorPage.mjs';
import { assertWindowAlive, recordPageErrors } from '../lib/page.mjs';

const BODY = [
  '# Notes',
  '',
  'Fish fish fishy fish.',
  '',
  'Go to [[#Part two]] or [[#^ref-9]].',
  '',
  'Angles $\\alpha + \\beta$ and $\\alpha^2$.',
  '',
  'more text',
  '',
  'Minutes in [the meeting](./Meeting%20notes.md#Agenda).',
  '',
  '## Part two',
  '',
  'a referenced line ^ref-9',
  '',
  'end',
].join('\n');

const MINUTES = '# Minutes\n\nintro\n\n## Agenda\n\nitems\n';

const PANEL = '.orvex-cm-search-panel';
const cursorLine = (session) =>
  session.execute(`${VIEW} const head = view.state.selection.main.head; const line = view.state.doc.lineAt(head); return [line.text, head - line.from];`);

describe('input in live preview', () => {
  const home = makeHome();
  const note = path.join(home, 'notes', 'input.md');
  let app;
  let body = BODY;
  const expectBody = async (session, step) => {
    await session.waitFor(async () => (await docText(session)) === body, {
      message: `${step} in the note (now ${JSON.stringify((await docText(session)).split('\n').filter((line, i) => line !== body.split('\n')[i]))})`,
    });
    await session.waitFor(() => fs.readFileSync(note, 'utf8') === body, { message: `${step} on disk` });
  };

  before(async () => {
    fs.mkdirSync(path.dirname(note), { recursive: true });
    fs.writeFileSync(note, BODY);
    fs.writeFileSync(path.join(home, 'notes', 'Meeting notes.md'), MINUTES);
    app = await launch({ args: [note], home });
    await openEditor(app.session, BODY);
    await focusNoteWindow(app.session, 'input.md');
    await recordPageErrors(app.session, { logged: true });
  });

  after(async () => {
    await app?.close();
  });

  test('a cut of every match selected by the find panel takes them all, and a paste puts them back', async () => {
    const { session } = app;
    await placeCursor(session, 'Fish fish');
    await session.keys(Keys.CONTROL, 'f');
    await session.waitFor(() => session.execute(`return document.activeElement?.matches('${PANEL} input[name="search"]') ?? false`), {
      message: 'the find field focused',
    });
    await (await session.find(`${PANEL} input[name="search"]`)).sendKeys('fish');
    await (await session.find(`${PANEL} button[name="select"]`)).click();
    await session.waitFor(async () => (await session.execute(`${VIEW} return view.state.selection.ranges.length`)) === 4, { message: 'four matches selected' });
    await session.execute(`${VIEW} view.focus(); return true;`);
    await session.keys(Keys.CONTROL, 'x');
    body = BODY.replace('Fish fish fishy fish.', '  y .');
    await expectBody(session, 'the cut');
    // One line of the clipboard for each cursor: the paste restores every match in its place.
    await session.keys(Keys.CONTROL, 'v');
    body = BODY;
    await expectBody(session, 'the paste');
    await (await session.find(`${PANEL} button[name="close"]`)).click();
    await assertWindowAlive(session, 'the cut and paste', '.cm-editor');
  });

  test('a click on a link to a heading of this note, and Ctrl+Enter on one to a block id, move the cursor there', async () => {
    const { session } = app;
    await placeCursor(session, 'end');
    const link = await session.waitFor(
      () => session.execute(`return [...document.querySelectorAll('.cm-wikilink-existing')].find((e) => e.textContent === '#Part two') ?? null`),
      { message: 'the rendered link to the heading' },
    );
    const [element] = Object.values(link);
    await session.execute('arguments[0].scrollIntoView({ block: "center" }); return true;', [link]);
    await session.pointer({ id: element }, 0);
    await session.waitFor(async () => JSON.stringify(await cursorLine(session)) === JSON.stringify(['## Part two', 0]), {
      message: `the cursor on the heading (now ${JSON.stringify(await cursorLine(session))})`,
    });

    await placeCursor(session, '[[#^ref-9]]', 4);
    await session.keys(Keys.CONTROL, Keys.ENTER);
    await session.waitFor(async () => JSON.stringify(await cursorLine(session)) === JSON.stringify(['a referenced line ^ref-9', 18]), {
      message: `the cursor on the block id (now ${JSON.stringify(await cursorLine(session))})`,
    });
    assert.equal(await docText(session), body);
    await assertWindowAlive(session, 'the links', '.cm-editor');
  });

  test('Enter on a heading offered while an alias is typed completes the heading and keeps the alias', async () => {
    const { session } = app;
    await placeCursor(session, 'more text', 'more text'.length);
    await (await session.find('.cm-content')).sendKeys(' [[#Par|my words');
    await session.waitFor(
      () => session.execute(`return [...document.querySelectorAll('.cm-tooltip-autocomplete li')].map((e) => e.textContent).join() === 'Part two'`),
      { message: 'the heading offered' },
    );
    // The list takes no key in the first moments after it changed.
    await new Promise((resolve) => setTimeout(resolve, 400));
    await session.keys(Keys.ENTER);
    body = body.replace('more text', 'more text [[#Part two|my words]]');
    await expectBody(session, 'the completed link');
    await assertWindowAlive(session, 'the completion', '.cm-editor');
  });

  test('replace all writes a LaTeX command as typed, and one undo takes it back', async () => {
    const { session } = app;
    await placeCursor(session, 'Angles');
    await session.keys(Keys.CONTROL, 'f');
    const fill = async (name, text) => {
      const field = await session.find(`${PANEL} input[name="${name}"]`);
      await field.click();
      await session.keys(Keys.CONTROL, 'a');
      await field.sendKeys(text);
    };
    await fill('search', '\\alpha');
    await fill('replace', '\\theta_\\nu');
    await (await session.find(`${PANEL} button[name="replaceAll"]`)).click();
    const unchanged = body;
    body = body.replace('$\\alpha + \\beta$ and $\\alpha^2$', '$\\theta_\\nu + \\beta$ and $\\theta_\\nu^2$');
    await expectBody(session, 'the replaced command');
    await session.execute(`${VIEW} view.focus(); return true;`);
    await session.keys(Keys.CONTROL, 'z');
    body = unchanged;
    await expectBody(session, 'the undone replacement');
    await assertWindowAlive(session, 'the replacement', '.cm-editor');
  });

  test('a Ctrl-click on a link whose destination is percent-encoded opens the note it names, at the heading it names', async () => {
    const { session } = app;
    await placeCursor(session, 'end');
    const label = await session.waitFor(
      () => session.execute(`return [...document.querySelectorAll('.cm-line span')].find((e) => e.textContent === 'the meeting' && !e.children.length) ?? null`),
      { message: 'the rendered link label' },
    );
    const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
    await session.call('POST', '/actions', {
      actions: [
        { type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: Keys.CONTROL }, { type: 'pause', duration: 0 }, { type: 'pause', duration: 0 }, { type: 'keyUp', value: Keys.CONTROL }] },
        {
          type: 'pointer',
          id: 'mouse',
          parameters: { pointerType: 'mouse' },
          actions: [{ type: 'pointerMove', duration: 0, origin: { [ELEMENT]: label[ELEMENT] }, x: 0, y: 0 }, { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }],
        },
      ],
    });
    await session.call('DELETE', '/actions');
    await session.waitFor(() => session.execute(`return document.querySelector('.document-tab.is-active .document-tab-name')?.textContent === 'Meeting notes.md'`), {
      message: 'the linked note open',
    });
    await session.waitFor(async () => (await docText(session)) === MINUTES, { message: 'the linked note shown' });
    await session.waitFor(async () => JSON.stringify(await cursorLine(session)) === JSON.stringify(['## Agenda', 0]), {
      message: `the cursor on the linked heading (now ${JSON.stringify(await cursorLine(session))})`,
    });
    assert.deepEqual(fs.readdirSync(path.dirname(note)).sort(), ['Meeting notes.md', 'input.md']);
    await assertWindowAlive(session, 'the link', '.cm-editor');
  });
});

describe('examples in code and links of other schemes', () => {
  const home = makeHome();
  const folder = path.join(home, 'notes');
  const note = path.join(folder, 'examples.md');
  const BODY = [
    '# Examples',
    '',
    '```',
    '- [ ] code task',
    '[[Code example]]',
    '```',
    '',
    'Inline `[[Inline example]]` and [a file](file:///etc/passwd) and [a script](javascript:alert(1)).',
    '',
    '- [ ] real task',
    '',
    'Then [[Made here]].',
  ].join('\n');
  let app;

  before(async () => {
    app = await launchOnNote(home, note, BODY);
    await recordPageErrors(app.session, { logged: true });
  });

  after(async () => {
    await app?.close();
  });

  // A press and release of the primary button on `needle` + `offset` as the editor lays it out.
  const clickAt = async (session, needle, offset, { ctrl = false } = {}) => {
    const at = await session.execute(
      `${VIEW} const pos = view.state.doc.toString().indexOf(arguments[0]) + arguments[1];
       const rect = view.coordsAtPos(pos); return rect && { x: Math.round(rect.left + 1), y: Math.round((rect.top + rect.bottom) / 2) };`,
      [needle, offset],
    );
    assert.ok(at, `"${needle}" laid out`);
    const mouse = { type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
      actions: [{ type: 'pointerMove', duration: 0, origin: 'viewport', ...at }, { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }] };
    const keys = { type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: Keys.CONTROL }, { type: 'pause', duration: 0 }, { type: 'pause', duration: 0 }, { type: 'keyUp', value: Keys.CONTROL }] };
    await session.call('POST', '/actions', { actions: ctrl ? [keys, mouse] : [mouse] });
    await session.call('DELETE', '/actions');
  };
  const activeTab = (session) => session.execute(`return document.querySelector('.document-tab.is-active .document-tab-name')?.textContent ?? null`);
  const shownLines = (session) => session.execute(`return [...document.querySelectorAll('.cm-content .cm-line')].map((line) => line.textContent)`);

  test('a task and wikilinks written in code show as written, and no click or key toggles or opens them', async () => {
    const { session } = app;
    await placeCursor(session, 'Then');
    const lines = await session.waitFor(async () => {
      const shown = await shownLines(session);
      return shown.includes('- [ ] code task') && shown.includes('[[Code example]]') ? shown : null;
    }, { message: `the code shown as written (now ${JSON.stringify(await shownLines(session))})` });
    assert.ok(lines.some((line) => line.includes('[[Inline example]]')), JSON.stringify(lines));
    assert.equal(await session.execute('return document.querySelectorAll(".cm-task-checkbox-widget").length'), 1, 'one checkbox: the real task');

    await clickAt(session, '- [ ] code task', 3);
    await clickAt(session, '[[Code example]]', 4);
    await clickAt(session, '[[Inline example]]', 4, { ctrl: true });
    await placeCursor(session, '[[Code example]]', 4);
    await session.keys(Keys.CONTROL, Keys.ENTER);
    await placeCursor(session, '- [ ] code task', 8);
    await session.keys(Keys.CONTROL, Keys.SHIFT, 'x');
    // The key after them does act: by then every click and key above has had its turn. Mod-Enter
    // in the code did what it does away from a link: it started a new line.
    await placeCursor(session, '- [ ] real task', 8);
    await session.keys(Keys.CONTROL, Keys.SHIFT, 'x');
    const toggled = BODY.replace('[[Code example]]\n', '[[Code example]]\n\n').replace('- [ ] real task', '- [x] real task');
    await session.waitFor(async () => (await docText(session)) === toggled, { message: `only the real task toggled (now ${JSON.stringify(await docText(session))})` });
    assert.equal(await activeTab(session), 'examples.md');
    await session.waitFor(() => fs.readFileSync(note, 'utf8') === toggled, { message: 'the toggle on disk' });
    assert.deepEqual(fs.readdirSync(folder), ['examples.md']);
    await assertWindowAlive(session, 'the clicks on code', '.cm-editor');
  });

  test('a Ctrl-click on a link to a "file:" or "javascript:" URL makes no note', async () => {
    const { session } = app;
    await placeCursor(session, 'Then');
    await clickAt(session, 'a file', 2, { ctrl: true });
    await clickAt(session, 'a script', 2, { ctrl: true });
    // A wikilink to a missing note, clicked after them, does make its note.
    await clickAt(session, 'Made here', 2, { ctrl: true });
    await session.waitFor(async () => (await activeTab(session)) === 'Made here.md', { message: 'the linked note made and opened' });
    assert.deepEqual(fs.readdirSync(folder).sort(), ['Made here.md', 'examples.md']);
    await assertWindowAlive(session, 'the clicks on links', '.cm-editor');
  });
});
