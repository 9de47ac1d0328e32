// Writing in live preview in the real program: math and diagrams render in place and show their
// source at the cursor, hostile HTML blocks and diagram labels run nothing, the properties panel
// edits one line of the frontmatter, and Ctrl+F finds and replaces.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launch, makeHome } from '../lib/orvex.mjs';
import { Keys } from '../lib/webdriver.mjs';
import { VIEW, docText, focusNoteWindow, openEditor, placeCursor } from '../lib/editorPage.mjs';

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
  '<div onclick="window.__pwned=6"><img src=y onerror="window.__pwned=7">html block<script>window.__pwned=8</script></div>',
  '',
  'end line',
  '',
].join('\n');

const count = (session, selector) => session.execute('return document.querySelectorAll(arguments[0]).length', [selector]);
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
    fs.mkdirSync(path.dirname(note), { recursive: true });
    fs.writeFileSync(note, FRONTMATTER + BODY);
    app = await launch({ args: [note], home });
    await openEditor(app.session, BODY);
    await focusNoteWindow(app.session, 'writing.md');
  });

  after(async () => {
    await app?.close();
  });

  test('math and a diagram render in place and show their source at the cursor', async () => {
    const { session } = app;
    await placeCursor(session, 'end line');
    await session.waitFor(async () => (await count(session, '.cm-math-widget .katex')) === 1, { message: 'rendered math' });
    await session.waitFor(async () => (await drawnDiagrams(session)) === 1, { message: 'a rendered diagram' });

    await placeCursor(session, 'x^2', 1);
    await session.waitFor(async () => (await count(session, '.cm-math-widget')) === 0, { message: 'the math source' });
    await placeCursor(session, 'graph TD');
    await session.waitFor(async () => (await count(session, '.cm-mermaid-widget')) === 0, { message: 'the diagram source' });
    assert.equal(await count(session, '.cm-math-widget'), 1);

    await placeCursor(session, 'end line');
    await session.waitFor(async () => (await drawnDiagrams(session)) === 1, { message: 'the diagram again' });
    assert.equal(await docText(session), BODY);
  });

  test('a hostile HTML block and diagram label run nothing', async () => {
    const { session } = app;
    await placeCursor(session, 'end line');
    await session.waitFor(async () => (await count(session, '.cm-html-block-widget')) === 1, { message: 'the rendered HTML block' });
    const found = await session.execute(`return {
      pwned: window.__pwned ?? null,
      text: document.querySelector('.cm-html-block-widget').textContent,
      handlers: [...document.querySelectorAll('.editor-workspace *')].filter((e) => [...e.attributes].some((a) => /^on/i.test(a.name))).length,
      scripts: document.querySelectorAll('.editor-workspace script').length,
    };`);
    assert.deepEqual(found, { pwned: null, text: 'html block', handlers: 0, scripts: 0 });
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
});
