// Live tables in the real program: a cell edit reaches the file, and an edit in progress survives
// switching to another tab (nothing lost, nothing written into the other note), and a right click
// on a cell makes it the cell the table commands act on. Find and replace keeps a table's cells,
// undoing a row that Tab added keeps the keyboard in the table, every table command runs from its
// keys in a cell, and HTML in a cell stays inside the table.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { invoke, makeHome } from '../lib/orvex.mjs';
import { Keys } from '../lib/webdriver.mjs';
import { docText, launchOnNote, openLinkInSecondTab, placeCursor, VIEW } from '../lib/editorPage.mjs';

const NOTE = 'See [[second]]\n\n| name | qty |\n| --- | --- |\n| pen | 1 |\n\nend\n';
const SECOND = 'second note\n';

const END = '\uE010';
const ALT = '\uE00A';
const ARROW_LEFT = '\uE012';
const cell = (row, col) => `.cm-live-table-cell-content[data-table-row="${row}"][data-table-col="${col}"]`;
const tabNames = (session) => session.execute('return [...document.querySelectorAll(".document-tab-name")].map((e) => e.textContent)');

/** Whether the focused element matches `css` and holds a bare caret at the end of its text. */
const caretAtEnd = (session, css) =>
  session.execute(
    `const content = document.activeElement; const selection = getSelection();
     if (!content?.matches(arguments[0]) || !selection.isCollapsed || !content.contains(selection.focusNode)) return false;
     const before = document.createRange(); before.selectNodeContents(content); before.setEnd(selection.focusNode, selection.focusOffset);
     return before.toString().length === content.textContent.length;`,
    [css],
  );

/** The active tab has no unsaved changes: nothing typed is still on its way into the note or the file. */
const clean = (session) => session.execute('return !document.querySelector(".document-tab.is-active .dirty-dot")');

/** Clicks a cell and waits for its text to take the keyboard, the caret at its end. */
async function editCell(session, row, col) {
  const content = await session.find(cell(row, col));
  await content.click();
  await session.waitFor(() => session.execute('return document.activeElement?.matches(arguments[0])', [cell(row, col)]), { message: `cell ${row},${col} focused` });
  await session.keys(END);
  await session.waitFor(() => caretAtEnd(session, cell(row, col)), { message: `the caret at the end of cell ${row},${col}` });
  return content;
}

describe('live tables', () => {
  const home = makeHome();
  const note = path.join(home, 'notes', 'table.md');
  const second = path.join(home, 'notes', 'second.md');
  let app;

  before(async () => {
    fs.mkdirSync(path.dirname(second), { recursive: true });
    fs.writeFileSync(second, SECOND);
    app = await launchOnNote(home, note, NOTE);
  });

  after(async () => {
    await app?.close();
  });

  test('a cell edit reaches the file', async () => {
    const { session } = app;
    await placeCursor(session, 'end');
    await session.waitFor(() => session.execute('return !!document.querySelector(arguments[0])', [cell(1, 0)]), { message: 'the live table' });
    const content = await editCell(session, 1, 0);
    await content.sendKeys(' case');
    await placeCursor(session, 'end');
    await session.waitFor(() => fs.readFileSync(note, 'utf8').includes('| pen case | 1   |'), { message: 'the cell edit on disk' });
    assert.match(await docText(session), /\| pen case \| 1 {3}\|/);
  });

  test('Shift+arrows select within a cell and stop at its edge', async () => {
    const { session } = app;
    // The edit before has settled (written back and saved): nothing comes back into the table
    // while the keys are pressed.
    await session.waitFor(() => clean(session), { message: 'the edit before saved' });
    await editCell(session, 0, 0);
    const headBefore = await session.execute(`${VIEW} return view.state.selection.main.head;`);
    // Each arrow key the page has handled, with its Shift state: the check waits for all six.
    await session.execute(
      `window.__arrows = []; document.addEventListener('keydown', (event) => { if (event.key === 'ArrowLeft') window.__arrows.push(event.shiftKey); }, true); return true;`,
    );
    for (let i = 0; i < 6; i += 1) await session.keys(Keys.SHIFT, ARROW_LEFT);
    await session.waitFor(() => session.execute('return window.__arrows.length === 6'), { message: 'the six keys handled' }).catch(async (error) => {
      throw new Error(`${error.message} (Shift held for each: ${JSON.stringify(await session.execute('return window.__arrows'))})`);
    });
    const state = await session.execute(
      `${VIEW} return { selected: getSelection().toString(), inCell: document.activeElement?.matches(arguments[0]), head: view.state.selection.main.head, empty: view.state.selection.main.empty };`,
      [cell(0, 0)],
    );
    assert.deepEqual(state, { selected: 'name', inCell: true, head: headBefore, empty: true });
    await session.keys(Keys.ESCAPE);
  });

  test('Ctrl+Z in a cell takes back what was typed there', async () => {
    const { session } = app;
    const content = await editCell(session, 0, 1);
    await content.sendKeys('x');
    await session.keys(Keys.CONTROL, 'z');
    const shown = () => session.execute('return document.querySelector(arguments[0]).textContent', [cell(0, 1)]);
    await session.waitFor(async () => (await shown()) === 'qty', { message: 'the cell back to its text' });
    assert.match(await docText(session), /^\| name +\| qty \|$/m);
    await session.keys(Keys.ESCAPE);
  });

  test('an edit in progress survives switching tabs and lands only in its own note', async () => {
    const { session } = app;
    await openLinkInSecondTab(session, 'second', 'See');
    await session.waitFor(async () => (await docText(session)) === SECOND, { message: 'the second note in the editor' });
    const tabs = await session.findAll('.document-tab');
    await tabs[0].click();
    await session.waitFor(async () => (await docText(session))?.startsWith('See'), { message: 'the table note again' });

    const content = await editCell(session, 1, 1);
    await content.sendKeys('0');
    // Straight to the other tab, before the typing pause has passed.
    await (await session.findAll('.document-tab'))[1].click();
    await session.waitFor(async () => (await docText(session)) === SECOND, { message: 'the second note shown' });
    await session.waitFor(() => fs.readFileSync(note, 'utf8').includes('| pen case | 10  |'), { message: 'the edit on disk in its own note' });
    await new Promise((resolve) => setTimeout(resolve, 1500));
    assert.equal(fs.readFileSync(second, 'utf8'), SECOND);
    assert.equal(await docText(session), SECOND);
  });

  test('a right click chooses the cell the table commands act on, with no browser menu', async () => {
    const { session } = app;
    await (await session.findAll('.document-tab'))[0].click();
    await session.waitFor(async () => (await docText(session))?.startsWith('See'), { message: 'the table note again' });
    // The editor's cursor is outside the table: a table command alone would do nothing.
    await placeCursor(session, 'end');
    await session.pointer(await session.find(cell(1, 0)), 2);
    const chosen = () =>
      session.execute(
        `${VIEW} const head = view.state.selection.main.head; const line = view.state.doc.lineAt(head);
         return { open: view.dom.classList.contains('cm-table-context-menu-open'), line: line.text, column: head - line.from };`,
      );
    await session.waitFor(async () => (await chosen()).open, { message: 'the cell chosen' });
    const { line, column } = await chosen();
    assert.match(line, /^\| pen case \| 10 +\|$/);
    assert.ok(column > 1 && column <= line.indexOf('|', 1), `the cursor in the first cell, at ${column} of ${JSON.stringify(line)}`);
    // What is typed now goes into the chosen cell (it went to the line below the table).
    await session.keys('x');
    const typed = () => session.execute('return document.activeElement?.matches(arguments[0]) ? document.activeElement.textContent : null', [cell(1, 0)]);
    await session.waitFor(async () => (await typed()) === 'pen casex', { message: `the letter in the chosen cell (${await typed()})` });
    await session.keys('\uE003');
    // Add a column right of the chosen cell: it lands between "name" and "qty".
    await session.keys(Keys.CONTROL, Keys.SHIFT, ALT, 'c');
    await session.waitFor(() => /^\| name +\| +\| qty \|$/m.test(fs.readFileSync(note, 'utf8')), { message: 'the new column on disk' });
  });

  test('one click on the tab\'s close button while a cell is typed in saves the cell and closes the tab', async () => {
    const { session } = app;
    await session.keys(Keys.ESCAPE);
    const content = await editCell(session, 1, 0);
    await content.sendKeys('s');
    await (await session.find('.document-tab-close')).click();
    await session.waitFor(async () => JSON.stringify(await tabNames(session)) === '["second.md"]', { message: `the tab closed (${JSON.stringify(await tabNames(session))})` });
    assert.match(fs.readFileSync(note, 'utf8'), /^\| pen cases +\| +\| 10 +\|$/m);
  });
});

describe('live tables under keys, lists and outside writes', () => {
  const home = makeHome();
  const note = path.join(home, 'notes', 'tables.md');
  // A table in a numbered list item, and a table that ends the note with no line break after it.
  const TEXT = 'intro\n\n1. item\n\n   | k | v |\n   | --- | --- |\n   | a | 1 |\n\n2. next\n\n| name | qty |\n| --- | --- |\n| pen | 1 |\n| ink | 2 |\n| cap | 3 |';
  const ARROW_DOWN = '\uE015';
  const SHIFT = '\uE008';
  let app;

  /** The cell's content in the `index`-th table that has such a cell. */
  async function editCellOf(session, row, col, index) {
    const content = (await session.findAll(cell(row, col)))[index];
    await content.click();
    await session.waitFor(() => session.execute('return document.activeElement?.matches(arguments[0])', [cell(row, col)]), { message: `cell ${row},${col} focused` });
    await session.keys(END);
    await session.waitFor(() => caretAtEnd(session, cell(row, col)), { message: `the caret at the end of cell ${row},${col}` });
    return content;
  }
  const onDisk = () => fs.readFileSync(note, 'utf8');

  before(async () => {
    app = await launchOnNote(home, note, TEXT);
    await app.session.waitFor(() => app.session.execute('return document.querySelectorAll(".cm-live-table-wrap").length === 2'), { message: 'both live tables' });
  });

  after(async () => {
    await app?.close();
  });

  test('a cell typed in a table of a list item keeps the table in the item', async () => {
    const { session } = app;
    await editCellOf(session, 1, 0, 0);
    await session.keys('b');
    await session.keys(Keys.ESCAPE);
    await session.waitFor(() => onDisk().includes('   | ab  | 1   |'), { message: 'the cell on disk' });
    assert.match(onDisk(), /\n1\. item\n\n {3}\| k {3}\| v {3}\|\n {3}\| --- \| --- \|\n {3}\| ab {2}\| 1 {3}\|\n\n2\. next\n/);
  });

  test('a row moved by its keys from a cell takes the typing with it', async () => {
    const { session } = app;
    await editCellOf(session, 2, 0, 0);
    await session.keys('K');
    await session.keys(Keys.CONTROL, SHIFT, ALT, ARROW_DOWN);
    await session.keys('X');
    await session.keys(Keys.ESCAPE);
    await session.waitFor(() => /\| pen +\| 1 +\|\n\| cap +\| 3 +\|\n\| inkKX +\| 2 +\|$/.test(onDisk()), { message: `the moved row on disk (${JSON.stringify(onDisk().slice(-80))})` });
  });

  test('typing in a cell survives another program writing the note meanwhile', async () => {
    const { session } = app;
    await editCellOf(session, 1, 1, 0);
    const before = onDisk();
    // Keys come faster than the pause that writes a cell back, until the editor shows the other
    // program's text, then a few more.
    let typed = '';
    let after = -1;
    for (let i = 0; i < 300 && after < 5; i += 1) {
      const letter = String.fromCharCode(97 + (i % 26));
      await session.keys(letter);
      typed += letter;
      if (i === 0) fs.writeFileSync(note, before.replace('intro', 'intro from elsewhere').replace('2. next', '2. next from elsewhere'));
      if (after >= 0 || (await docText(session)).startsWith('intro from elsewhere')) after += 1;
    }
    await session.keys(Keys.ESCAPE);
    await session.waitFor(() => onDisk().includes(`   | ab  | 1${typed} |\n`), { timeoutMs: 15000, message: `the typing on disk (${JSON.stringify(onDisk())})` });
    assert.match(onDisk(), /^intro from elsewhere\n/);
    assert.match(onDisk(), /\n\n2\. next from elsewhere\n/);
  });

  test('ArrowDown out of a table ending the note, just typed in, opens a line below it', async () => {
    const { session } = app;
    await editCellOf(session, 3, 1, 0);
    await session.keys('0');
    await session.keys(ARROW_DOWN);
    await session.keys('a');
    await session.keys('f');
    await session.waitFor(() => /\| inkKX +\| 20 +\|\naf$/.test(onDisk()), { message: `the new line on disk (${JSON.stringify(onDisk().slice(-60))})` });
  });
});

describe('keys in and around a cell', () => {
  const home = makeHome();
  const note = path.join(home, 'notes', 'keys.md');
  const TEXT = 'intro words\n\n| k | v |\n| --- | --- |\n| a | 1 |\n\n| name | qty |\n| --- | --- |\n| pen ink | 1 |\n';
  let app;

  before(async () => {
    app = await launchOnNote(home, note, TEXT);
  });

  after(async () => {
    await app?.close();
  });

  test('edit the cell\'s own text: nothing changes at the editor\'s cursor, and the keyboard stays in the cell', async () => {
    const { session } = app;
    // The editor's cursor in "words", outside both tables.
    await placeCursor(session, 'words', 3);
    const content = (await session.findAll(cell(1, 0)))[1];
    await content.click();
    await session.keys(END);
    // Ctrl+Backspace twice takes the cell's two words; Backspace in the empty cell stays there.
    await session.keys(Keys.CONTROL, '\uE003');
    await session.keys(Keys.CONTROL, '\uE003');
    await session.keys('\uE003');
    await session.keys('n');
    await session.keys(Keys.CONTROL, '\uE011');
    await session.keys('\uE003');
    await session.keys('o');
    await session.keys(Keys.ESCAPE);
    const onDisk = () => fs.readFileSync(note, 'utf8');
    await session.waitFor(() => onDisk() === TEXT.replace('| name | qty |\n| --- | --- |\n| pen ink | 1 |', '| name | qty |\n| ---- | --- |\n| on   | 1   |'), {
      message: `only the cell changed on disk (${JSON.stringify(onDisk())})`,
    });
  });

  test('ArrowDown and ArrowUp walk the rows of a long line beside a table before entering it', async () => {
    const { session } = app;
    const long = 'word '.repeat(150).trim();
    const text = `- ${long}\n| k | v |\n| --- | --- |\n| a | 1 |\n${long}\n`;
    await session.execute(`${VIEW} view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: arguments[0] } }); return true;`, [text]);
    await session.waitFor(() => session.execute('return document.querySelectorAll(".cm-live-table-wrap").length === 1'), { message: 'the live table' });
    const where = () => session.execute(`${VIEW} const e = document.activeElement; return e?.matches('.cm-live-table-cell-content') ? 'cell' : view.state.doc.lineAt(view.state.selection.main.head).number;`);
    // From the first row on screen of the line above, and the last row of the line below.
    for (const [at, key, line] of [[10, '\uE015', 1], [text.length - 10, '\uE013', 5]]) {
      await session.execute(`${VIEW} view.focus(); view.dispatch({ selection: { anchor: arguments[0] } }); return true;`, [at]);
      await session.keys(key);
      await session.waitFor(async () => (await where()) === line, { message: `the cursor still on line ${line} (now ${await where()})` });
      for (let i = 0; i < 20 && (await where()) !== 'cell'; i += 1) await session.keys(key);
      assert.equal(await where(), 'cell');
    }
  });
});

describe('a table at the top of a note', () => {
  const home = makeHome();
  const note = path.join(home, 'notes', 'top.md');
  const TEXT = '| a | b |\n| --- | --- |\n| 1 | 2 |\n\nafter\n';
  let app;

  before(async () => {
    app = await launchOnNote(home, note, TEXT);
  });

  after(async () => {
    await app?.close();
  });

  test('ArrowUp out of its header opens a line above it for what is typed next', async () => {
    const { session } = app;
    const content = await session.find(cell(0, 0));
    await content.click();
    await session.waitFor(() => session.execute('return document.activeElement?.matches(arguments[0])', [cell(0, 0)]), { message: 'the header cell focused' });
    await session.keys('\uE011');
    await session.keys('\uE013');
    for (const letter of 'Title') await session.keys(letter);
    await session.waitFor(() => fs.readFileSync(note, 'utf8') === `Title\n${TEXT}`, { message: `the title above the table (${JSON.stringify(fs.readFileSync(note, 'utf8'))})` });
  });

  test('Ctrl+A in a cell selects its text, and what is typed next replaces it', async () => {
    const { session } = app;
    const content = await session.find(cell(1, 0));
    await content.click();
    await session.waitFor(() => session.execute('return document.activeElement?.matches(arguments[0])', [cell(1, 0)]), { message: 'the cell focused' });
    await session.keys(Keys.CONTROL, 'a');
    await session.keys('x');
    await session.keys(Keys.ESCAPE);
    await session.waitFor(() => fs.readFileSync(note, 'utf8') === 'Title\n| a   | b   |\n| --- | --- |\n| x   | 2   |\n\nafter\n', {
      message: `only the cell replaced (${JSON.stringify(fs.readFileSync(note, 'utf8'))})`,
    });
  });

  test('the whole note copied and pasted at its end comes twice, the text around the table too', async () => {
    const { session } = app;
    const text = fs.readFileSync(note, 'utf8');
    await placeCursor(session, 'after');
    await session.keys(Keys.CONTROL, 'a');
    await session.keys(Keys.CONTROL, 'c');
    await placeCursor(session, '\u0000');
    await session.keys(Keys.CONTROL, 'v');
    await session.waitFor(() => fs.readFileSync(note, 'utf8') === text + text, { message: `the note twice (${JSON.stringify(fs.readFileSync(note, 'utf8'))})` });
  });
});

describe('a table under find and replace and undo', () => {
  const home = makeHome();
  const note = path.join(home, 'notes', 'replace.md');
  const TEXT = 'intro\n\n| name | qty |\n| --- | --- |\n| pen | 1 |\n\nend\n';
  const TAB = '\uE004';
  const panel = '.orvex-cm-search-panel';
  const onDisk = () => fs.readFileSync(note, 'utf8');
  const focusedCell = (session) =>
    session.execute('const e = document.activeElement; return e?.matches(".cm-live-table-cell-content") ? e.dataset.tableRow + "," + e.dataset.tableCol : null;');
  let app;

  before(async () => {
    app = await launchOnNote(home, note, TEXT);
  });

  after(async () => {
    await app?.close();
  });

  test('a replacement holding a pipe lands in its cell, escaped, and the table shows it', async () => {
    const { session } = app;
    const fill = async (name, text) => {
      const field = await session.find(`${panel} input[name="${name}"]`);
      await field.click();
      await session.keys(Keys.CONTROL, 'a');
      await field.sendKeys(text);
    };
    await placeCursor(session, 'end');
    await session.keys(Keys.CONTROL, 'f');
    await session.waitFor(() => session.execute('return document.activeElement?.matches(arguments[0])', [`${panel} input[name="search"]`]), { message: 'the find field focused' });
    await fill('search', 'pen');
    await fill('replace', 'a|b');
    await (await session.find(`${panel} button[name="replaceAll"]`)).click();
    await session.waitFor(() => onDisk() === TEXT.replace('| pen |', '| a\\|b |'), { message: `the replacement on disk (${JSON.stringify(onDisk())})` });
    const table = () =>
      session.execute(
        'const wrap = document.querySelector(".cm-live-table-wrap"); return wrap && { cols: wrap.dataset.tableColCount, cells: [...wrap.querySelectorAll(".cm-live-table-cell-content")].map((e) => e.textContent) };',
      );
    const shows = (shown) => shown?.cols === '2' && JSON.stringify(shown.cells) === JSON.stringify(['name', 'qty', 'a|b', '1']);
    await session.waitFor(async () => shows(await table()), { message: `the table showing the replacement (${JSON.stringify(await table())})` });
    await (await session.find(`${panel} button[name="close"]`)).click();
  });

  test('Escape after finding a match in a cell leaves the keyboard in that cell, the match selected', async () => {
    const { session } = app;
    await placeCursor(session, 'intro');
    await session.keys(Keys.CONTROL, 'f');
    const find = await session.find(`${panel} input[name="search"]`);
    await find.click();
    await session.keys(Keys.CONTROL, 'a');
    await find.sendKeys('qty');
    await session.keys(Keys.ENTER);
    await session.keys(Keys.ESCAPE);
    await session.waitFor(async () => (await focusedCell(session)) === '0,1', { message: `the match's cell focused (now ${await focusedCell(session)})` });
    assert.equal(await session.execute('return getSelection().toString()'), 'qty');
    await session.keys('n');
    await session.keys(Keys.ESCAPE);
    await session.waitFor(() => /^\| name +\| n +\|$/m.test(onDisk()) && onDisk().endsWith('\n\nend\n'), { message: `the typing in place of the match on disk (${JSON.stringify(onDisk())})` });
  });

  test('Ctrl+Z of a row that Tab added leaves the keyboard in the cell Tab was pressed in', async () => {
    const { session } = app;
    const content = await session.find(cell(1, 1));
    await content.click();
    await session.waitFor(async () => (await focusedCell(session)) === '1,1', { message: 'the last cell focused' });
    await session.keys(END);
    await session.keys(TAB);
    await session.waitFor(async () => (await focusedCell(session)) === '2,0', { message: 'the new row\'s first cell focused' });
    await session.waitFor(() => /\| 1 +\|\n\| +\| +\|\n/.test(onDisk()), { message: `the new row on disk (${JSON.stringify(onDisk())})` });
    await session.keys(Keys.CONTROL, 'z');
    await session.waitFor(async () => (await docText(session)).split('\n').length === TEXT.split('\n').length, { message: 'the row taken back' });
    await session.waitFor(async () => (await focusedCell(session)) === '1,1', { message: `the keyboard back in the cell (now ${await focusedCell(session)})` });
    // What is typed next goes into that cell.
    await session.keys('7');
    await session.keys(Keys.ESCAPE);
    await session.waitFor(() => /\| 17 +\|\n\nend\n$/.test(onDisk()), { message: `the typing in the cell on disk (${JSON.stringify(onDisk())})` });
  });

  test('every table command runs from its keys in a cell, changing the table as it says', async () => {
    const { session } = app;
    const [CTRL, SHIFT, ALT, BACKSPACE, ARROW_UP, ARROW_RIGHT] = [Keys.CONTROL, Keys.SHIFT, '\uE00A', '\uE003', '\uE013', '\uE014'];
    const tableOf = (text) => text?.split('\n\n')[1];
    /** A laid-out table from its rows, each written as its cells joined by ",". */
    const laid = (...rows) => rows.map((row) => `| ${row.split(',').map((text) => text.padEnd(3)).join(' | ')} |`).join('\n');
    // A table not yet laid out, written in place of the note.
    const start = '| k | v |\n| --- | --- |\n| b | 2 |\n| a | 1 |\n| c | 3 |';
    await session.execute(`${VIEW} view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: arguments[0] } }); return true;`, [`intro\n\n${start}\n\nend\n`]);
    await session.waitFor(() => tableOf(onDisk()) === start, { message: 'the table on disk' });
    // [the cell pressed in (row, column), the keys, the table after them]
    const steps = [
      ['format', [1, 0], [CTRL, ALT, 't'], laid('k,v', '---,---', 'b,2', 'a,1', 'c,3')],
      ['sort ascending', [1, 0], [CTRL, SHIFT, ALT, 'a'], laid('k,v', '---,---', 'a,1', 'b,2', 'c,3')],
      ['sort descending', [1, 0], [CTRL, SHIFT, ALT, 'd'], laid('k,v', '---,---', 'c,3', 'b,2', 'a,1')],
      ['row up', [2, 0], [CTRL, SHIFT, ALT, ARROW_UP], laid('k,v', '---,---', 'b,2', 'c,3', 'a,1')],
      ['column right', [1, 0], [CTRL, SHIFT, ALT, ARROW_RIGHT], laid('v,k', '---,---', '2,b', '3,c', '1,a')],
      ['column left', [1, 1], [CTRL, SHIFT, ALT, ARROW_LEFT], laid('k,v', '---,---', 'b,2', 'c,3', 'a,1')],
      ['row below (R)', [1, 0], [CTRL, SHIFT, ALT, 'r'], laid('k,v', '---,---', 'b,2', ',', 'c,3', 'a,1')],
      ['remove row', [2, 0], [CTRL, SHIFT, ALT, BACKSPACE], laid('k,v', '---,---', 'b,2', 'c,3', 'a,1')],
      ['row below (])', [1, 0], [CTRL, SHIFT, ALT, ']'], laid('k,v', '---,---', 'b,2', ',', 'c,3', 'a,1')],
      ['row above', [2, 0], [CTRL, SHIFT, ALT, '['], laid('k,v', '---,---', 'b,2', ',', ',', 'c,3', 'a,1')],
      ['column right (=)', [1, 0], [CTRL, SHIFT, ALT, '='], laid('k,,v', '---,---,---', 'b,,2', ',,', ',,', 'c,,3', 'a,,1')],
      ['column left', [1, 0], [CTRL, SHIFT, ALT, '-'], laid(',k,,v', '---,---,---,---', ',b,,2', ',,,', ',,,', ',c,,3', ',a,,1')],
      ['remove column', [1, 0], [CTRL, ALT, BACKSPACE], laid('k,,v', '---,---,---', 'b,,2', ',,', ',,', 'c,,3', 'a,,1')],
      ['align left', [1, 0], [CTRL, SHIFT, ALT, '2'], laid('k,,v', ':---,---,---', 'b,,2', ',,', ',,', 'c,,3', 'a,,1')],
      ['align center', [1, 0], [CTRL, SHIFT, ALT, '3'], laid('k,,v', ':---:,---,---', 'b,,2', ',,', ',,', 'c,,3', 'a,,1')],
      ['align right', [1, 0], [CTRL, SHIFT, ALT, '4'], laid('k,,v', '---:,---,---', 'b,,2', ',,', ',,', 'c,,3', 'a,,1')],
      ['no alignment', [1, 0], [CTRL, SHIFT, ALT, '1'], laid('k,,v', '---,---,---', 'b,,2', ',,', ',,', 'c,,3', 'a,,1')],
      ['Enter in the last row', [5, 1], [Keys.ENTER], laid('k,,v', '---,---,---', 'b,,2', ',,', ',,', 'c,,3', 'a,,1', ',,')],
    ];
    for (const [name, [row, col], keys, expected] of steps) {
      await (await session.find(cell(row, col))).click();
      await session.waitFor(() => session.execute('return document.activeElement?.matches(arguments[0])', [cell(row, col)]), { message: `${name}: cell ${row},${col} focused` });
      await session.keys(...keys);
      await session.waitFor(async () => tableOf(await docText(session)) === expected, { message: `${name} in the note (${JSON.stringify(tableOf(await docText(session)))})` });
      await session.keys(Keys.ESCAPE);
    }
    await session.waitFor(() => onDisk() === `intro\n\n${steps.at(-1)[3]}\n\nend\n`, { message: `the last table on disk (${JSON.stringify(onDisk())})` });
  });
});

describe('a cell being typed in when another program changes it, or the window closes', () => {
  const home = makeHome();
  const note = path.join(home, 'notes', 'closing.md');
  const TEXT = 'intro\n\n| name | qty |\n| --- | --- |\n| pen | 1 |\n\nend\n';
  const statusText = (session) => session.execute('return document.querySelector(".statusbar span")?.textContent ?? null');
  let app;

  before(async () => {
    app = await launchOnNote(home, note, TEXT);
  });

  after(async () => {
    await app?.close();
  });

  test('a change of that very cell shows the conflict, and neither text is lost', async () => {
    const { session } = app;
    await placeCursor(session, 'end');
    await session.waitFor(() => session.execute('return !!document.querySelector(arguments[0])', [cell(1, 1)]), { message: 'the live table' });
    await editCell(session, 1, 1);
    // Keys come faster than the pause that writes a cell back, so the change arrives while the
    // typing is still in the cell alone.
    const theirs = TEXT.replace('| pen | 1 |', '| pen | 9 |');
    let typed = '';
    for (let i = 0; i < 300 && (await statusText(session)) !== 'changed on disk'; i += 1) {
      await session.keys('7');
      typed += '7';
      if (i === 0) fs.writeFileSync(note, theirs);
    }
    await session.keys(Keys.ESCAPE);
    assert.equal(await statusText(session), 'changed on disk');
    await new Promise((resolve) => setTimeout(resolve, 1500));
    assert.equal(fs.readFileSync(note, 'utf8'), theirs);
    assert.match(await docText(session), new RegExp(`\\| pen +\\| 1${typed} \\|`));
    // Taking the file's text ends the conflict.
    await session.execute('[...document.querySelectorAll(".quiet-action")].find((b) => b.textContent === "reload").click(); return true;');
    await session.waitFor(async () => (await docText(session)) === theirs, { message: 'the file\'s text in the editor' });
    fs.writeFileSync(note, TEXT);
    await session.waitFor(async () => (await docText(session)) === TEXT, { message: 'the note as it was' });
  });

  test('the cell text reaches the file when the window closes', async () => {
    const { session } = app;
    await placeCursor(session, 'end');
    await session.waitFor(() => session.execute('return !!document.querySelector(arguments[0])', [cell(1, 1)]), { message: 'the live table' });
    const content = await editCell(session, 1, 1);
    await content.sendKeys('5');
    // Closed before the typing pause has passed; the page goes with the window.
    invoke(session, 'plugin:window|close').catch(() => {});
    await session.waitFor(() => fs.readFileSync(note, 'utf8') === 'intro\n\n| name | qty |\n| ---- | --- |\n| pen  | 15  |\n\nend\n', {
      timeoutMs: 8000,
      message: `the cell on disk (${JSON.stringify(fs.readFileSync(note, 'utf8'))})`,
    });
  });
});

describe('a table whose cell holds HTML placed over the window', () => {
  const home = makeHome();
  const note = path.join(home, 'notes', 'cover.md');
  const TEXT = '| a | b |\n| --- | --- |\n| <span style="position:fixed;inset:0;z-index:2147483647">1</span> | 2 |\n\nafter\n';
  let app;

  before(async () => {
    app = await launchOnNote(home, note, TEXT, { focus: false });
  });

  after(async () => {
    await app?.close();
  });

  test('keeps what the cell draws inside the table: the title bar and the text below still take clicks', async () => {
    const { session } = app;
    await session.waitFor(() => session.execute('return !!document.querySelector(".cm-live-table-wrap span[style]")'), { message: 'the cell drawn' });
    const covered = await session.execute(`${VIEW} const below = view.coordsAtPos(view.state.doc.toString().indexOf('after') + 2);
      const inTable = (x, y) => !!document.elementFromPoint(x, y)?.closest('.cm-live-table-wrap');
      return { titleBar: inTable(5, 5), textBelow: inTable(below.left, (below.top + below.bottom) / 2) };`);
    assert.deepEqual(covered, { titleBar: false, textBelow: false });
  });
});
