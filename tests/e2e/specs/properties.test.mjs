// The properties panel over frontmatter written by other programs: Windows line endings, texts of
// several lines (nested ones too), dates the calendar does not have, times with seconds, YAML's own
// spellings of numbers, keys written twice, lists at their key's own indentation, a tab after a
// key's ":", a fence line with a blank after it. Opening a property and leaving it changes no byte of the
// file; an edit changes only its own line, in the file's own line endings. A property added to a
// note without frontmatter. And a value still being typed when the note is saved or its tab closed
// from the keyboard.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { promisify } from 'node:util';
import { findWindow, launchAttached } from '../lib/attached.mjs';
import { makeHome, orvexBinary, recordOpenedUrls } from '../lib/orvex.mjs';
import { Keys } from '../lib/webdriver.mjs';
import { docText, focusedIs, focusNoteWindow, launchOnNote, openEditor, openLinkInSecondTab, openProperty, placeCursor, propertyBadge } from '../lib/editorPage.mjs';
import { assertWindowAlive, recordPageErrors, tabNames } from '../lib/page.mjs';

const FRONTMATTER = [
  '--- ',
  '# written by another program',
  'title: Trip notes',
  'home: https://example.com/docs?q=1',
  'source:\tweb clipper',
  'summary: |',
  '  first line',
  '  second line',
  'folded: >',
  '  one',
  '  two',
  'due: 2024-02-30',
  'stamp: 2024-05-01T10:20:30',
  'limit: .inf',
  'zero: 0123',
  'flow: [x, y]',
  'meta: {a: 1}',
  'nested:',
  '  text: >',
  '    folded one',
  '    folded two',
  '  n: 1',
  'dup: first',
  'dup: second',
  'tags:',
  '- trip',
  '- notes',
  'people:  # who went',
  '- name: Ann',
  '  role:  lead',
  'base: &b shared',
  'copy: *b',
  '---',
  '',
].join('\r\n');
const BODY = 'Body line one\r\n\r\nBody line two\r\n';
const EDITOR_BODY = BODY.replace(/\r\n/g, '\n');

const END = '\uE010';

/** Presses each key in turn, as typing does. */
async function tap(session, keys) {
  const actions = keys.flatMap((key) => [{ type: 'keyDown', value: key }, { type: 'keyUp', value: key }]);
  await session.call('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
  await session.call('DELETE', '/actions');
}

const shown = (session, css) => session.execute('return !!document.querySelector(arguments[0])', [css]);
const clean = async (session) => !(await shown(session, '.document-tab.is-active .dirty-dot'));

/**
 * Ctrl+A in the field `css`, which has the keyboard, and waits for the page to have selected the
 * field's whole text: what is typed next replaces it.
 */
async function selectAllIn(session, css) {
  await session.keys(Keys.CONTROL, 'a');
  await session.waitFor(
    () => session.execute('const field = document.activeElement; return !!field?.matches(arguments[0]) && getSelection().toString() === field.value', [css]),
    { message: `the text of ${css} selected` },
  ).catch(async (error) => {
    const state = await session.execute('return { focused: document.activeElement?.outerHTML.slice(0, 120), selected: getSelection().toString() }');
    throw new Error(`${error.message} (${JSON.stringify(state)})`);
  });
}

describe('properties panel over frontmatter from other programs', () => {
  const home = makeHome();
  const note = path.join(home, 'notes', 'trip.md');
  const openedUrls = recordOpenedUrls(home);
  let app;
  const onDisk = () => fs.readFileSync(note, 'utf8');
  const leaveRow = async (session) => {
    await (await session.find('.cm-content')).click();
    await session.waitFor(async () => !(await shown(session, '.doc-metadata-editor')), { message: 'the edit row to close' });
  };

  before(async () => {
    app = await launchOnNote(home, note, FRONTMATTER + BODY, { editorText: EDITOR_BODY });
    await recordPageErrors(app.session, { logged: true });
  });

  after(async () => {
    await app?.close();
  });

  test('opening a property and leaving it changes nothing, whatever its field can show', async () => {
    const { session } = app;
    const written = fs.statSync(note).mtimeMs;
    for (const key of ['title', 'home', 'summary', 'folded', 'due', 'stamp', 'limit', 'zero', 'flow', 'meta', 'nested', 'dup', 'tags', 'people', 'base', 'copy']) {
      await openProperty(session, key);
      await leaveRow(session);
      assert.ok(await clean(session), `the tab clean after leaving ${key}`);
    }
    // Longer than the autosave delay: a write would have landed.
    await new Promise((resolve) => setTimeout(resolve, 900));
    assert.equal(onDisk(), FRONTMATTER + BODY);
    assert.equal(fs.statSync(note).mtimeMs, written);
    await assertWindowAlive(session, 'opening and leaving every property', '.cm-editor');
  });

  test('a link value opens in the browser from its badge, without opening the row', async () => {
    const { session } = app;
    const before = onDisk();
    await (await session.find('.doc-metadata-badge-value-link')).click();
    await session.waitFor(() => openedUrls().length > 0, { message: 'the link handed to the browser' });
    assert.deepEqual(openedUrls(), ['https://example.com/docs?q=1']);
    assert.equal(await shown(session, '.doc-metadata-editor'), false);
    assert.equal(onDisk(), before);
    assert.ok(await clean(session), 'the tab clean');
  });

  test('an edit changes only its own line, in the line endings of the file', async () => {
    const { session } = app;
    await openProperty(session, 'title');
    await selectAllIn(session, '[aria-label="Value of title"]');
    await (await session.find('[aria-label="Value of title"]')).sendKeys('Trip notes, day 2');
    await leaveRow(session);
    const expected = FRONTMATTER.replace('title: Trip notes', 'title: Trip notes, day 2') + BODY;
    await session.waitFor(() => onDisk() === expected, { message: 'the edited title on disk' }).catch((error) => {
      throw new Error(`${error.message} (file: ${JSON.stringify(onDisk())})`);
    });
    await assertWindowAlive(session, 'editing the title', '.cm-editor');
  });

  test('Enter commits the field and closes the row', async () => {
    const { session } = app;
    // The edit before has settled (saved, and its text back in the panel).
    await session.waitFor(() => clean(session), { message: 'the edit before saved' });
    const before = onDisk();
    await openProperty(session, 'zero');
    await selectAllIn(session, '[aria-label="Value of zero"]');
    await (await session.find('[aria-label="Value of zero"]')).sendKeys('42');
    await session.keys(Keys.ENTER);
    await session.waitFor(async () => !(await shown(session, '.doc-metadata-editor')), { message: 'Enter to close the row' });
    await session.waitFor(() => onDisk() === before.replace('zero: 0123', 'zero: 42'), { message: 'the number written by Enter' }).catch((error) => {
      throw new Error(`${error.message} (file: ${JSON.stringify(onDisk())})`);
    });
  });

  test('editing a value that other keys repeat (an anchor) keeps what they show', async () => {
    const { session } = app;
    const before = onDisk();
    await openProperty(session, 'base');
    await session.keys(END);
    await (await session.find('[aria-label="Value of base"]')).sendKeys(' and changed');
    await leaveRow(session);
    const expected = before.replace('base: &b shared', 'base: shared and changed').replace('copy: *b', 'copy: shared');
    await session.waitFor(() => onDisk() === expected, { message: 'the edited anchor on disk' }).catch((error) => {
      throw new Error(`${error.message} (file: ${JSON.stringify(onDisk())})`);
    });
    assert.deepEqual(
      await session.execute('return [...document.querySelectorAll(".doc-metadata-badge")].map((e) => e.textContent).slice(-2)'),
      ['base:shared and changed', 'copy:shared'],
    );
  });

  test('Enter in a JSON field keeps the row open while the JSON is not valid', async () => {
    const { session } = app;
    const before = onDisk();
    const field = () => session.find('[aria-label="Value of meta"]');
    await openProperty(session, 'meta');
    await selectAllIn(session, '[aria-label="Value of meta"]');
    await (await field()).sendKeys('{bad');
    await session.keys(Keys.ENTER);
    await session.waitFor(() => shown(session, '.doc-properties-hint.is-error'), { message: 'the hint' });
    assert.ok(await shown(session, '.doc-metadata-editor'), 'the row still open');
    await selectAllIn(session, '[aria-label="Value of meta"]');
    await (await field()).sendKeys('{"a": 2}');
    await session.keys(Keys.ENTER);
    await session.waitFor(async () => !(await shown(session, '.doc-metadata-editor')), { message: 'Enter to close the row' });
    await session.waitFor(() => onDisk() === before.replace('meta: {a: 1}', 'meta:\r\n  a: 2'), { message: 'the JSON written' }).catch((error) => {
      throw new Error(`${error.message} (file: ${JSON.stringify(onDisk())})`);
    });
  });

  test('a number field given "1,5" keeps the stored number and says so', async () => {
    const { session } = app;
    const before = onDisk();
    const field = '[aria-label="Value of zero"]';
    await openProperty(session, 'zero');
    await selectAllIn(session, field);
    await (await session.find(field)).sendKeys('1,5');
    await session.keys(Keys.ENTER);
    await session.waitFor(() => shown(session, '.doc-properties-hint.is-error'), { message: 'the hint' });
    assert.ok(await shown(session, `${field}[aria-invalid="true"]`), 'the field marked invalid');
    assert.ok(await shown(session, '.doc-metadata-editor'), 'the row still open');
    await leaveRow(session);
    await new Promise((resolve) => setTimeout(resolve, 900));
    assert.equal(onDisk(), before);
    assert.ok(await clean(session), 'the tab clean');
  });

  test('renaming a key written twice renames the one shown and keeps the earlier line', async () => {
    const { session } = app;
    const before = onDisk();
    await openProperty(session, 'dup');
    const name = '[aria-label="Property name for dup"]';
    await (await session.find(name)).click();
    await selectAllIn(session, name);
    await (await session.find(name)).sendKeys('stage');
    await leaveRow(session);
    const expected = before.replace('dup: second\r\n', '').replace('\r\n---\r\n', '\r\nstage: second\r\n---\r\n');
    await session.waitFor(() => onDisk() === expected, { message: 'the renamed key on disk' }).catch((error) => {
      throw new Error(`${error.message} (file: ${JSON.stringify(onDisk())})`);
    });
  });

  test('a long text with a "---" in it is written so that the whole block still reads', async () => {
    const { session } = app;
    const long = `${'a'.repeat(74)} --- https://example.com/${'x'.repeat(80)}`;
    const count = () => session.execute('return document.querySelectorAll(".doc-metadata-badge").length');
    const before = await count();
    await openProperty(session, 'title');
    await selectAllIn(session, '[aria-label="Value of title"]');
    await (await session.find('[aria-label="Value of title"]')).sendKeys(long);
    await leaveRow(session);
    await session.waitFor(() => onDisk().includes(`https://example.com/${'x'.repeat(80)}`), { message: 'the long title on disk' });
    // Read back: every property still in the panel, the title whole, the body as it was.
    assert.equal(await count(), before);
    const title = await session.execute(`return [...document.querySelectorAll('.doc-metadata-badge')].map((e) => e.textContent).find((t) => t.startsWith('title:'))`);
    assert.equal(title, `title:${long}`);
    assert.ok(onDisk().endsWith(`---\r\n${BODY}`), JSON.stringify(onDisk()));
    assert.equal(await docText(session), EDITOR_BODY);
  });

  test('a date and time and a list are edited in their own fields, each changing only its own line', async () => {
    const { session } = app;
    let expected = onDisk();
    const expectOnDisk = (step) =>
      session.waitFor(() => onDisk() === expected, { message: step }).catch((error) => {
        throw new Error(`${error.message} (file: ${JSON.stringify(onDisk())})`);
      });
    // The field shows the time without its seconds; the month typed first, as the field takes it.
    await openProperty(session, 'stamp');
    await tap(session, ['0', '6']);
    await leaveRow(session);
    expected = expected.replace('stamp: 2024-05-01T10:20:30', 'stamp: 2024-06-01T10:20');
    await expectOnDisk('the date and time on disk');
    // A list, written at its key's own indentation as the note's other lists are: a value typed
    // and added by a click on the offer to create it, another removed with its chip's "x".
    await openProperty(session, 'flow');
    await (await session.find('[aria-label="Value of flow"]')).sendKeys('z');
    await (await session.waitFor(async () => (await session.findAll('.doc-properties-tag-suggestion'))[0], { message: 'the offer to add the value' })).click();
    expected = expected.replace('flow: [x, y]', 'flow:\r\n- x\r\n- y\r\n- z');
    await expectOnDisk('the added value on disk');
    await (await session.find('[aria-label="Remove x"]')).click();
    expected = expected.replace('- x\r\n', '');
    await expectOnDisk('the removed value on disk');
    await leaveRow(session);
    await assertWindowAlive(session, 'the date and time and the list', '.cm-editor');
  });

  test('a click on another property, a link or "Add property" while a row is open acts at once', async () => {
    const { session } = app;
    const before = onDisk();
    const urls = openedUrls().length;
    const control = async (css) => (await session.findAll(css))[0];
    // The row closes on the press and what followed it moves: the click still opens the property.
    await openProperty(session, 'title');
    await (await propertyBadge(session, 'zero')).click();
    await session.waitFor(() => focusedIs(session, '[aria-label="Value of zero"]'), { message: 'the property clicked opened' });
    await (await control('.doc-metadata-badge-value-link')).click();
    await session.waitFor(() => openedUrls().length === urls + 1, { message: 'the link opened' });
    await openProperty(session, 'title');
    await (await control('.doc-metadata-add-button')).click();
    await session.waitFor(() => focusedIs(session, '[aria-label="Property name for property"]'), { message: 'the property added' });
    await session.keys(Keys.ESCAPE);
    await session.waitFor(() => onDisk() === before, { message: 'the file as it was' });
    // A click on a part of the row that takes no focus (a chip's text) keeps the row open, with
    // the keyboard in the value's field.
    await openProperty(session, 'tags');
    await (await control('.doc-properties-chip-text')).click();
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.ok(await shown(session, '.doc-metadata-editor'), 'the row still open');
    assert.ok(await focusedIs(session, '[aria-label="Value of tags"]'), 'the keyboard in the tag field');
    await leaveRow(session);
    assert.equal(onDisk(), before);
  });
});

describe('adding a property to a note without frontmatter', () => {
  const home = makeHome();
  const note = path.join(home, 'notes', 'plain.md');
  const TEXT = 'Plain body\n';
  let app;
  const onDisk = () => fs.readFileSync(note, 'utf8');
  const nameField = '[aria-label="Property name for property"]';
  const addPropertyBySlash = async (session) => {
    await placeCursor(session, '\u0000'); // text the note does not hold: the end of the note
    await tap(session, [...'/property']);
    await session.waitFor(() => shown(session, '[data-slash-option="add-property"][data-selected="true"]'), { message: 'Add property offered' });
    await session.keys(Keys.ENTER);
    await session.waitFor(() => focusedIs(session, nameField), { message: 'the new name field focused' });
  };

  before(async () => {
    app = await launchOnNote(home, note, TEXT);
    await recordPageErrors(app.session, { logged: true });
  });

  after(async () => {
    await app?.close();
  });

  test('"/" then "Add property" opens the name field; Escape takes the block away again', async () => {
    const { session } = app;
    await addPropertyBySlash(session);
    assert.equal(await docText(session), TEXT);
    await session.keys(Keys.ESCAPE);
    await session.waitFor(async () => !(await shown(session, '.doc-metadata-panel')), { message: 'the panel gone with the block' });
    await session.waitFor(() => focusedIs(session, '.cm-content'), { message: 'the keyboard back in the text' });
    await new Promise((resolve) => setTimeout(resolve, 900));
    assert.equal(onDisk(), TEXT);
    assert.equal(await docText(session), TEXT);
  });

  test('"/" then "Add property", a name and a value give the note its frontmatter', async () => {
    const { session } = app;
    await addPropertyBySlash(session);
    await (await session.find(nameField)).sendKeys('status');
    await session.keys('\uE004'); // Tab
    await session.waitFor(() => focusedIs(session, '[aria-label="Value of property"]'), { message: 'the value field focused' });
    await (await session.find('[aria-label="Value of property"]')).sendKeys('draft');
    await (await session.find('.cm-content')).click();
    await session.waitFor(() => onDisk() === `---\nstatus: draft\n---\n${TEXT}`, { message: 'the property on disk' }).catch((error) => {
      throw new Error(`${error.message} (file: ${JSON.stringify(onDisk())})`);
    });
    assert.equal(await docText(session), TEXT);
    await assertWindowAlive(session, 'adding a property by "/"', '.cm-editor');
  });
});

describe('a property still being typed in when its note is saved or its tab closed from the keyboard', () => {
  const home = makeHome();
  const notes = path.join(home, 'notes');
  const first = path.join(notes, 'first.md');
  const second = path.join(notes, 'second.md');
  const FIRST = '---\ntitle: First\n---\nSee [[second]]\n';
  const SECOND = '---\ntitle: Second\n---\nSecond body\n';
  // Keys the window's menu acts on (Ctrl+S) come from the keyboard itself, not from the driver.
  const sendKeys = process.env.ORVEX_TEST_KEYS ?? path.join(path.dirname(orvexBinary), 'tests', 'orvex-test-keys');
  let app;

  before(async () => {
    fs.mkdirSync(notes, { recursive: true });
    fs.writeFileSync(first, FIRST);
    fs.writeFileSync(second, SECOND);
    app = await launchAttached({ args: [first], home });
    await findWindow(app.session, 'main');
    await openEditor(app.session, 'See [[second]]\n');
    await focusNoteWindow(app.session, 'first.md');
    await recordPageErrors(app.session, { logged: true });
  });

  after(async () => {
    await app?.close();
  });

  test('Ctrl+S saves what the field holds', async () => {
    const { session } = app;
    await openProperty(session, 'title');
    await (await session.find('[aria-label="Value of title"]')).sendKeys(', saved');
    await promisify(execFile)(sendKeys, [String(app.program.pid), 'first.md', 'ctrl+s']);
    await session.waitFor(() => fs.readFileSync(first, 'utf8') === FIRST.replace('First', 'First, saved'), { message: 'the typed value saved' });
  });

  test('Ctrl+W writes what the field holds into its own note, never into the next one', async () => {
    const { session } = app;
    // The second note in a tab of its own (Ctrl+Enter on the link), then the first one again.
    await openLinkInSecondTab(session, 'second', 'See');
    await session.waitFor(async () => (await docText(session)) === 'Second body\n', { message: 'the second note shown' });
    await (await session.findAll('.document-tab'))[0].click();
    await session.waitFor(async () => (await docText(session))?.startsWith('See'), { message: 'the first note again' });

    const before = fs.readFileSync(first, 'utf8');
    await openProperty(session, 'title');
    await (await session.find('[aria-label="Value of title"]')).sendKeys(' and closed');
    await session.keys(Keys.CONTROL, 'w');
    await session.waitFor(async () => JSON.stringify(await tabNames(session)) === '["second.md"]', { message: 'the first tab closed' });
    await session.waitFor(() => fs.readFileSync(first, 'utf8') === before.replace('title: First, saved', 'title: First, saved and closed'), {
      message: 'the typed value in its own note',
    }).catch((error) => {
      throw new Error(`${error.message} (file: ${JSON.stringify(fs.readFileSync(first, 'utf8'))})`);
    });
    // The second note shows its own title, with no row open over it; leaving writes nothing there.
    assert.equal(await session.execute('return !!document.querySelector(".doc-metadata-editor")'), false);
    assert.deepEqual(await session.execute('return [...document.querySelectorAll(".doc-metadata-badge")].map((e) => e.textContent)'), ['title:Second']);
    await (await session.find('.cm-content')).click();
    await new Promise((resolve) => setTimeout(resolve, 900));
    assert.equal(fs.readFileSync(second, 'utf8'), SECOND);
    await assertWindowAlive(session, 'closing a tab with a property being typed in', '.cm-editor');
  });
});
