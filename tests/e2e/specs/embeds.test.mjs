// Embedded notes in live preview, in the real program: "![[Other]]" shows the start of the other
// note (its frontmatter left out, even when the note is far larger than the part read for it),
// and after the other note changes on disk the next pause in typing shows its new start. An
// embedded drawing that holds web embeds, a generated page and an image named by a web address
// shows them without a frame and without fetching anything.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launch, makeHome } from '../lib/orvex.mjs';
import { docText, focusNoteWindow, openEditor, placeCursor } from '../lib/editorPage.mjs';
import { assertWindowAlive, recordPageErrors } from '../lib/page.mjs';

const BODY = '# Host\n\n![[Other]]\n\nend';
const excerpt = () => `return document.querySelector('.cm-embed-widget-content')?.textContent ?? null`;

describe('an embedded note', () => {
  const home = makeHome();
  const notes = path.join(home, 'notes');
  const note = path.join(notes, 'host.md');
  const other = path.join(notes, 'Other.md');
  let app;

  before(async () => {
    fs.mkdirSync(notes, { recursive: true });
    fs.writeFileSync(note, BODY);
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
