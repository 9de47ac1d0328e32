// The About window, and settings that one window changes reaching another.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { Keys } from '../lib/webdriver.mjs';
import { invoke, launch } from '../lib/orvex.mjs';

let app;

before(async () => {
  app = await launch();
  await app.session.waitFor(() => app.session.execute('return !!document.getElementById("root")?.childElementCount'), {
    message: 'the main window page',
  });
});

after(async () => {
  await app?.close();
});

async function switchToNewWindow(session, known) {
  const handle = await session.waitFor(async () => (await session.windowHandles()).find((h) => !known.includes(h)), {
    message: 'a new window',
  });
  await session.switchToWindow(handle);
  return handle;
}

test('the About window shows the name and version, and Escape closes it', async () => {
  const { session } = app;
  const main = await session.windowHandle();
  const before = await session.windowHandles();
  assert.deepEqual(await invoke(session, 'app_open_about'), { ok: true, value: { ok: true } });
  const about = await switchToNewWindow(session, before);
  const name = await session.waitFor(async () => (await session.find('.about-app-name')).text(), {
    message: 'the About page',
  });
  assert.equal(name, 'Orvex');
  assert.equal(await (await session.find('.about-app-version')).text(), 'Version 1.8.0');
  assert.equal(await session.execute('return window.__ORVEX_IPC__.label'), 'about');
  await session.keys(Keys.ESCAPE);
  await session.waitFor(async () => !(await session.windowHandles()).includes(about), {
    message: 'the About window to close',
  });
  await session.switchToWindow(main);
});

test('a setting written by one window reaches the store of another', async () => {
  const { session } = app;
  const main = await session.windowHandle();
  const before = await session.windowHandles();
  const created = await invoke(session, 'create_editor_window', {});
  assert.equal(created.ok, true);
  assert.match(created.value.label, /^editor-\d+$/);
  const editor = await switchToNewWindow(session, before);
  await session.waitFor(() => session.execute('return !!document.documentElement.getAttribute("data-theme")'), {
    message: 'the editor window page',
  });
  assert.equal(await session.execute('return window.__ORVEX_IPC__.label'), created.value.label);

  await session.switchToWindow(main);
  const written = await invoke(session, 'settings_set', { partial: { appearance: 'dark', darkTheme: 'nord' } });
  assert.equal(written.ok, true);
  assert.equal(written.value.settings.darkTheme, 'nord');

  await session.switchToWindow(editor);
  const theme = await session.waitFor(
    async () => {
      const value = await session.execute('return document.documentElement.getAttribute("data-theme")');
      return value === 'nord' && value;
    },
    { message: 'the editor window to take the new theme' },
  );
  assert.equal(theme, 'nord');
  assert.equal(await session.execute('return document.documentElement.classList.contains("dark")'), true);
  await session.switchToWindow(main);
});
