// Every control of the markdown editor's page, clicked once in the real program: the selection
// toolbar (its toggles, "Turn into" and the link panel), the properties panel (add, rename, typed
// editors, Escape, an unchanged commit, invalid YAML), each button and option of the find panel,
// the slash menu picked by keys and by filtering, and several cursors made with the mouse. Each
// step checks what the note shows and what lands on disk, and that nothing was thrown in the page.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launch, makeHome } from '../lib/orvex.mjs';
import { Keys } from '../lib/webdriver.mjs';
import { docText, focusedIs, focusNoteWindow, openEditor, openProperty, placeCursor, VIEW } from '../lib/editorPage.mjs';
import { assertWindowAlive, recordPageErrors } from '../lib/page.mjs';

const FRONTMATTER = ['---', 'title: Hello', 'count: 3.50', 'done: false', 'due: 2024-05-01', 'tags: [a, b]', '---', ''].join('\n');
const BODY = ['# Controls', '', 'alpha beta gamma', '', 'see [x] here', '', 'Fish fish fishy fish.', '', '- list', '    - nested item', '', 'end'].join('\n');
const BROKEN = '---\ntitle: [unclosed\n---\nbroken body\n';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
const QUICK_OPEN = 'input[placeholder="Search files, commands, or dates..."]';

const ARROW_UP = '\uE013';
const ARROW_RIGHT = '\uE014';
const ARROW_DOWN = '\uE015';
const BACKSPACE = '\uE003';
const TAB = '\uE004';
const END = '\uE010';

const shown = (session, css) => session.execute('return !!document.querySelector(arguments[0])', [css]);
const texts = (session, css) => session.execute('return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent.trim())', [css]);
/** The active tab has no unsaved changes. */
const clean = async (session) => !(await shown(session, '.document-tab.is-active .dirty-dot'));

/** Presses each key in turn (not as a chord), `Shift` held throughout when `shift` is set. */
async function tap(session, keys, { shift = false } = {}) {
  const actions = [];
  if (shift) actions.push({ type: 'keyDown', value: Keys.SHIFT });
  for (const key of keys) actions.push({ type: 'keyDown', value: key }, { type: 'keyUp', value: key });
  if (shift) actions.push({ type: 'keyUp', value: Keys.SHIFT });
  await session.call('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
  await session.call('DELETE', '/actions');
}

/** Selects the first `needle` of the note with Shift+Right from its start, as the keyboard does. */
async function selectWithKeys(session, needle) {
  await placeCursor(session, needle);
  await tap(session, Array(needle.length).fill(ARROW_RIGHT), { shift: true });
  await session.waitFor(() => selectedText(session).then((text) => text === needle), { message: `"${needle}" selected` });
}

/** Selects the first `word` of the note with a double click of the mouse in its middle. */
async function selectWithMouse(session, word) {
  const { x, y } = await session.execute(
    `${VIEW} const at = view.state.doc.toString().indexOf(arguments[0]) + Math.floor(arguments[0].length / 2);
     const box = view.coordsAtPos(at); return { x: Math.round(box.left), y: Math.round((box.top + box.bottom) / 2) };`,
    [word],
  );
  const click = [{ type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }];
  await session.call('POST', '/actions', {
    actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [{ type: 'pointerMove', duration: 0, origin: 'viewport', x, y }, ...click, ...click] }],
  });
  await session.call('DELETE', '/actions');
  await session.waitFor(() => selectedText(session).then((text) => text === word), { message: `"${word}" selected by the mouse` });
}

const selectedText = (session) => session.execute(`${VIEW} const { from, to } = view.state.selection.main; return view.state.sliceDoc(from, to);`);

/** The selection's ranges as [offset from the start of `line`, text] pairs. */
const selectionsIn = (session, line) =>
  session.execute(
    `${VIEW} const start = view.state.doc.toString().indexOf(arguments[0]);
     return view.state.selection.ranges.map((r) => [r.from - start, view.state.sliceDoc(r.from, r.to)]);`,
    [line],
  );

const assertAlive = (session, step) => assertWindowAlive(session, step, '.cm-editor');

describe('controls of the markdown editor', () => {
  const home = makeHome();
  const note = path.join(home, 'notes', 'controls.md');
  const broken = path.join(home, 'notes', 'broken.md');
  let app;
  /** What the note on disk should hold; each step updates it and waits for the file to match. */
  let body = BODY;
  let frontmatter = FRONTMATTER;
  const onDisk = () => fs.readFileSync(note, 'utf8');
  const expectOnDisk = (session, step) =>
    session.waitFor(() => onDisk() === frontmatter + body, { message: `${step} on disk (file: ${JSON.stringify(onDisk())})` });
  const expectBody = async (session, step) => {
    await session.waitFor(async () => (await docText(session)) === body, { message: `${step} in the note` });
    await expectOnDisk(session, step);
  };

  before(async () => {
    fs.mkdirSync(path.dirname(note), { recursive: true });
    fs.writeFileSync(note, FRONTMATTER + BODY);
    fs.writeFileSync(broken, BROKEN);
    // Quick open finds the notes folder's notes (the note with invalid YAML is opened through it).
    fs.mkdirSync(path.join(home, '.orvex'), { recursive: true });
    fs.writeFileSync(path.join(home, '.orvex', 'settings.json'), JSON.stringify({ quickOpenContextFolders: [path.dirname(note)] }));
    app = await launch({ args: [note], home });
    await openEditor(app.session, BODY);
    await focusNoteWindow(app.session, 'controls.md');
    // Errors thrown or logged anywhere in the page from here on.
    await recordPageErrors(app.session, { logged: true });
  });

  after(async () => {
    await app?.close();
  });

  test('selection toolbar: each toggle on and off, "Turn into" and the link panel', async () => {
    const { session } = app;
    const button = (label) => session.find(`.orvex-selection-toolbar [aria-label="${label}"]`);
    const pressed = async (label) => (await (await button(label)).attribute('aria-pressed')) === 'true';

    // Each toggle wraps the selected word, shows as pressed, and a second click unwraps it.
    for (const [label, marked] of [
      ['Bold', '**beta**'],
      ['Italic', '*beta*'],
      ['Strikethrough', '~~beta~~'],
      ['Highlight', '==beta=='],
      ['Math', '$beta$'],
    ]) {
      await selectWithKeys(session, 'beta');
      await session.waitFor(() => shown(session, '.orvex-selection-toolbar'), { message: 'the selection toolbar' });
      assert.equal(await pressed(label), false, `${label} not pressed before`);
      await (await button(label)).click();
      body = BODY.replace('beta', marked);
      await expectBody(session, label);
      assert.equal(await selectedText(session), 'beta', `${label}: the word stays selected`);
      await session.waitFor(() => pressed(label), { message: `${label} shown as pressed` });
      await (await button(label)).click();
      await session.waitFor(async () => (await docText(session)) === BODY, { message: `${label} off in the note` });
      await assertAlive(session, label);
    }
    // Inline code: the toolbar does not show over code, so the mark is taken back with Ctrl+Z.
    await selectWithKeys(session, 'beta');
    await (await button('Inline code')).click();
    body = BODY.replace('beta', '`beta`');
    await expectBody(session, 'Inline code');
    await session.waitFor(async () => !(await shown(session, '.orvex-selection-toolbar')), { message: 'no toolbar over code' });
    await session.keys(Keys.CONTROL, 'z');
    body = BODY;
    await expectBody(session, 'Inline code undone');
    // Ctrl+Shift+H highlights the selection from the keyboard, and takes the highlight off again.
    await selectWithKeys(session, 'beta');
    await session.keys(Keys.CONTROL, Keys.SHIFT, 'h');
    body = BODY.replace('beta', '==beta==');
    await expectBody(session, 'Ctrl+Shift+H');
    await session.waitFor(() => pressed('Highlight'), { message: 'Highlight shown as pressed after Ctrl+Shift+H' });
    await session.keys(Keys.CONTROL, Keys.SHIFT, 'h');
    body = BODY;
    await expectBody(session, 'Ctrl+Shift+H again');

    // "Turn into": each entry rewrites the line's prefix; the menu checks the kind the line has.
    for (const [checked, entry, line] of [
      ['Text', 'Heading 1', '# alpha beta gamma'],
      ['Heading 1', 'Heading 3', '### alpha beta gamma'],
      ['Heading 3', 'Numbered list', '1. alpha beta gamma'],
      ['Numbered list', 'Quote', '> alpha beta gamma'],
      ['Quote', 'Heading 2', '## alpha beta gamma'],
      ['Heading 2', 'Bulleted list', '- alpha beta gamma'],
      ['Bulleted list', 'Text', 'alpha beta gamma'],
    ]) {
      await selectWithKeys(session, 'beta');
      await (await button('Turn into')).click();
      await session.waitFor(() => shown(session, '[data-slot="dropdown-menu-content"] [role="menuitem"]'), { message: 'the "Turn into" menu' });
      await assertAlive(session, 'opening "Turn into"');
      const items = await session.findAll('[data-slot="dropdown-menu-content"] [role="menuitem"]');
      const labels = await Promise.all(items.map((item) => item.text()));
      assert.deepEqual(labels, ['Text', 'Heading 1', 'Heading 2', 'Heading 3', 'Bulleted list', 'Numbered list', 'Task list', 'Quote']);
      assert.deepEqual(await texts(session, '[data-slot="dropdown-menu-content"] [role="menuitem"]:has(.lucide-check)'), [checked]);
      await items[labels.indexOf(entry)].click();
      body = BODY.replace('alpha beta gamma', line);
      await expectBody(session, `"Turn into" ${entry}`);
      await session.waitFor(async () => !(await shown(session, '[data-slot="dropdown-menu-content"][data-open]')), { message: 'the menu to close' });
    }
    // An item of a nested list is read as a list item and keeps its indentation.
    for (const [checked, entry, line] of [
      ['Bulleted list', 'Task list', '    - [ ] nested item'],
      ['Task list', 'Bulleted list', '    - nested item'],
    ]) {
      await selectWithKeys(session, 'nested');
      await (await button('Turn into')).click();
      await session.waitFor(() => shown(session, '[data-slot="dropdown-menu-content"] [role="menuitem"]'), { message: 'the "Turn into" menu' });
      assert.deepEqual(await texts(session, '[data-slot="dropdown-menu-content"] [role="menuitem"]:has(.lucide-check)'), [checked]);
      const items = await session.findAll('[data-slot="dropdown-menu-content"] [role="menuitem"]');
      const labels = await Promise.all(items.map((item) => item.text()));
      await items[labels.indexOf(entry)].click();
      body = BODY.replace('    - nested item', line);
      await expectBody(session, `"Turn into" ${entry} on a nested item`);
      await session.waitFor(async () => !(await shown(session, '[data-slot="dropdown-menu-content"][data-open]')), { message: 'the menu to close' });
      // The keyboard is back in the text, not on the menu's button.
      await session.waitFor(() => focusedIs(session, '.cm-content'), { message: `the editor focused after "Turn into" ${entry}` });
    }
    // So Ctrl+Z takes the last change back at once, and Ctrl+Y makes it again.
    await session.keys(Keys.CONTROL, 'z');
    await session.waitFor(async () => (await docText(session)) === BODY.replace('    - nested item', '    - [ ] nested item'), { message: 'Ctrl+Z after "Turn into"' });
    await session.keys(Keys.CONTROL, 'y');
    await expectBody(session, 'Ctrl+Y after Ctrl+Z');
    // The link panel: the destination is percent-encoded and the label escaped, as written on disk.
    const panel = '[role="dialog"][aria-label="Link"]';
    for (const [selected, destination, link] of [
      ['beta', 'https://example.com/a b(c)', '[beta](https://example.com/a%20b%28c%29)'],
      ['[x]', './my notes/plan (1).md', '[\\[x\\]](./my%20notes/plan%20%281%29.md)'],
    ]) {
      await selectWithKeys(session, selected);
      await (await button('Link')).click();
      await session.waitFor(() => focusedIs(session, `${panel} input`), { message: 'the link panel focused' });
      assert.equal(await (await session.find(`${panel} input`)).attribute('value'), 'https://');
      await session.keys(Keys.CONTROL, 'a');
      await (await session.find(`${panel} input`)).sendKeys(destination);
      await session.keys(Keys.ENTER);
      await session.waitFor(async () => !(await shown(session, panel)), { message: 'the link panel to close' });
      body = body.replace(selected, link);
      await expectBody(session, `the link over "${selected}"`);
      await assertAlive(session, `linking "${selected}"`);
    }
    // The panel opened on that link shows its destination; a new one replaces only the destination,
    // the label staying as written.
    await selectWithKeys(session, '\\[x\\]');
    await (await button('Link')).click();
    await session.waitFor(() => focusedIs(session, `${panel} input`), { message: 'the link panel focused on the link' });
    assert.equal(await (await session.find(`${panel} input`)).attribute('value'), './my%20notes/plan%20%281%29.md');
    await session.keys(Keys.CONTROL, 'a');
    await (await session.find(`${panel} input`)).sendKeys('./plan.md');
    await session.keys(Keys.ENTER);
    await session.waitFor(async () => !(await shown(session, panel)), { message: 'the link panel to close' });
    body = body.replace('(./my%20notes/plan%20%281%29.md)', '(./plan.md)');
    await expectBody(session, 'the link given a new destination');
    // A note found by its name in the panel's list links to its path.
    await selectWithKeys(session, 'here');
    await (await button('Link')).click();
    await session.waitFor(() => focusedIs(session, `${panel} input`), { message: 'the link panel focused' });
    await session.keys(Keys.CONTROL, 'a');
    await (await session.find(`${panel} input`)).sendKeys('brok');
    const entry = await session.waitFor(async () => (await session.findAll(`${panel} .orvex-link-panel-entry`))[0], { message: 'the note offered' });
    assert.deepEqual(await texts(session, `${panel} .orvex-link-panel-name`), ['broken']);
    await entry.click();
    body = body.replace('here', '[here](./broken.md)');
    await expectBody(session, 'the link to a note');

    // Escape closes the panel and writes nothing (the word chosen with the mouse this time).
    await selectWithMouse(session, 'gamma');
    await (await button('Link')).click();
    await session.waitFor(() => focusedIs(session, `${panel} input`), { message: 'the link panel focused' });
    await (await session.find(`${panel} input`)).sendKeys('nowhere');
    // No note is listed for that text: Tab and Shift+Tab leave the keyboard in the field.
    await tap(session, [TAB, TAB]);
    await tap(session, [TAB], { shift: true });
    await tap(session, ['X']);
    await session.waitFor(async () => (await focusedIs(session, `${panel} input`)) && (await (await session.find(`${panel} input`)).attribute('value')) === 'nowhereX', {
      message: 'the keyboard still in the link field after Tab',
    });
    await session.keys(Keys.ESCAPE);
    await session.waitFor(async () => !(await shown(session, panel)), { message: 'Escape to close the link panel' });
    assert.equal(await docText(session), body);
    assert.ok(await clean(session), 'the tab clean after Escape');
    assert.equal(onDisk(), frontmatter + body);
    // The text has the keyboard back, with the word still selected: typing replaces it.
    await session.waitFor(() => focusedIs(session, '.cm-content'), { message: 'the editor focused after Escape' });
    await tap(session, ['Z']);
    await session.waitFor(async () => (await docText(session)) === body.replace('gamma', 'Z'), { message: 'the typed letter over the selected word' });
    await session.keys(Keys.CONTROL, 'z');
    await expectBody(session, 'the word back');
    await assertAlive(session, 'Escape in the link panel');
  });

  test('find panel: next, previous, all, the three options, replace, replace all and close', async () => {
    const { session } = app;
    const line = 'Fish fish fishy fish.';
    const panel = '.orvex-cm-search-panel';
    // A button or option by its name (the replace field and the "replace" button share theirs).
    const press = async (name) => (await session.find(`${panel} button[name="${name}"], ${panel} input[type="checkbox"][name="${name}"]`)).click();
    const fill = async (name, text) => {
      const field = await session.find(`${panel} input[name="${name}"]`);
      await field.click();
      await session.keys(Keys.CONTROL, 'a');
      await field.sendKeys(text);
    };
    await placeCursor(session, line);
    await session.keys(Keys.CONTROL, 'f');
    await session.waitFor(() => focusedIs(session, `${panel} input[name="search"]`), { message: 'the find field focused' });
    await fill('search', 'fish');
    // The matches the buttons select, as [offset in the line, text]; "all" selects every one.
    for (const [buttons, selected] of [
      [['next'], [[0, 'Fish']]],
      [['next'], [[5, 'fish']]],
      [['prev'], [[0, 'Fish']]],
      [['next', 'select'], [[0, 'Fish'], [5, 'fish'], [10, 'fish'], [16, 'fish']]],
      [['next', 'case', 'prev'], [[16, 'fish']]],
      [['word', 'prev'], [[5, 'fish']]],
    ]) {
      for (const name of buttons) await press(name);
      await session.waitFor(async () => JSON.stringify(await selectionsIn(session, line)) === JSON.stringify(selected), {
        message: `${buttons.join(' + ')} selecting ${JSON.stringify(selected)} (now ${JSON.stringify(await selectionsIn(session, line))})`,
      });
    }
    // A regular expression: the first "replace" selects the match, the second replaces it.
    await press('re');
    await fill('search', 'fi.hy');
    await fill('replace', 'cat');
    await press('replace');
    await session.waitFor(async () => JSON.stringify(await selectionsIn(session, line)) === '[[10,"fishy"]]', { message: 'the match selected by "replace"' });
    await press('replace');
    body = body.replace(line, 'Fish fish cat fish.');
    await session.waitFor(async () => (await docText(session)) === body, { message: 'the replaced match' });
    // "replace all" with match case and by word still on: "Fish" stays.
    await press('re');
    await fill('search', 'fish');
    await fill('replace', 'dog');
    await press('replaceAll');
    body = body.replace('Fish fish cat fish.', 'Fish dog cat dog.');
    await expectBody(session, '"replace all"');
    await press('close');
    await session.waitFor(async () => !(await shown(session, panel)), { message: 'the find panel to close' });
    await assertAlive(session, 'the find panel');
  });

  test('slash menu: a command picked with the arrow keys, one by filtering, and Escape', async () => {
    const { session } = app;
    const menu = '[data-slash-menu]';
    const options = () => texts(session, `${menu} [data-slash-option]`);
    const active = () => texts(session, `${menu} [data-slash-option][data-selected="true"]`);
    await placeCursor(session, '\u0000'); // text the note does not hold: the end of the note
    await session.keys(Keys.ENTER);
    body += '\n';
    // ArrowUp from the first option wraps to the last, which the list scrolls into sight.
    await tap(session, ['/']);
    await session.waitFor(() => shown(session, menu), { message: 'the slash menu' });
    await tap(session, [ARROW_UP]);
    await session.waitFor(async () => JSON.stringify(await active()) === '["Add property"]', { message: 'the last option active' });
    const inSight = () =>
      session.execute(`const list = document.querySelector('[data-slash-menu] [cmdk-list]');
        const item = document.querySelector('[data-slash-menu] [data-slash-option][data-selected="true"]');
        const l = list.getBoundingClientRect(), i = item.getBoundingClientRect();
        return i.top >= l.top - 1 && i.bottom <= l.bottom + 1;`);
    await session.waitFor(inSight, { message: 'the active option in sight' });
    await tap(session, [ARROW_DOWN]);
    await session.waitFor(async () => JSON.stringify(await active()) === '["Heading 1"]', { message: 'the first option active again' });
    await session.waitFor(inSight, { message: 'the first option in sight again' });
    await session.keys(Keys.ESCAPE);
    await tap(session, [BACKSPACE]);
    for (const { typed, moves, offered, chosen, then, line } of [
      { typed: '/', moves: [ARROW_DOWN, ARROW_DOWN, ARROW_DOWN, ARROW_UP], offered: 17, chosen: 'Heading 3', then: 'By keys', line: '### By keys' },
      { typed: '/head', moves: [ARROW_DOWN], offered: ['Heading 1', 'Heading 2', 'Heading 3'], chosen: 'Heading 2', then: 'Filtered', line: '## Filtered' },
    ]) {
      await tap(session, [...typed]);
      await session.waitFor(() => shown(session, menu), { message: `the slash menu for "${typed}"` });
      const shownOptions = await options();
      if (typeof offered === 'number') assert.equal(shownOptions.length, offered, JSON.stringify(shownOptions));
      else assert.deepEqual(shownOptions, offered);
      await tap(session, moves);
      await session.waitFor(async () => JSON.stringify(await active()) === JSON.stringify([chosen]), { message: `${chosen} active` });
      await session.keys(Keys.ENTER);
      await session.waitFor(async () => !(await shown(session, menu)), { message: 'the slash menu to close' });
      await tap(session, [...then]);
      body += line;
      await session.waitFor(async () => (await docText(session)) === body, { message: `"${line}" in the note` });
      await session.keys(Keys.ENTER);
      body += '\n';
    }
    // Escape closes the menu and leaves what was typed.
    await tap(session, [...'/tab']);
    await session.waitFor(async () => JSON.stringify(await options()) === '["Table"]', { message: 'the menu offering Table' });
    await session.keys(Keys.ESCAPE);
    await session.waitFor(async () => !(await shown(session, menu)), { message: 'Escape to close the slash menu' });
    body += '/tab';
    await expectBody(session, 'the slash commands');
    await assertAlive(session, 'the slash menu');
  });

  test('slash menu: every command, clicked in the menu, puts its block where "/" was typed', async () => {
    const { session } = app;
    const menu = '[data-slash-menu]';
    const head = () => session.execute(`${VIEW} return view.state.selection.main.head;`);
    // [option, the block it writes (the cursor at "@")]
    const cases = [
      ['heading-1', '# @'],
      ['heading-2', '## @'],
      ['heading-3', '### @'],
      ['blockquote', '> @'],
      ['code-block', '```\n@\n```'],
      ['divider', '---@'],
      ['table', '| Column 1 | Column 2 | Column 3 |\n| --- | --- | --- |\n| @ |  |  |\n|  |  |  |'],
      ['bullet-list', '- @'],
      ['numbered-list', '1. @'],
      ['task-list', '- [ ] @'],
      ['callout-note', '> [!note]\n> @'],
      ['callout-tip', '> [!tip]\n> @'],
      ['callout-warning', '> [!warning]\n> @'],
      ['callout-important', '> [!important]\n> @'],
      ['wikilink', '[[@]]'],
      ['embed-note', '![[@]]'],
    ];
    for (const [id, block] of cases) {
      // A fresh paragraph at the end of the note, and "/" typed there.
      await session.execute(`${VIEW} view.focus(); const end = view.state.doc.length;
        view.dispatch({ changes: { from: end, insert: '\\n\\n' }, selection: { anchor: end + 2 }, scrollIntoView: true }); return true;`);
      const start = (await docText(session)).length;
      await tap(session, ['/']);
      const option = await session.waitFor(async () => (await session.findAll(`${menu} [data-slash-option="${id}"]`))[0], { message: `"${id}" offered` });
      // The list shows about nine options: the wheel brings the others into sight first.
      await session.execute('arguments[0].scrollIntoView({ block: "nearest" }); return true;', [{ [ELEMENT]: option.id }]);
      await option.click();
      await session.waitFor(async () => !(await shown(session, menu)), { message: `the menu closed by "${id}"` });
      const text = await docText(session);
      assert.equal(text.slice(start), block.replace('@', ''), `the block of "${id}"`);
      if (id === 'table') {
        // The keyboard goes on in the first body cell (typing there is covered with the writing tests).
        await session.waitFor(() => focusedIs(session, '.cm-live-table-cell-content[data-table-row="1"][data-table-col="0"]'), { message: 'the first body cell focused' });
      } else {
        assert.equal(await head(session), start + block.indexOf('@'), `the cursor after "${id}"`);
        await session.waitFor(() => focusedIs(session, '.cm-content'), { message: `the editor focused after "${id}"` });
      }
      body = text;
    }
    await expectBody(session, 'every block of the slash menu');

    // "Add property" adds a property and opens its name; Escape takes it away and the "/" line is left empty.
    await session.execute(`${VIEW} view.focus(); const end = view.state.doc.length;
      view.dispatch({ changes: { from: end, insert: '\\n\\n' }, selection: { anchor: end + 2 }, scrollIntoView: true }); return true;`);
    await tap(session, ['/']);
    await (await session.waitFor(async () => (await session.findAll(`${menu} [data-slash-option="add-property"]`))[0], { message: '"Add property" offered' })).click();
    await session.waitFor(() => focusedIs(session, '[aria-label="Property name for property"]'), { message: 'the new property\'s name focused' });
    await session.keys(Keys.ESCAPE);
    await session.waitFor(async () => !(await shown(session, '.doc-metadata-editor')), { message: 'Escape to close the new property' });
    body += '\n\n';
    await expectBody(session, 'the property taken back');

    // Scrolled, the menu, the toolbar and the link panel stay with their line: the menu and the
    // toolbar keep their distance to it, the panel stays under the toolbar's link button.
    const scrollBy = (dy) => session.execute('document.querySelector(".cm-scroller").scrollTop += arguments[0]; return true;', [dy]);
    const gap = (css) =>
      session.execute(
        `${VIEW} const box = document.querySelector(arguments[0])?.getBoundingClientRect();
         const line = view.coordsAtPos(view.state.selection.main.head);
         return box && line ? { gap: Math.round(box.top - line.top), line: Math.round(line.top) } : null;`,
        [css],
      );
    const followsScroll = async (css, what, dy) => {
      const before = await session.waitFor(() => gap(css), { message: what });
      await scrollBy(dy);
      await session.waitFor(async () => {
        const now = await gap(css);
        return now && Math.abs(now.line - before.line + dy) <= 1 && Math.abs(now.gap - before.gap) <= 1;
      }, { message: `${what} moved with its line (before ${JSON.stringify(before)}, now ${JSON.stringify(await gap(css))})` });
    };
    await placeCursor(session, '\u0000');
    // At the foot of the window the menu opens above its line, ending right over it, whether it
    // lists every command or one: it covers no part of the line, and hangs at no distance from it.
    const overLine = () =>
      session.execute(`${VIEW} const menu = document.querySelector('.orvex-slash-menu')?.getBoundingClientRect();
        const line = view.coordsAtPos(view.state.selection.main.head);
        return menu && line ? line.top - menu.bottom : null;`);
    for (const [typed, count] of [['/', 17], ['tab', 1]]) {
      await tap(session, [...typed]);
      await session.waitFor(async () => (await session.findAll('[data-slash-option]')).length === count, { message: `${count} commands offered` });
      await session.waitFor(async () => {
        const space = await overLine();
        return space !== null && space >= 0 && space <= 9;
      }, { message: `the menu of ${count} right over its line (space ${await overLine()})` });
    }
    await tap(session, Array(3).fill(BACKSPACE));
    await followsScroll('.orvex-slash-menu', 'the slash menu', -80);
    await session.keys(Keys.ESCAPE);
    await tap(session, [BACKSPACE]);
    // A word near the top of the note, selected backwards, and the note scrolled to its start.
    await session.execute(`${VIEW} view.focus(); const at = view.state.doc.toString().indexOf('Fish');
      view.dispatch({ selection: { anchor: at + 4, head: at } }); view.scrollDOM.scrollTop = 0; return true;`);
    await followsScroll('.orvex-selection-toolbar', 'the selection toolbar', 80);
    await (await session.find('.orvex-selection-toolbar [aria-label="Link"]')).click();
    const panelGap = () =>
      session.execute(`const panel = document.querySelector('[role="dialog"][aria-label="Link"]')?.getBoundingClientRect();
        const button = document.querySelector('.orvex-selection-toolbar [aria-label="Link"]').getBoundingClientRect();
        return panel ? Math.round(panel.top - button.bottom) : null;`);
    await session.waitFor(async () => (await panelGap()) === 6, { message: 'the link panel under the link button' });
    await scrollBy(40);
    await session.waitFor(async () => (await panelGap()) === 6, { message: `the link panel under the link button after scrolling (${await panelGap()})` });
    await session.keys(Keys.ESCAPE);
    await session.waitFor(async () => !(await shown(session, '[role="dialog"][aria-label="Link"]')), { message: 'the link panel closed' });
    await expectBody(session, 'the note after scrolling with the floating parts open');
    await assertAlive(session, 'every slash command');
  });

  test('several cursors: an Alt-drag rectangle and a Ctrl-click, each taking what is typed', async () => {
    const { session } = app;
    const ALT = '\uE00A';
    await placeCursor(session, '\u0000'); // the end of the note
    await tap(session, [Keys.ENTER]);
    for (const [index, line] of ['row one', 'row two', 'row three'].entries()) {
      if (index > 0) await tap(session, [Keys.ENTER]);
      await (await session.find('.cm-content')).sendKeys(line);
    }
    await session.waitFor(async () => (await docText(session)).endsWith('\nrow one\nrow two\nrow three'), { message: 'the three rows typed' });
    body = await docText(session);
    const point = (needle, offset) =>
      session.execute(
        `${VIEW} const box = view.coordsAtPos(view.state.doc.toString().lastIndexOf(arguments[0]) + arguments[1]);
         return { x: Math.round(box.left), y: Math.round((box.top + box.bottom) / 2) };`,
        [needle, offset],
      );
    /** Presses the mouse at `from` with `key` held, moves to `to` and releases there. */
    const gesture = async (key, from, to) => {
      const held = [{ type: 'keyDown', value: key }, ...Array(4).fill({ type: 'pause', duration: 0 }), { type: 'keyUp', value: key }];
      const moves = [
        { type: 'pointerMove', duration: 0, origin: 'viewport', ...from },
        { type: 'pointerDown', button: 0 },
        { type: 'pointerMove', duration: 150, origin: 'viewport', ...to },
        { type: 'pointerUp', button: 0 },
        { type: 'pause', duration: 0 },
      ];
      await session.call('POST', '/actions', {
        actions: [{ type: 'key', id: 'keyboard', actions: held }, { type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: moves }],
      });
      await session.call('DELETE', '/actions');
    };
    const cursors = () => session.execute(`${VIEW} return view.state.selection.ranges.length`);

    // A rectangle from the fourth column of the first row down to the third: a cursor on each row.
    await gesture(ALT, await point('row one', 3), await point('row three', 3));
    await session.waitFor(async () => (await cursors()) === 3, { message: 'a cursor on each of the three rows' });
    await (await session.find('.cm-content')).sendKeys('X');
    body = body.replace('row one\nrow two\nrow three', 'rowX one\nrowX two\nrowX three');
    await expectBody(session, 'the text typed at three cursors');

    // A cursor at the end of the second row, and one more added there on the third with Ctrl-click.
    await placeCursor(session, 'rowX two', 'rowX two'.length);
    const end = await point('rowX three', 'rowX three'.length);
    await gesture(Keys.CONTROL, end, end);
    await session.waitFor(async () => (await cursors()) === 2, { message: 'a second cursor from Ctrl-click' });
    await (await session.find('.cm-content')).sendKeys('!');
    body = body.replace('rowX two\nrowX three', 'rowX two!\nrowX three!');
    await expectBody(session, 'the text typed at two cursors');
    await assertAlive(session, 'several cursors');
  });

  test('properties panel: typed editors, rename, add, Escape, an unchanged commit and invalid YAML', async () => {
    const { session } = app;
    const leaveRow = async () => {
      await (await session.find('.cm-content')).click();
      await session.waitFor(async () => !(await shown(session, '.doc-metadata-editor')), { message: 'the edit row to close' });
    };
    // The panel edits only the frontmatter: the body is whatever the tests before left.
    await session.waitFor(() => clean(session), { message: 'the note saved' });
    body = await docText(session);
    await expectOnDisk(session, 'the note before');

    // An unchanged value committed writes nothing: the file keeps its bytes (3.50 is not rewritten
    // as 3) and the tab stays clean.
    const written = fs.statSync(note).mtimeMs;
    for (const key of ['title', 'count', 'due']) {
      await openProperty(session, key);
      await leaveRow();
    }
    assert.ok(await clean(session), 'the tab clean after unchanged commits');
    // Longer than the autosave delay: a write would have landed.
    await new Promise((resolve) => setTimeout(resolve, 900));
    assert.equal(onDisk(), frontmatter + body);
    assert.equal(fs.statSync(note).mtimeMs, written);
    assert.ok(await clean(session), 'the tab clean after unchanged commits');

    // The type and actions buttons of a row open nothing and change nothing; the row stays open.
    await openProperty(session, 'title');
    for (const css of ['.doc-metadata-type-button', '.doc-metadata-menu-button']) {
      await (await session.find(`.doc-metadata-editor ${css}`)).click();
      assert.ok(await shown(session, '.doc-metadata-editor'), `the row open after ${css}`);
      assert.equal(await shown(session, '[role="menu"], [data-slot="dropdown-menu-content"], [data-slot="popover-content"]'), false);
    }
    await leaveRow();
    assert.ok(await clean(session), 'the tab clean after the row buttons');

    // Typed editors: each edit changes only its own line on disk.
    const field = (key) => session.find(`[aria-label="Value of ${key}"]`);
    const steps = [
      ['number', 'count: 3.50', 'count: 7', async () => { await session.keys(Keys.CONTROL, 'a'); await (await field('count')).sendKeys('7'); }],
      ['checkbox', 'done: false', 'done: true', async () => (await field('done')).click()],
      // The date field takes month, day and year in their own parts, ArrowRight moving between them.
      ['date', 'due: 2024-05-01', 'due: 2025-01-02', () => tap(session, ['0', '1', ARROW_RIGHT, '0', '2', ARROW_RIGHT, '2', '0', '2', '5'])],
      ['text', 'title: Hello', 'title: Hello there', async () => { await session.keys(END); await (await field('title')).sendKeys(' there'); }],
    ];
    for (const [type, before, after, edit] of steps) {
      const key = before.split(':')[0];
      await openProperty(session, key);
      await edit();
      await leaveRow();
      frontmatter = frontmatter.replace(before, after);
      await expectOnDisk(session, `the ${type} property`);
    }

    // Tags: "#Work" and Enter adds Work, a chip's "×" removes its value, Backspace the last one.
    // The list is written anew, as a block list.
    await openProperty(session, 'tags');
    await (await field('tags')).sendKeys('#Work');
    await session.waitFor(() => shown(session, '.doc-properties-tag-suggestions'), { message: 'the offer to create the tag' });
    await session.keys(Keys.ENTER);
    frontmatter = frontmatter.replace('tags: [a, b]', 'tags:\n  - a\n  - b\n  - Work');
    await expectOnDisk(session, 'the added tag');
    await (await session.find('[aria-label="Remove a"]')).click();
    frontmatter = frontmatter.replace('  - a\n', '');
    await expectOnDisk(session, 'the removed tag');
    await (await field('tags')).click();
    await session.keys(BACKSPACE);
    frontmatter = frontmatter.replace('  - Work\n', '');
    await expectOnDisk(session, 'the last tag removed with Backspace');
    await leaveRow();

    // Escape undoes the row: typed text never written, and a committed checkbox change restored.
    await openProperty(session, 'count');
    await session.keys(Keys.CONTROL, 'a');
    await (await field('count')).sendKeys('99');
    await session.keys(Keys.ESCAPE);
    await session.waitFor(async () => !(await shown(session, '.doc-metadata-editor')), { message: 'Escape to close the row' });
    await openProperty(session, 'done');
    await (await field('done')).click();
    await session.waitFor(() => onDisk().includes('done: false'), { message: 'the toggled checkbox on disk' });
    await session.keys(Keys.ESCAPE);
    await expectOnDisk(session, 'the checkbox restored by Escape');
    assert.ok((await texts(session, '.doc-metadata-badge')).includes('count:7'), 'the badge shows the value it had before');

    // Rename: the name field's new text moves the property to the end under its new name.
    await openProperty(session, 'title');
    await (await session.find('[aria-label="Property name for title"]')).click();
    await session.keys(Keys.CONTROL, 'a');
    await (await session.find('[aria-label="Property name for title"]')).sendKeys('heading');
    await leaveRow();
    frontmatter = frontmatter.replace('title: Hello there\n', '').replace('\n---\n', '\nheading: Hello there\n---\n');
    await expectOnDisk(session, 'the renamed property');

    // Add property: named and given a value; a second one abandoned with Escape is removed again.
    await (await session.find('.doc-metadata-add-button')).click();
    await session.waitFor(() => focusedIs(session, '[aria-label="Property name for property"]'), { message: 'the new name field focused' });
    await (await session.find('[aria-label="Property name for property"]')).sendKeys('status');
    await session.keys(TAB);
    await session.waitFor(() => focusedIs(session, '[aria-label="Value of property"]'), { message: 'the new value field focused' });
    await (await session.find('[aria-label="Value of property"]')).sendKeys('draft');
    await leaveRow();
    frontmatter = frontmatter.replace('\n---\n', '\nstatus: draft\n---\n');
    await expectOnDisk(session, 'the added property');
    await (await session.find('.doc-metadata-add-button')).click();
    await session.waitFor(() => focusedIs(session, '[aria-label="Property name for property"]'), { message: 'the second name field focused' });
    await (await session.find('[aria-label="Property name for property"]')).sendKeys('scrap');
    await session.keys(Keys.ESCAPE);
    await expectOnDisk(session, 'the abandoned property removed');
    assert.deepEqual(await texts(session, '.doc-metadata-badge-label'), ['count:', 'done:', 'due:', 'tags:', 'heading:', 'status:']);
    await assertAlive(session, 'the properties panel');

    // A note whose frontmatter is not valid YAML shows the notice and offers nothing to edit.
    await (await session.find('.cm-content')).click();
    await session.keys(Keys.CONTROL, 'k');
    const search = await session.waitFor(async () => (await session.findAll(QUICK_OPEN))[0], { message: 'quick open' });
    await search.sendKeys('broken');
    await session.waitFor(() => shown(session, '[data-slot=command-item][data-selected=true]'), { message: 'the broken note offered' });
    await session.keys(Keys.ENTER);
    await session.waitFor(async () => (await docText(session))?.endsWith('broken body\n'), { message: 'the broken note' });
    await session.waitFor(() => shown(session, '.doc-metadata-feedback-error'), { message: 'the invalid YAML notice' });
    assert.equal(
      await (await session.find('.doc-metadata-feedback-error')).text(),
      'Invalid frontmatter YAML. Fix YAML in Source mode to continue editing properties.',
    );
    assert.equal(await shown(session, '.doc-metadata-badge, .doc-metadata-add-button'), false);
    assert.equal(fs.readFileSync(broken, 'utf8'), BROKEN);
    // Nor does the slash menu offer to add a property there: it could not.
    await placeCursor(session, '\u0000');
    await tap(session, [...'/prop']);
    await session.waitFor(async () => (await docText(session)).endsWith('broken body\n/prop'), { message: '"/prop" typed' });
    // The menu would show with the typed text; give it a moment all the same.
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.equal(await shown(session, '[data-slash-option="add-property"]'), false);
    await tap(session, Array(5).fill(BACKSPACE));
    await session.waitFor(() => fs.readFileSync(broken, 'utf8') === BROKEN, { message: 'the broken note as it was' });
    await assertAlive(session, 'the invalid YAML notice');
  });
});
