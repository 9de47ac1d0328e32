// A bare CodeMirror editor with the markdown language, built for the web view at bench time: the
// yardstick the program's own editor is measured against on the same text.
import { createRequire } from 'node:module';
import path from 'node:path';
import { repoRoot } from '../e2e/lib/orvex.mjs';

const webRoot = path.join(repoRoot, 'app/web');

const ENTRY = `
import { EditorView, keymap, drawSelection } from "@codemirror/view";
import { EditorState } from "@codemirror/state";
import { defaultKeymap, history, historyKeymap } from "@codemirror/commands";
import { syntaxHighlighting, defaultHighlightStyle } from "@codemirror/language";
import { markdown } from "@codemirror/lang-markdown";
export function mount(parent, doc) {
  return new EditorView({
    parent,
    state: EditorState.create({
      doc,
      extensions: [history(), drawSelection(), keymap.of([...defaultKeymap, ...historyKeymap]), markdown(), syntaxHighlighting(defaultHighlightStyle), EditorView.lineWrapping],
    }),
  });
}
`;

/** The editor as one script that sets `globalThis.BareEditor` ({ mount(parent, doc) -> EditorView }). */
export async function buildBareEditor() {
  const require = createRequire(path.join(webRoot, 'package.json'));
  const { build } = await import(require.resolve('vite'));
  const id = '\0bare-editor-entry';
  const result = await build({
    configFile: false,
    root: webRoot,
    logLevel: 'silent',
    plugins: [{ name: 'bare-editor-entry', enforce: 'pre', resolveId: (source) => (source.endsWith('bare-editor-entry') ? id : null), load: (source) => (source === id ? ENTRY : null) }],
    build: {
      write: false,
      minify: true,
      lib: { entry: 'bare-editor-entry', formats: ['iife'], name: 'BareEditor', fileName: () => 'bare-editor.js' },
    },
  });
  const output = (Array.isArray(result) ? result[0] : result).output;
  // The bundle declares `var BareEditor`, local to the function the page runs it in.
  return `${output.find((chunk) => chunk.type === 'chunk').code}\nglobalThis.BareEditor = BareEditor;\n`;
}
