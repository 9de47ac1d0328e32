// Reading the main window's page from tests: the window itself, the editor's text and the tabs.

// The editor view behind the page's editor element (the library keeps it on the content element).
export const VIEW = `const content = document.querySelector('.cm-content');
  const view = content && content.cmTile && content.cmTile.root && content.cmTile.root.view;`;

export const docText = (session) => session.execute(`${VIEW} return view ? view.state.doc.toString() : null;`);

export const tabNames = (session) =>
  session.execute('return [...document.querySelectorAll(".document-tab-name")].map((e) => e.textContent)');

// The automation session may start in another window than the main one: drive the main one.
export { useMainWindow } from './orvex.mjs';
