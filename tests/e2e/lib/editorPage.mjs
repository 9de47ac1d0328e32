// Helpers for end-to-end tests of the markdown editor page: the editor view, the main window, the
// window focus (Xvfb runs no window manager) and waiting for the editor to take over.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { launch, useMainWindow } from './orvex.mjs';
import { docText, tabNames, VIEW } from './page.mjs';
import { Element, Keys } from './webdriver.mjs';

export { docText, useMainWindow, VIEW };

/** Puts the cursor at the first occurrence of `needle` plus `offset` (the end of the text when absent). */
export const placeCursor = (session, needle, offset = 0) =>
  session.execute(
    `${VIEW} const text = view.state.doc.toString(); const at = text.indexOf(arguments[0]);
     view.focus(); view.dispatch({ selection: { anchor: at < 0 ? text.length : at + arguments[1] } }); return true;`,
    [needle, offset],
  );

export function focusWindowNamed(name) {
  const ids = execFileSync('xdotool', ['search', '--name', name], { encoding: 'utf8' }).trim().split('\n').filter(Boolean);
  for (const id of ids) execFileSync('xdotool', ['windowfocus', id]);
  return ids.length;
}

/** Waits for the editor to show `expectedText` (the editor's own text) and to take over from the static preview. */
export async function openEditor(session, expectedText) {
  await useMainWindow(session);
  await session.waitFor(async () => (await docText(session)) === expectedText, { timeoutMs: 30000, message: 'the editor with the note' });
  await session.waitFor(
    () => session.execute('return !!document.querySelector(".editor-cm-layer--ready .cm-editor")'),
    { message: 'the editor to take over from the static preview' },
  );
}

/**
 * Writes `text` at `note` and opens it in a new run of the program with `home`: answers once the
 * editor holds `editorText` (the text without what the editor shows apart, such as frontmatter)
 * and, unless `focus` is false, the note's window has the focus.
 */
export async function launchOnNote(home, note, text, { editorText = text, focus = true } = {}) {
  fs.mkdirSync(path.dirname(note), { recursive: true });
  fs.writeFileSync(note, text);
  const app = await launch({ args: [note], home });
  await openEditor(app.session, editorText);
  if (focus) await focusNoteWindow(app.session, path.basename(note));
  return app;
}

/** Focuses the window named after the note, so the editor can take the keyboard focus. */
export async function focusNoteWindow(session, name) {
  await session.waitFor(() => focusWindowNamed(name) > 0, { message: 'the window named after the note' });
  await session.waitFor(() => session.execute('return document.hasFocus()'), { message: 'the window focus' });
}

/** Whether the page's focused element matches `css`. */
export const focusedIs = (session, css) => session.execute('return !!document.activeElement?.matches(arguments[0])', [css]);

/** The badge of property `key` in the properties panel (the part that opens it for editing). */
export async function propertyBadge(session, key) {
  const found = await session.execute(
    `const label = [...document.querySelectorAll('.doc-metadata-badge-label')].find((e) => e.textContent === arguments[0] + ':');
     return label ? label.closest('button') : null;`,
    [key],
  );
  assert.ok(found, `the badge of ${key}`);
  return new Element(session, Object.values(found)[0]);
}

/** Opens property `key` from its badge and waits for its value editor to take the focus. */
export async function openProperty(session, key) {
  await (await propertyBadge(session, key)).click();
  await session.waitFor(() => focusedIs(session, `[aria-label="Value of ${key}"]`), { message: `the value of ${key} focused` });
}

/**
 * Opens the note a wikilink names in a second tab: Ctrl+Enter inside the first occurrence of
 * `needle`, once the link targets are in. A press is repeated only while the note that starts with
 * `shownStart` is still the one shown: a press that landed in the second note would type a line
 * break into it.
 */
export async function openLinkInSecondTab(session, needle, shownStart) {
  await session.waitFor(async () => {
    if ((await tabNames(session)).length === 2) return true;
    if (!(await docText(session))?.startsWith(shownStart)) return false;
    await placeCursor(session, needle, 2);
    await session.keys(Keys.CONTROL, Keys.ENTER);
    return (await tabNames(session)).length === 2;
  }, { timeoutMs: 15000, intervalMs: 1500, message: 'the second tab' });
}
