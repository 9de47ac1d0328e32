// The find panel with a regular expression that backtracks without end, in the real program:
// "(a+)+$" on a line of sixty "a"s and a "b". The window keeps painting and taking keys, the panel
// says the search stopped, and afterwards an ordinary regexp and a plain search still find.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { makeHome } from '../lib/orvex.mjs';
import { Keys } from '../lib/webdriver.mjs';
import { docText, launchOnNote, placeCursor, VIEW } from '../lib/editorPage.mjs';
import { assertWindowAlive, recordPageErrors } from '../lib/page.mjs';

const BODY = ['# Patterns', '', `${'a'.repeat(60)}b`, '', 'plain words here', ''].join('\n');
const PANEL = '.orvex-cm-search-panel';
const STOPPED = 'Regular expression too slow: search stopped';

describe('a regexp search that would never finish', () => {
  const home = makeHome();
  const note = path.join(home, 'notes', 'patterns.md');
  let app;

  before(async () => {
    app = await launchOnNote(home, note, BODY);
    await recordPageErrors(app.session, { logged: true });
  });

  after(async () => {
    await app?.close();
  });

  const selected = (session) => session.execute(`${VIEW} const { from, to } = view.state.selection.main; return view.state.sliceDoc(from, to);`);
  const search = async (session, text) => {
    const field = await session.find(`${PANEL} input[name="search"]`);
    await field.click();
    await session.keys(Keys.CONTROL, 'a');
    await field.sendKeys(text);
  };

  test('is stopped while the window stays responsive, and the panel says so', async () => {
    const { session } = app;
    await placeCursor(session, '# Patterns', 0);
    await session.keys(Keys.CONTROL, 'f');
    await session.waitFor(() => session.execute(`return document.activeElement?.matches('${PANEL} input[name="search"]') ?? false`), {
      message: 'the find field focused',
    });
    await (await session.find(`${PANEL} input[name="re"]`)).click();
    // The page's longest pause between two frames from here on.
    await session.execute(
      `window.__longestFrame = 0; let last = performance.now();
       const frame = (now) => { window.__longestFrame = Math.max(window.__longestFrame, now - last); last = now; if (!window.__stopFrames) requestAnimationFrame(frame); };
       requestAnimationFrame(frame); return true;`,
    );
    await search(session, '(a+)+$');
    await session.keys(Keys.ENTER);
    await session.waitFor(() => session.execute(`return document.querySelector('${PANEL} [role="status"]')?.textContent ?? ''`).then((text) => text === STOPPED), {
      timeoutMs: 15000,
      message: 'the panel saying the search stopped',
    });
    assert.equal(await selected(session), '', 'nothing found');
    assert.equal(await session.execute('return document.querySelectorAll(".cm-searchMatch").length'), 0);

    // Keys still reach the note.
    await placeCursor(session, 'plain words here', 'plain words here'.length);
    for (const key of ' too') await session.keys(key);
    await session.waitFor(async () => (await docText(session)) === BODY.replace('plain words here', 'plain words here too'), { message: 'the typed words' });
    const longest = await session.execute('window.__stopFrames = true; return window.__longestFrame;');
    assert.ok(longest < 1500, `the longest pause between frames was ${longest} ms`);
    await assertWindowAlive(session, 'the stopped search', '.cm-editor');
  });

  test('an ordinary regexp and a plain search find again afterwards', async () => {
    const { session } = app;
    await placeCursor(session, '# Patterns', 0);
    await search(session, 'w\\w+s');
    await session.keys(Keys.ENTER);
    await session.waitFor(async () => (await selected(session)) === 'words', { message: 'the regexp match selected' });
    assert.equal(await session.execute(`return document.querySelector('${PANEL} [role="status"]').hidden`), true);

    await (await session.find(`${PANEL} input[name="re"]`)).click();
    await placeCursor(session, '# Patterns', 0);
    await search(session, 'too');
    await session.keys(Keys.ENTER);
    await session.waitFor(async () => (await selected(session)) === 'too', { message: 'the plain match selected' });
    await (await session.find(`${PANEL} button[name="close"]`)).click();
    await assertWindowAlive(session, 'the searches after it', '.cm-editor');
  });
});
