// Reading the main window's page from tests: the window itself, the editor's text and the tabs.
import assert from 'node:assert/strict';

// The editor view behind the page's editor element (the library keeps it on the content element).
export const VIEW = `const content = document.querySelector('.cm-content');
  const view = content && content.cmTile && content.cmTile.root && content.cmTile.root.view;`;

export const docText = (session) => session.execute(`${VIEW} return view ? view.state.doc.toString() : null;`);

export const tabNames = (session) =>
  session.execute('return [...document.querySelectorAll(".document-tab-name")].map((e) => e.textContent)');

// The automation session may start in another window than the main one: drive the main one.
export { useMainWindow } from './orvex.mjs';

/**
 * From here on, keeps every error thrown in the page and every unhandled rejection (React reports
 * a crash that no boundary caught as an uncaught error before it empties the page), and with
 * `logged` also every console.error, for `assertWindowAlive`.
 */
export const recordPageErrors = (session, { logged = false } = {}) =>
  session.execute(
    `window.__pageErrors = [];
     window.addEventListener('error', (event) => window.__pageErrors.push(String(event.message)));
     window.addEventListener('unhandledrejection', (event) => window.__pageErrors.push(String(event.reason)));
     if (arguments[0]) {
       const logError = console.error.bind(console);
       console.error = (...args) => { window.__pageErrors.push(args.map(String).join(' ')); logError(...args); };
     }
     return true;`,
    [logged],
  );

/**
 * The window still shows its title bar and `part`, no part of it failed to draw, and nothing was
 * recorded by `recordPageErrors`.
 */
export async function assertWindowAlive(session, step, part) {
  const state = await session.execute(
    `return {
       frame: !!document.querySelector('.app-shell .titlebar') && !!document.querySelector(arguments[0]),
       failed: [...document.querySelectorAll('[data-error-boundary]')].map((e) => e.getAttribute('data-error-boundary')),
       thrown: window.__pageErrors ?? null,
     };`,
    [part],
  );
  assert.deepEqual(state, { frame: true, failed: [], thrown: [] }, `the window after ${step}`);
}
