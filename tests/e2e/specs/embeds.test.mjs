// Embedded notes in live preview, in the real program: "![[Other]]" shows the start of the other
// note (its frontmatter left out, even when the note is far larger than the part read for it),
// and after the other note changes on disk the next pause in typing shows its new start. An
// embedded drawing that holds web embeds, a generated page and an image named by a web address
// shows them without a frame and without fetching anything. And the controls of every block
// widget, clicked with the mouse: math, a diagram and an HTML block show their source, a link in
// the HTML block opens, an image that cannot load shows its placeholder and opens its address, a
// video plays only after its Play button, and the embeds of an image, a drawing and a note open
// what they show.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launch, makeHome, recordOpenedUrls } from '../lib/orvex.mjs';
import { docText, focusNoteWindow, openEditor, placeCursor, VIEW } from '../lib/editorPage.mjs';
import { assertWindowAlive, recordPageErrors } from '../lib/page.mjs';

const WIDGETS = [
  'Inline $x^2$ math.',
  '',
  '```mermaid',
  'graph TD',
  '  A --> B',
  '```',
  '',
  '<div class="box"><p>plain words here</p><p><a href="https://example.com/from-html">a web link</a></p></div>',
  '',
  '![pic](https://example.invalid/pic.png)',
  '',
  '![clip](https://youtu.be/dQw4w9WgXcQ)',
  '',
  '![[shot.png]]',
  '',
  '![[sketch.excalidraw]]',
].join('\n');
const BODY = `# Host\n\n![[Other]]\n\n${WIDGETS}\n\nend`;
// A one-pixel PNG.
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');
const excerpt = () => `return document.querySelector('.cm-embed-widget-content')?.textContent ?? null`;

describe('an embedded note', () => {
  const home = makeHome();
  const notes = path.join(home, 'notes');
  const note = path.join(notes, 'host.md');
  const other = path.join(notes, 'Other.md');
  // The drawing is plain text to the desktop: its default program, like the browser's, records what it is given.
  const opened = recordOpenedUrls(home, ['image/png', 'text/plain', 'application/json']);
  let app;

  before(async () => {
    fs.mkdirSync(notes, { recursive: true });
    fs.writeFileSync(note, BODY);
    fs.writeFileSync(path.join(notes, 'shot.png'), PNG);
    fs.writeFileSync(path.join(notes, 'sketch.excalidraw'), JSON.stringify({ type: 'excalidraw', elements: [], appState: {} }));
    // About 2 MB: far more than the part of it the preview reads.
    fs.writeFileSync(other, `---\ntitle: other\n---\nFirst version.\n\n\n\n${'More of the other note. '.repeat(90_000)}`);
    app = await launch({ args: [note], home });
    await openEditor(app.session, BODY);
    await focusNoteWindow(app.session, 'host.md');
    await recordPageErrors(app.session, { logged: true });
  });

  after(async () => {
    await app?.close();
  });

  test('shows the start of the note, and its new start after it changed on disk', async () => {
    const { session } = app;
    const first = await session.waitFor(() => session.execute(excerpt()), { timeoutMs: 20000, message: 'the embed preview' });
    assert.equal(first, `First version.\n\n${'More of the other note. '.repeat(14).slice(0, 320 - 'First version.\n\n'.length)}…`);

    fs.writeFileSync(other, 'Second version, short.\n');
    const later = new Date(Date.now() + 5000);
    fs.utimesSync(other, later, later);
    await placeCursor(session, 'end', 3);
    for (const key of ' x') await session.keys(key);
    await session.waitFor(async () => (await docText(session)) === `${BODY} x`, { message: 'the typed letters' });
    await session.waitFor(async () => (await session.execute(excerpt())) === 'Second version, short.', {
      timeoutMs: 20000,
      message: 'the changed note in the preview',
    });
    await assertWindowAlive(session, 'the embed preview', '.cm-editor');
  });

  const shown = (css) => app.session.execute('return document.querySelectorAll(arguments[0]).length', [css]);
  const cursorLine = () =>
    app.session.execute(`${VIEW} const head = view.state.selection.main.head; return view.state.doc.lineAt(head).text;`);
  /** Waits for the widget `css` to be drawn with the cursor on the last line, and clicks it. */
  const clickDrawn = async (css) => {
    const { session } = app;
    await placeCursor(session, '\u0000');
    const element = await session.waitFor(async () => (await session.findAll(css))[0], { timeoutMs: 20000, message: `${css} drawn` });
    await element.click();
  };

  test('a click on math, a diagram or an HTML block shows its source there', async () => {
    for (const [css, line] of [
      ['.cm-math-widget', 'Inline $x^2$ math.'],
      ['.cm-mermaid-widget', '```mermaid'],
      ['.cm-html-block-widget p', WIDGETS.split('\n')[7]],
    ]) {
      await clickDrawn(css);
      await app.session.waitFor(async () => (await shown(css)) === 0, { message: `the source in place of ${css}` });
      assert.equal(await cursorLine(), line);
    }
    await assertWindowAlive(app.session, 'showing the sources', '.cm-editor');
  });

  test('a link in an HTML block and an image that cannot load open their addresses, the cursor staying', async () => {
    const { session } = app;
    await clickDrawn('.cm-html-block-widget a');
    await session.waitFor(() => opened().includes('https://example.com/from-html'), { message: 'the link opened' });
    assert.equal(await cursorLine(), 'end x');
    // The image shows the placeholder in place of what could not load; a click opens its address.
    const placeholder = '.cm-markdown-image-widget img[data-preview-fallback="1"][src^="data:image/svg+xml"]';
    await session.waitFor(async () => (await shown(placeholder)) === 1, { timeoutMs: 20000, message: 'the placeholder' });
    await clickDrawn(placeholder);
    await session.waitFor(() => opened().includes('https://example.invalid/pic.png'), { message: 'the image address opened' });
    assert.equal(await cursorLine(), 'end x');
    assert.equal(await docText(session), `${BODY} x`);
  });

  test('a video shows its poster and plays in place only after Play', async () => {
    const { session } = app;
    await placeCursor(session, '\u0000');
    await session.waitFor(async () => (await shown('.cm-markdown-youtube-poster')) === 1, { message: 'the poster' });
    assert.equal(await shown('.cm-markdown-youtube-iframe'), 0);
    await clickDrawn('.cm-markdown-youtube-play');
    const frame = await session.waitFor(() => session.execute(`return document.querySelector('.cm-markdown-youtube-iframe')?.getAttribute('src') ?? null`), { message: 'the player' });
    assert.match(frame, /^https:\/\/www\.youtube-nocookie\.com\/embed\/dQw4w9WgXcQ\?enablejsapi=1&playsinline=1&origin=/);
    assert.equal(await shown('.cm-markdown-youtube-poster'), 0);
    assert.equal(await cursorLine(), 'end x');
    assert.equal(await docText(session), `${BODY} x`);
  });

  test('the embeds of an image, a drawing and a note open what they show', async () => {
    const { session } = app;
    await clickDrawn('.cm-embed-widget-image-button');
    await session.waitFor(() => opened().includes(path.join(notes, 'shot.png')), { message: `the image opened (${opened()})` });
    // The drawing is drawn by its library, loaded when first shown; its title opens the file.
    await session.waitFor(async () => (await shown('.cm-embed-widget-excalidraw .excalidraw-embed-canvas canvas, .cm-embed-widget-excalidraw .excalidraw-embed-error')) > 0, {
      timeoutMs: 20000,
      message: 'the drawing drawn',
    });
    assert.equal(await shown('.cm-embed-widget-excalidraw .excalidraw-embed-error'), 0);
    // Its title and its picture each open the file.
    const drawing = path.join(notes, 'sketch.excalidraw');
    await clickDrawn('.excalidraw-embed-title');
    await session.waitFor(() => opened().filter((line) => line === drawing).length === 1, { message: 'the drawing opened by its title' });
    await clickDrawn('.excalidraw-embed-canvas');
    await session.waitFor(() => opened().filter((line) => line === drawing).length === 2, { message: 'the drawing opened by its picture' });
    assert.equal(await docText(session), `${BODY} x`);
    // The note's title opens it in a tab.
    await clickDrawn('.cm-embed-widget-title');
    await session.waitFor(() => session.execute(`return document.querySelector('.document-tab.is-active .document-tab-name')?.textContent === 'Other.md'`), {
      message: 'the embedded note open',
    });
    await session.waitFor(async () => (await docText(session)) === 'Second version, short.\n', { message: 'the embedded note shown' });
    await assertWindowAlive(session, 'opening the embeds', '.cm-editor');
  });
});

describe('an embedded drawing with web content in it', () => {
  const home = makeHome();
  const notes = path.join(home, 'notes');
  const note = path.join(notes, 'sketch-host.md');
  const text = '# Sketch\n\n![[Sketch.excalidraw]]\n\nend';
  const fetched = [];
  const server = http.createServer((request, response) => {
    fetched.push(request.url);
    response.end('x');
  });
  let app;

  before(async () => {
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    const web = `http://127.0.0.1:${server.address().port}`;
    const element = (id, type, x, y, extra) => ({
      id, type, x, y, width: 100, height: 80, angle: 0, strokeColor: '#000', backgroundColor: 'transparent', fillStyle: 'solid',
      strokeWidth: 1, strokeStyle: 'solid', roughness: 0, opacity: 100, groupIds: [], frameId: null, roundness: null, seed: 1,
      version: 1, versionNonce: 1, isDeleted: false, boundElements: null, updated: 1, link: null, locked: false, ...extra,
    });
    const scene = {
      type: 'excalidraw',
      version: 2,
      elements: [
        element('tweet', 'embeddable', 0, 0, { link: 'https://twitter.com/someone/status/1234567890' }),
        element('video', 'embeddable', 110, 0, { link: 'https://www.youtube.com/watch?v=aaaaaaaaaaa' }),
        element('page', 'iframe', 0, 90, { customData: { generationData: { status: 'done', html: `<script>parent.__ran = 1</script><img src="${web}/page">` } } }),
        element('picture', 'image', 110, 90, { fileId: 'web', status: 'saved', scale: [1, 1] }),
      ],
      appState: {},
      files: { web: { id: 'web', mimeType: 'image/png', dataURL: `${web}/picture.png`, created: 1 } },
    };
    fs.mkdirSync(notes, { recursive: true });
    fs.writeFileSync(note, text);
    fs.writeFileSync(path.join(notes, 'Sketch.excalidraw'), JSON.stringify(scene));
    app = await launch({ args: [note], home });
    await openEditor(app.session, text);
    await recordPageErrors(app.session, { logged: true });
  });

  after(async () => {
    await app?.close();
    server.close();
  });

  test('shows it without frames and fetches nothing', async () => {
    const { session } = app;
    await session.waitFor(() => session.execute('return !!document.querySelector(".cm-embed-widget .excalidraw canvas")'), {
      timeoutMs: 20000,
      message: 'the drawing drawn',
    });
    // Time for the library to set up its embeds and load its images.
    await new Promise((resolve) => setTimeout(resolve, 2000));
    const found = await session.execute('return { frames: document.querySelectorAll("iframe").length, ran: window.__ran ?? null }');
    assert.deepEqual(found, { frames: 0, ran: null });
    assert.deepEqual(fetched, []);
    await assertWindowAlive(session, 'the drawing embed', '.cm-editor');
  });
});
