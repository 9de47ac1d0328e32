// Writing in live preview in the real program: math and diagrams render in place and show their
// source at the cursor, hostile HTML blocks and diagram labels run nothing (nor cover the window), formulas and
// MathML too deep to draw show their source instead of holding the page, a diagram the full library
// draws fetches nothing its labels or directives name, the properties panel edits one line of the
// frontmatter, and Ctrl+F finds and replaces.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launch, makeHome } from '../lib/orvex.mjs';
import { Keys } from '../lib/webdriver.mjs';
import { VIEW, docText, focusedIs, focusNoteWindow, launchOnNote, openEditor, placeCursor } from '../lib/editorPage.mjs';

const FRONTMATTER = '---\ntitle: Hello\ncount: 3\ntags: [a, b]\n---\n';
const BODY = [
  '# Widgets',
  '',
  'Inline $x^2$ math.',
  '',
  '```mermaid',
  'graph TD',
  '  A["<img src=x onerror=window.__pwned=5>"] --> B',
  '```',
  '',
  '<div onclick="window.__pwned=6"><img src=y onerror="window.__pwned=7">html block<script>window.__pwned=8</script><div style="position:fixed;inset:0;z-index:2147483647"></div></div>',
  '',
  'end line',
  '',
].join('\n');

const count = (session, selector) => session.execute('return document.querySelectorAll(arguments[0]).length', [selector]);
/** Formulas the user sees drawn: KaTeX's output inside a math widget's shadow root. */
const drawnMath = (session) =>
  session.execute(`return [...document.querySelectorAll('.cm-math-widget')].filter((widget) => widget.shadowRoot?.querySelector('.katex')).length`);
/** Diagrams the user sees drawn: images that decoded to a non-zero size. */
const drawnDiagrams = (session) =>
  session.execute(
    `return [...document.querySelectorAll('.cm-mermaid-widget img')]
      .filter((image) => image.complete && image.naturalWidth > 0 && image.getBoundingClientRect().height > 0).length`,
  );

describe('writing in live preview', () => {
  const home = makeHome();
  const note = path.join(home, 'notes', 'writing.md');
  let app;

  before(async () => {
    app = await launchOnNote(home, note, FRONTMATTER + BODY, { editorText: BODY });
  });

  after(async () => {
    await app?.close();
  });

  test('math and a diagram render in place and show their source at the cursor', async () => {
    const { session } = app;
    await placeCursor(session, 'end line');
    await session.waitFor(async () => (await drawnMath(session)) === 1, { message: 'rendered math' });
    await session.waitFor(async () => (await drawnDiagrams(session)) === 1, { message: 'a rendered diagram' });

    await placeCursor(session, 'x^2', 1);
    await session.waitFor(async () => (await count(session, '.cm-math-widget')) === 0, { message: 'the math source' });
    await placeCursor(session, 'graph TD');
    await session.waitFor(async () => (await count(session, '.cm-mermaid-widget')) === 0, { message: 'the diagram source' });
    assert.equal(await count(session, '.cm-math-widget'), 1);

    await placeCursor(session, 'end line');
    await session.waitFor(async () => (await drawnDiagrams(session)) === 1, { message: 'the diagram again' });
    await session.waitFor(async () => (await drawnMath(session)) === 1, { message: 'the math again' });
    assert.equal(await docText(session), BODY);
  });

  test('a formula drawn in its shadow root looks as KaTeX draws it in the page and keeps its MathML', async () => {
    const { session } = app;
    await placeCursor(session, 'end line');
    await session.waitFor(async () => (await drawnMath(session)) === 1, { message: 'rendered math' });
    // The same markup laid out with the page's own KaTeX rules, at the widget's font size, beside the editor.
    const drawn = await session.execute(`
      const widget = document.querySelector('.cm-math-widget');
      const formula = widget.shadowRoot.querySelector('.katex');
      const reference = document.createElement('span');
      reference.style.cssText = 'position: fixed; left: 0; top: 0; font-size: ' + getComputedStyle(widget).fontSize;
      reference.innerHTML = formula.outerHTML;
      document.body.append(reference);
      const box = (element) => { const r = element.getBoundingClientRect(); return [Math.round(r.width), Math.round(r.height)]; };
      const mathml = formula.querySelector('.katex-mathml');
      const result = {
        size: box(formula),
        pageSize: box(reference.firstElementChild),
        font: getComputedStyle(formula).fontFamily.split(',')[0],
        mathmlHidden: mathml.getBoundingClientRect().width <= 1 && getComputedStyle(mathml).position === 'absolute',
        annotation: formula.querySelector('annotation').textContent,
        editableText: document.querySelector('.cm-content').textContent.includes('x2'),
      };
      reference.remove();
      return result;`);
    assert.ok(drawn.size[0] > 0 && drawn.size[1] > 0, JSON.stringify(drawn));
    assert.deepEqual(drawn.size, drawn.pageSize);
    const { font, mathmlHidden, annotation, editableText } = drawn;
    assert.deepEqual({ font, mathmlHidden, annotation, editableText }, { font: 'KaTeX_Main', mathmlHidden: true, annotation: 'x^2', editableText: false });
    // The source still shows at the cursor and the formula comes back when it leaves.
    await placeCursor(session, 'x^2', 1);
    await session.waitFor(async () => (await count(session, '.cm-math-widget')) === 0, { message: 'the math source' });
    await placeCursor(session, 'end line');
    await session.waitFor(async () => (await drawnMath(session)) === 1, { message: 'the math again' });
  });

  test('the arrow keys stop on a rendered diagram and HTML block, showing their source, instead of jumping over them', async () => {
    const { session } = app;
    const at = () =>
      session.execute(`${VIEW} const line = view.state.doc.lineAt(view.state.selection.main.head);
        return [line.text.slice(0, 12), document.querySelectorAll('.cm-mermaid-widget').length, document.querySelectorAll('.cm-html-block-widget').length];`);
    const press = async (key) => {
      await session.keys(key);
      await new Promise((resolve) => setTimeout(resolve, 150));
      return at();
    };
    await placeCursor(session, '```mermaid', -1);
    await session.waitFor(async () => (await drawnDiagrams(session)) === 1, { message: 'a rendered diagram' });
    // [the cursor's line, diagrams drawn, HTML blocks drawn] after each key.
    const down = [];
    for (let i = 0; i < 6; i++) down.push(await press(Keys.ARROW_DOWN));
    assert.deepEqual(down, [
      ['```mermaid', 0, 1],
      ['graph TD', 0, 1],
      ['  A["<img sr', 0, 1],
      ['```', 0, 1],
      ['', 1, 1],
      ['<div onclick', 1, 0],
    ]);
    // The block's line wraps: the arrow goes through its rows, then on to the blank line below.
    let after = await press(Keys.ARROW_DOWN);
    if (after[0] !== '') after = await press(Keys.ARROW_DOWN);
    assert.deepEqual(after, ['', 1, 1]);
    assert.deepEqual(await press(Keys.ARROW_UP), ['<div onclick', 1, 0]);
    await placeCursor(session, '```\n\n<div', 4);
    assert.deepEqual(await at(), ['', 1, 1]);
    assert.deepEqual(await press(Keys.ARROW_UP), ['```', 0, 1]);
    assert.equal(await docText(session), BODY);
  });

  test('a hostile HTML block and diagram label run nothing', async () => {
    const { session } = app;
    await placeCursor(session, 'end line');
    await session.waitFor(async () => (await count(session, '.cm-html-block-widget')) === 1, { message: 'the rendered HTML block' });
    // Every element of the workspace, the widgets' shadow roots included.
    const found = await session.execute(`const deep = [];
      const walk = (root) => { for (const e of root.querySelectorAll('*')) { deep.push(e); if (e.shadowRoot) walk(e.shadowRoot); } };
      walk(document.querySelector('.editor-workspace'));
      return {
      pwned: window.__pwned ?? null,
      text: document.querySelector('.cm-html-block-widget').textContent,
      handlers: deep.filter((e) => [...e.attributes].some((a) => /^on/i.test(a.name))).length,
      scripts: deep.filter((e) => e.localName === 'script').length,
    };`);
    assert.deepEqual(found, { pwned: null, text: 'html block', handlers: 0, scripts: 0 });
    // What the block draws stays inside it: the title bar and the text below still take clicks.
    const covered = await session.execute(`${VIEW} const below = view.coordsAtPos(view.state.doc.toString().indexOf('end line') + 2);
      const inBlock = (x, y) => !!document.elementFromPoint(x, y)?.closest('.cm-html-block-widget');
      return { titleBar: inBlock(5, 5), textBelow: inBlock(below.left, (below.top + below.bottom) / 2) };`);
    assert.deepEqual(covered, { titleBar: false, textBelow: false });
  });

  test('a formula and an HTML block of fractions stacked thirty deep in their numerators show their source and leave the page responsive', async () => {
    const { session } = app;
    // Each level doubles WebKit's layout of the fractions: drawn, these held the page for hours.
    let latex = 'x';
    let mathml = '<mi>x</mi>';
    for (let i = 0; i < 30; i++) {
      latex = `\\frac{${latex}}{y}`;
      mathml = `<mfrac><mrow>${mathml}</mrow><mi>y</mi></mfrac>`;
    }
    const block = `<div><math>${mathml}</math></div>`;
    const added = `\n$$\n${latex}\n$$\n\n${block}\n`;
    await placeCursor(session, 'end line');
    const started = Date.now();
    await session.execute(`${VIEW} view.dispatch({ changes: { from: view.state.doc.length, insert: arguments[0] } }); return true;`, [added]);
    const shown = await session.waitFor(
      () =>
        session.execute(`const formula = [...document.querySelectorAll('.cm-math-widget-block')].map((w) => w.shadowRoot?.querySelector('.orvex-math-error')?.textContent).find(Boolean);
          const source = [...document.querySelectorAll('.cm-html-block-source')].map((e) => e.textContent).find((text) => text.includes('<math>'));
          return formula && source ? { formula, source } : null;`),
      { message: 'the formula and the block shown as their source' },
    );
    assert.deepEqual(shown, { formula: latex, source: block });
    assert.ok(Date.now() - started < 5000, `the page answered after ${Date.now() - started} ms`);
    await session.execute(`${VIEW} const end = view.state.doc.length; view.dispatch({ changes: { from: end - arguments[0], to: end } }); return true;`, [added.length]);
    assert.equal(await docText(session), BODY);
  });

  test('the cursor moves onto a line holding an address and 100,000 dots at once', async () => {
    const { session } = app;
    // Trailing dots were cut from the address one by one, each cut reading the whole address again.
    const added = `\nhttps://a.org${'.'.repeat(100_000)}\n`;
    await placeCursor(session, 'end line');
    await session.execute(`${VIEW} view.dispatch({ changes: { from: view.state.doc.length, insert: arguments[0] } }); return true;`, [added]);
    const took = await session.execute(`${VIEW} const at = view.state.doc.length - 50; const started = performance.now();
      view.dispatch({ selection: { anchor: at } }); return performance.now() - started;`);
    assert.ok(took < 1000, `the cursor move took ${Math.round(took)} ms`);
    await session.execute(`${VIEW} const end = view.state.doc.length; view.dispatch({ changes: { from: end - arguments[0], to: end } }); return true;`, [added.length]);
    assert.equal(await docText(session), BODY);
  });

  test('a property edited in the panel changes only its own line on disk', async () => {
    const { session } = app;
    assert.equal(await (await session.find('.doc-metadata-cluster > button.doc-metadata-badge:nth-of-type(2) .doc-metadata-badge-label')).text(), 'count:');
    const badge = await session.find('.doc-metadata-cluster > button.doc-metadata-badge:nth-of-type(2)');
    await badge.click();
    const field = await session.find('[aria-label="Value of count"]');
    await session.waitFor(() => session.execute('return document.activeElement?.getAttribute("aria-label") === "Value of count"'), {
      message: 'the value field focused',
    });
    await session.keys(Keys.CONTROL, 'a');
    await field.sendKeys('42');
    await (await session.find('.cm-content')).click();
    const expected = FRONTMATTER.replace('count: 3', 'count: 42') + BODY;
    await session.waitFor(() => fs.readFileSync(note, 'utf8') === expected, { message: 'the edited property on disk' });
    assert.equal(await count(session, '.doc-metadata-editor'), 0);
  });

  test('Ctrl+F finds and replaces', async () => {
    const { session } = app;
    await placeCursor(session, 'Widgets');
    await session.keys(Keys.CONTROL, 'f');
    const find = await session.find('.orvex-cm-search-panel input[name="search"]');
    await session.waitFor(() => session.execute('return document.activeElement?.name === "search"'), { message: 'the find field focused' });
    await find.sendKeys('end line');
    await session.keys(Keys.ENTER);
    await session.waitFor(
      () => session.execute(`${VIEW} const { from, to } = view.state.selection.main; return view.state.sliceDoc(from, to) === "end line";`),
      { message: 'the match selected' },
    );
    await (await session.find('.orvex-cm-search-panel input[name="replace"]')).sendKeys('final line');
    await (await session.find('.orvex-cm-search-panel button[name="replaceAll"]')).click();
    const expected = FRONTMATTER.replace('count: 3', 'count: 42') + BODY.replace('end line', 'final line');
    await session.waitFor(() => fs.readFileSync(note, 'utf8') === expected, { message: 'the replaced text on disk' });
  });

  test('"/" then "Table" inserts a table', async () => {
    const { session } = app;
    await session.execute(`${VIEW} view.focus(); const end = view.state.doc.length; view.dispatch({ changes: { from: end, insert: '\\n' }, selection: { anchor: end + 1 } }); return true;`);
    const content = await session.find('.cm-content');
    await content.sendKeys('/table');
    await session.waitFor(async () => (await count(session, '[data-slash-option="table"]')) === 1, { message: 'the slash menu offering Table' });
    await (await session.find('[data-slash-option="table"]')).click();
    await session.waitFor(async () => (await docText(session)).endsWith('| Column 1 | Column 2 | Column 3 |\n| --- | --- | --- |\n|  |  |  |\n|  |  |  |'), {
      message: 'the table in the note',
    });
    await session.waitFor(() => fs.readFileSync(note, 'utf8').includes('| Column 1 | Column 2 | Column 3 |'), { message: 'the table on disk' });
  });

  test('what is typed right after a new table goes into its first body cell', async () => {
    const { session } = app;
    const activeCell = () =>
      session.execute(`const e = document.activeElement; return e?.classList.contains('cm-live-table-cell-content') ? e.dataset.tableRow + ',' + e.dataset.tableCol : null;`);
    for (const [how, insert] of [
      ['"/" then Table', async () => {
        await (await session.find('.cm-content')).sendKeys('/table');
        await session.waitFor(async () => (await count(session, '[data-slash-option="table"]')) === 1, { message: 'the slash menu offering Table' });
        await session.keys(Keys.ENTER);
      }],
      ['Ctrl+Shift+T', () => session.keys(Keys.CONTROL, Keys.SHIFT, 't')],
    ]) {
      await session.execute(`${VIEW} view.focus(); const end = view.state.doc.length; view.dispatch({ changes: { from: end, insert: '\\n\\nabove\\n\\n' }, selection: { anchor: end + 9 } }); return true;`);
      const before = await docText(session);
      await insert();
      await session.waitFor(async () => (await activeCell()) === '1,0', { message: `${how}: the first body cell focused (now ${await activeCell()})` });
      // Typed where the keyboard is, as a person types.
      const keys = [...'typed words'].flatMap((value) => [{ type: 'keyDown', value }, { type: 'keyUp', value }]);
      await session.call('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions: keys }] });
      await session.call('DELETE', '/actions');
      // The cell's text is written back into the note; nothing was typed above the table.
      await session.waitFor(async () => {
        const text = await docText(session);
        const table = text.slice(before.length).split('\n');
        return text.startsWith(before) && /^\| Column 1/.test(table[0]) && /^\| typed words +\|/.test(table[2]);
      }, { message: `${how}: the typed words in the table's first body cell (note: ${JSON.stringify((await docText(session)).slice(-200))})` });
    }
  });
});

describe('links the link panel writes', () => {
  const home = makeHome();
  const note = path.join(home, 'notes', 'links.md');
  // Notes whose names are no wikilink text: "#" starts a heading there and "|" an alias.
  const named = ['C# tips.md', 'a|b.md'];
  const notes = ['links.md', 'my notes.md', ...named].sort();
  const filler = Array.from({ length: 60 }, (_, i) => `filler ${i} of the note, long enough to give a long label`).join('\n');
  const body = `# Links\n\nsee [the notes](./my%20notes.md) here\n\nfirst pick\n\nsecond pick\n\n${filler}\n\nfoot word\n`;
  let app;

  before(async () => {
    fs.mkdirSync(path.dirname(note), { recursive: true });
    fs.writeFileSync(note, `---\ntitle: Links\n---\n${body}`);
    fs.writeFileSync(path.join(path.dirname(note), 'my notes.md'), '# My notes\n');
    for (const name of named) fs.writeFileSync(path.join(path.dirname(note), name), `# ${name}\n`);
    app = await launch({ args: [note], home });
    await openEditor(app.session, body);
    await focusNoteWindow(app.session, 'links.md');
  });

  after(async () => {
    await app?.close();
  });

  test('Ctrl+click on a link with an encoded destination opens the note it names', async () => {
    const { session } = app;
    const activeTab = () => session.execute('return document.querySelector(".document-tab.is-active .document-tab-name")?.textContent');
    // The notes links can point to are listed once the program is idle.
    await new Promise((resolve) => setTimeout(resolve, 2000));
    await placeCursor(session, '# Links');
    const point = await session.execute(
      `${VIEW} const box = view.coordsAtPos(view.state.doc.toString().indexOf('the notes') + 3);
       return { x: Math.round(box.left), y: Math.round((box.top + box.bottom) / 2) };`,
    );
    const held = [{ type: 'keyDown', value: Keys.CONTROL }, ...Array(3).fill({ type: 'pause', duration: 0 }), { type: 'keyUp', value: Keys.CONTROL }];
    const click = [{ type: 'pointerMove', duration: 0, origin: 'viewport', ...point }, { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }, { type: 'pause', duration: 0 }];
    await session.call('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions: held }, { type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: click }] });
    await session.call('DELETE', '/actions');
    await session.waitFor(async () => (await activeTab()) === 'my notes.md', { message: 'the tab of "my notes.md"' });
    assert.deepEqual(fs.readdirSync(path.dirname(note)).sort(), notes);
  });

  test('a note chosen in the panel opens from its link, "#" and "|" in its name too', async () => {
    const { session } = app;
    const panel = '[role="dialog"][aria-label="Link"]';
    const activeTab = () => session.execute('return document.querySelector(".document-tab.is-active .document-tab-name")?.textContent');
    for (const [word, query, name, link] of [
      ['first pick', 'C#', 'C# tips', '[first pick](./C%23%20tips.md)'],
      ['second pick', 'a|', 'a|b', '[second pick](./a%7Cb.md)'],
    ]) {
      // The note's own tab is the first.
      await (await session.findAll('.document-tab'))[0].click();
      await session.waitFor(async () => (await activeTab()) === 'links.md' && (await docText(session))?.includes(word), { message: 'back in links.md' });
      await session.execute(`${VIEW} const at = view.state.doc.toString().indexOf(arguments[0]); view.focus();
        view.dispatch({ selection: { anchor: at, head: at + arguments[0].length }, scrollIntoView: true }); return true;`, [word]);
      await (await session.waitFor(async () => (await session.findAll('.orvex-selection-toolbar [aria-label="Link"]'))[0], { message: 'the toolbar' })).click();
      await session.waitFor(() => focusedIs(session, `${panel} input`), { message: 'the link panel focused' });
      const field = await session.find(`${panel} input`);
      await session.keys(Keys.CONTROL, 'a');
      await field.sendKeys(query);
      const entry = await session.waitFor(async () => {
        const entries = await session.findAll(`${panel} .orvex-link-panel-entry`);
        for (const candidate of entries) if ((await candidate.text()).startsWith(name)) return candidate;
        return null;
      }, { message: `"${name}" offered` });
      await entry.click();
      await session.waitFor(async () => (await docText(session)).includes(link), { message: `the link ${link} (${await docText(session)})` });
      const point = await session.execute(
        `${VIEW} const box = view.coordsAtPos(view.state.doc.toString().indexOf(arguments[0]) + 3);
         return { x: Math.round(box.left), y: Math.round((box.top + box.bottom) / 2) };`,
        [word],
      );
      const held = [{ type: 'keyDown', value: Keys.CONTROL }, ...Array(3).fill({ type: 'pause', duration: 0 }), { type: 'keyUp', value: Keys.CONTROL }];
      const click = [{ type: 'pointerMove', duration: 0, origin: 'viewport', ...point }, { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }, { type: 'pause', duration: 0 }];
      await session.call('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions: held }, { type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: click }] });
      await session.call('DELETE', '/actions');
      await session.waitFor(async () => (await activeTab()) === `${name}.md`, { message: `the tab of "${name}.md" (now ${await activeTab()})` });
      assert.deepEqual(fs.readdirSync(path.dirname(note)).sort(), notes);
    }
  });

  test('the panel stays in the editor, every listed note and its field in reach', async () => {
    const { session } = app;
    const panel = '[role="dialog"][aria-label="Link"]';
    await (await session.findAll('.document-tab'))[0].click();
    await session.waitFor(async () => (await docText(session))?.includes('foot word'), { message: 'back in links.md' });
    await session.execute(`${VIEW} const at = view.state.doc.toString().indexOf('foot word'); view.focus();
      view.dispatch({ selection: { anchor: at, head: at + 4 }, effects: view.constructor.scrollIntoView(at, { y: 'end' }) }); return true;`);
    await (await session.waitFor(async () => (await session.findAll('.orvex-selection-toolbar [aria-label="Link"]'))[0], { message: 'the toolbar' })).click();
    await session.waitFor(() => focusedIs(session, `${panel} input`), { message: 'the link panel focused' });
    // A blank field lists the recent notes.
    await session.keys(Keys.CONTROL, 'a');
    await session.keys('\uE003');
    await session.waitFor(async () => (await session.findAll(`${panel} .orvex-link-panel-entry`)).length === notes.length, { message: 'the recent notes' });
    const placed = await session.execute(`const panel = document.querySelector(arguments[0]).getBoundingClientRect();
      const root = document.querySelector('[data-orvex-markdown-editor]').parentElement.getBoundingClientRect();
      const entries = [...document.querySelectorAll(arguments[0] + ' .orvex-link-panel-entry')];
      const last = entries[entries.length - 1];
      last.scrollIntoView({ block: 'nearest' });
      const box = last.getBoundingClientRect();
      const scrolled = [];
      for (let e = document.querySelector('[data-orvex-markdown-editor]'); e; e = e.parentElement) if (e.scrollTop) scrolled.push(e.className);
      return {
        inside: panel.top >= root.top && panel.bottom <= root.bottom,
        lastInReach: last.contains(document.elementFromPoint(box.left + 4, box.top + box.height / 2)),
        scrolled,
      };`, [panel]);
    assert.deepEqual(placed, { inside: true, lastInReach: true, scrolled: [] });
    await session.keys(Keys.ESCAPE);
    await session.waitFor(async () => (await session.findAll(panel)).length === 0, { message: 'the panel closed' });

    // Sixty lines selected: their label takes one line of the panel, the field staying in sight.
    await session.execute(`${VIEW} const text = view.state.doc.toString(); const from = text.indexOf('filler 0');
      view.dispatch({ selection: { anchor: from, head: text.indexOf('\\n\\nfoot word') }, scrollIntoView: true }); return true;`);
    await (await session.waitFor(async () => (await session.findAll('.orvex-selection-toolbar [aria-label="Link"]'))[0], { message: 'the toolbar' })).click();
    await session.waitFor(() => focusedIs(session, `${panel} input`), { message: 'the link panel focused' });
    const field = await session.execute(`const field = document.querySelector(arguments[0] + ' input');
      const box = field.getBoundingClientRect();
      const root = document.querySelector('[data-orvex-markdown-editor]').parentElement.getBoundingClientRect();
      return { inside: box.top >= root.top && box.bottom <= root.bottom, inReach: document.elementFromPoint(box.left + 4, box.top + box.height / 2) === field };`, [panel]);
    assert.deepEqual(field, { inside: true, inReach: true });
    await session.keys(Keys.ESCAPE);
    await session.waitFor(async () => (await session.findAll(panel)).length === 0, { message: 'the panel closed' });
  });
});

describe('a diagram only the full library draws', () => {
  const home = makeHome();
  const note = path.join(home, 'notes', 'pie.md');
  const text = '# Pie\n\n```mermaid\npie title Pets\n  "Dogs" : 386\n  "Cats" : 85\n```\n\nend line\n';
  let app;

  before(async () => {
    app = await launchOnNote(home, note, text, { focus: false });
  });

  after(async () => {
    await app?.close();
  });

  test('is drawn as an image that keeps the library\'s colours, with nothing of it in the page', async () => {
    const { session } = app;
    await placeCursor(session, 'end line');
    await session.waitFor(async () => (await drawnDiagrams(session)) === 1, { timeoutMs: 20000, message: 'the drawn pie chart' });
    const drawn = await session.execute(`const image = document.querySelector('.cm-mermaid-widget img');
      const svg = new DOMParser().parseFromString(decodeURIComponent(image.src.replace(/^data:image\\/svg\\+xml;charset=utf-8,/, '')), 'image/svg+xml');
      return {
        slices: svg.querySelectorAll('.pieCircle').length,
        rules: /\\.pieCircle\\{[^}]*stroke/.test(svg.querySelector('style')?.textContent ?? ''),
        inPage: document.querySelectorAll('.cm-mermaid-widget svg, .cm-mermaid-widget style').length,
      };`);
    assert.deepEqual(drawn, { slices: 2, rules: true, inPage: 0 });
  });

  test('fetches nothing a label or a directive names, and a label image that never loads holds no diagram back', async () => {
    const { session } = app;
    // A server that takes every request and never answers.
    const requests = [];
    const server = http.createServer((request) => requests.push(request.url));
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    const web = `http://127.0.0.1:${server.address().port}`;
    try {
      const added = [
        '',
        '```mermaid',
        'mindmap',
        `  root((<img src="${web}/label.png"> root))`,
        '    child',
        '```',
        '',
        '```mermaid',
        `%%{init: {"themeCSS": "svg { background: url(${web}/theme.png) }", "fontFamily": "x; background: url(${web}/font.png)"}}%%`,
        'pie title Styled',
        '  "A" : 1',
        '```',
        '',
      ].join('\n');
      await session.execute(`${VIEW} view.dispatch({ changes: { from: view.state.doc.length, insert: arguments[0] } }); return true;`, [added]);
      await placeCursor(session, 'end line');
      await session.waitFor(async () => (await drawnDiagrams(session)) === 3, { timeoutMs: 20000, message: 'the three diagrams drawn' });
      await new Promise((resolve) => setTimeout(resolve, 500));
      assert.deepEqual(requests, []);
      await session.execute(`${VIEW} const end = view.state.doc.length; view.dispatch({ changes: { from: end - arguments[0], to: end } }); return true;`, [added.length]);
      assert.equal(await docText(session), text);
    } finally {
      server.closeAllConnections();
      server.close();
    }
  });
});

describe('arrow keys on a long line beside a diagram', () => {
  const home = makeHome();
  const note = path.join(home, 'notes', 'wrapped.md');
  const long = `A long paragraph ${'that wraps over several rows of the editor '.repeat(8)}ends here.`;
  const text = `# Wrapped\n\n\`\`\`mermaid\ngraph TD\n  A --> B\n\`\`\`\n${long}\n\`\`\`mermaid\ngraph LR\n  C --> D\n\`\`\`\n\nend line\n`;
  let app;

  before(async () => {
    app = await launchOnNote(home, note, text);
  });

  after(async () => {
    await app?.close();
  });

  test('go through the rows of the line before stopping on the diagram next to it', async () => {
    const { session } = app;
    const at = () =>
      session.execute(`${VIEW} const head = view.state.selection.main.head; const line = view.state.doc.lineAt(head);
        return [line.text.slice(0, 10), document.querySelectorAll('.cm-mermaid-widget').length];`);
    const press = async (key) => {
      await session.keys(key);
      await new Promise((resolve) => setTimeout(resolve, 150));
      return at();
    };
    await placeCursor(session, 'A long paragraph', 2);
    await session.waitFor(async () => (await drawnDiagrams(session)) === 2, { message: 'both diagrams drawn' });
    const rows = await session.execute(`${VIEW} const line = view.state.doc.lineAt(view.state.selection.main.head);
      return Math.round(view.lineBlockAt(line.from).height / view.defaultLineHeight);`);
    assert.ok(rows >= 3, `the paragraph wraps over ${rows} rows`);
    // Down through every row of the paragraph, then onto the diagram below, which shows its source.
    for (let row = 1; row < rows; row++) assert.deepEqual(await press(Keys.ARROW_DOWN), ['A long par', 2], `row ${row + 1}`);
    assert.deepEqual(await press(Keys.ARROW_DOWN), ['```mermaid', 1]);
    // Up again through every row, then onto the diagram above.
    for (let row = 0; row < rows; row++) assert.deepEqual(await press(Keys.ARROW_UP), ['A long par', 2], `row ${rows - row} going up`);
    assert.deepEqual(await press(Keys.ARROW_UP), ['```', 1]);
    assert.equal(await docText(session), text);
  });
});
