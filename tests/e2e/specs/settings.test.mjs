// The settings window in the real program: Ctrl+, opens it; a dark theme chosen there repaints
// the main window; a font installed on the machine is listed and applied; a colour saved in the
// CSS editor reaches the theme file and the main window; a theme file changed on disk by another
// program repaints both windows.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { findWindow } from '../lib/attached.mjs';
import { launch, makeHome } from '../lib/orvex.mjs';
import { Keys } from '../lib/webdriver.mjs';

const cssVar = (session, name) =>
  session.execute('return getComputedStyle(document.documentElement).getPropertyValue(arguments[0]).trim()', [name]);

// The first paint of the page in this window, in milliseconds after its navigation started.
const firstPaint = (session) =>
  session.waitFor(
    () => session.execute(`const p = performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint')
      || performance.getEntriesByType('paint')[0]; return p ? p.startTime : null;`),
    { message: 'a first paint' },
  );

const textOf = (session, css) => session.execute('return document.querySelector(arguments[0])?.textContent ?? null', [css]);

// Clicks the first element matching `css` whose text is `text`.
async function clickText(session, css, text) {
  const element = await session.waitFor(
    async () => {
      for (const candidate of await session.findAll(css)) {
        if ((await session.execute('return arguments[0].textContent.trim()', [{ 'element-6066-11e4-a52e-4f735466cecf': candidate.id }])) === text) return candidate;
      }
      return null;
    },
    { message: `"${text}"` },
  );
  await clickWhenFree(session, element, `"${text}"`);
}

async function click(session, css, message = css) {
  const element = await session.waitFor(async () => (await session.findAll(css))[0], { message });
  await clickWhenFree(session, element, message);
}

// Clicks once nothing covers the element: a dialog that is closing still covers the page for its
// closing animation, and the click would land on its backdrop.
async function clickWhenFree(session, element, message) {
  await session.waitFor(
    async () => {
      try {
        await element.click();
        return true;
      } catch (error) {
        if (String(error?.message ?? error).includes('element click intercepted')) return false;
        throw error;
      }
    },
    { intervalMs: 100, message: `${message} clickable` },
  );
}

describe('the settings window', () => {
  const home = makeHome();
  const colors = path.join(home, '.orvex', 'themes', 'generated', 'theme-colors.css');
  let app;
  let main;
  let settings;

  before(async () => {
    app = await launch({ home });
    main = await findWindow(app.session, 'main');
    await app.session.waitFor(() => app.session.execute('return !!document.querySelector(".app-shell")'), { message: 'the main window' });
  });

  after(async () => {
    await app?.close();
  });

  test('Ctrl+, opens it on the Appearance page', async () => {
    const { session } = app;
    await session.keys(Keys.CONTROL, ',');
    settings = await findWindow(session, 'settings');
    const title = await session.waitFor(async () => (await session.findAll('.settings-content-title'))[0]?.text(), {
      timeoutMs: 15000,
      message: 'the Appearance page',
    });
    assert.equal(title, 'Appearance');
    const settingsPaint = await firstPaint(session);
    await session.switchToWindow(main);
    const mainPaint = await firstPaint(session);
    console.log(`first paint: main window ${mainPaint.toFixed(0)} ms, settings window ${settingsPaint.toFixed(0)} ms (machine shared with other builds)`);
    // The generated profile holds the stylesheets built from the settings.
    await session.waitFor(() => fs.existsSync(colors) && fs.readFileSync(colors, 'utf8').includes('--background: #f7f2eb;'), {
      message: 'the generated theme files',
    });
  });

  test('choosing Dark repaints the main window', async () => {
    const { session } = app;
    await session.switchToWindow(main);
    const lightBackground = await cssVar(session, '--background');
    await session.switchToWindow(settings);
    // The radio input itself is visually hidden; its card is what a person clicks.
    await click(session, '.appearance-mode-card:nth-child(2)', 'the Dark card');
    await session.switchToWindow(main);
    await session.waitFor(() => session.execute('return document.documentElement.classList.contains("dark")'), {
      message: 'the main window to turn dark',
    });
    const darkBackground = await cssVar(session, '--background');
    assert.notEqual(darkBackground, lightBackground);
    assert.equal(darkBackground.toLowerCase(), '#18181b');
  });

  test('a font installed on the machine is listed and applied', async () => {
    const { session } = app;
    await session.switchToWindow(settings);
    await click(session, '.text-font-picker', 'the text font picker');
    const input = await session.waitFor(async () => (await session.findAll('[data-slot="combobox-input"]'))[0], {
      message: 'the font search field',
    });
    await input.sendKeys('DejaVu Serif');
    await session.waitFor(
      () => session.execute(`const items = [...document.querySelectorAll('[data-slot="combobox-item"]')];
        return items.length > 0 && items[0].textContent.trim() === 'DejaVu Serif';`),
      { message: 'DejaVu Serif listed first' },
    );
    await input.sendKeys(Keys.ENTER);
    await session.switchToWindow(main);
    const stack = await session.waitFor(async () => {
      const value = await cssVar(session, '--font-text-theme');
      return value.startsWith('"DejaVu Serif"') && value;
    }, { message: 'the main window to use the font' });
    assert.match(stack, /^"DejaVu Serif", -apple-system/);
  });

  test('a colour saved in the CSS editor reaches the file and the main window', async () => {
    const { session } = app;
    await session.switchToWindow(settings);
    await click(session, '.theme-editor-mode-select', 'the editing mode select');
    await clickText(session, '[data-slot="select-item"]', 'Source Code');
    await session.waitFor(() => session.execute(`const c = document.querySelector('.theme-source-editor .cm-content');
      return !!c && c.textContent.includes('--background');`), { timeoutMs: 15000, message: 'the CSS editor with the colours file' });
    // Types a rule at the end of the colours file, as the editor's own input would.
    await session.execute(`const content = document.querySelector('.theme-source-editor .cm-content');
      const view = content.cmTile.root.view;
      view.dispatch({ changes: { from: view.state.doc.length, insert: '\\nhtml.dark { --accent: #123456; }\\n' }, userEvent: 'input.type' });`);
    await click(session, '.theme-source-editor .settings-action-button', 'the Save button');
    await session.waitFor(async () => (await session.findAll('.theme-source-status'))[0]?.text(), { message: 'Saved' });
    assert.match(fs.readFileSync(colors, 'utf8'), /html\.dark \{ --accent: #123456; \}\n$/);
    await session.switchToWindow(main);
    await session.waitFor(async () => (await cssVar(session, '--accent')) === '#123456', {
      message: 'the main window to take the saved colour',
    });
  });

  test('a theme file changed on disk by another program repaints both windows', async () => {
    const { session } = app;
    // Each window notes when its colours stylesheet changes.
    const watch = `window.__repaintedAt = null;
      new MutationObserver(() => { if (document.getElementById('orvex-theme-colors').textContent.includes('#0a0b0c')) window.__repaintedAt ??= Date.now(); })
        .observe(document.getElementById('orvex-theme-colors'), { childList: true, characterData: true, subtree: true });`;
    for (const handle of [main, settings]) {
      await session.switchToWindow(handle);
      await session.execute(watch);
    }
    const text = fs.readFileSync(colors, 'utf8').replace('--accent: #123456;', '--accent: #0a0b0c;');
    const temporary = `${colors}.tmp-editor`;
    fs.writeFileSync(temporary, text);
    const written = Date.now();
    fs.renameSync(temporary, colors);
    const delays = [];
    for (const handle of [main, settings]) {
      await session.switchToWindow(handle);
      const at = await session.waitFor(() => session.execute('return window.__repaintedAt'), { message: 'the window to reload its theme' });
      assert.equal(await cssVar(session, '--accent'), '#0a0b0c');
      delays.push(at - written);
    }
    console.log(`disk edit to repaint: main ${delays[0]} ms, settings ${delays[1]} ms (180 ms quiet period included; machine shared)`);
  });

  test('leaving Source Code with unsaved edits asks first; a new theme folder becomes the source; Context folders opens', async () => {
    const { session } = app;
    await session.switchToWindow(settings);
    await session.execute(`const view = document.querySelector('.theme-source-editor .cm-content').cmTile.root.view;
      view.dispatch({ changes: { from: 0, insert: '/* not saved */\\n' }, userEvent: 'input.type' });`);
    await click(session, '.theme-editor-mode-select', 'the editing mode select');
    await clickText(session, '[data-slot="select-item"]', 'Simple Mode');
    await session.waitFor(async () => (await textOf(session, '[data-slot="dialog-title"]')) === 'Switch to Simple Mode?', {
      message: 'the confirmation dialog',
    });
    await clickText(session, '[data-slot="dialog-content"] button', 'Continue');
    await session.waitFor(() => session.execute('return [...document.querySelectorAll(".settings-panel-section-title")].some((h) => h.textContent === "Customize")'), {
      message: 'the Simple Mode controls',
    });

    await clickText(session, '.settings-quiet-actions button', 'new folder');
    const field = await session.waitFor(async () => (await session.findAll('input[placeholder="My theme"]'))[0], { message: 'the create dialog' });
    await field.sendKeys(`My Theme${Keys.ENTER}`);
    const manifest = path.join(home, '.orvex', 'themes', 'my-theme', 'orvex-theme.json');
    await session.waitFor(() => fs.existsSync(manifest), { message: 'the new theme folder' });
    assert.equal(JSON.parse(fs.readFileSync(manifest, 'utf8')).displayName, 'My Theme');
    const notice = await session.waitFor(async () => textOf(session, '.theme-source-notice'), { message: 'the custom theme notice' });
    assert.match(notice, /^Custom theme: My Theme/);

    await clickText(session, '.settings-nav-item', 'Context folders');
    await session.waitFor(async () => (await textOf(session, '.context-folders-section-title')) === 'daily notes', {
      message: 'the Context folders page',
    });
    assert.equal(await textOf(session, '.settings-content-title'), 'Context folders');
  });
});
