// Embedded notes in live preview, in the real program: "![[Other]]" shows the start of the other
// note (its frontmatter left out, even when the note is far larger than the part read for it),
// and after the other note changes on disk the next pause in typing shows its new start.
import assert from 'node:assert/strict';
import fs from 'node:fs';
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
