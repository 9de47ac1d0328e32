// The markdown editor in the real program: typing reaches the file, live preview hides markup away
// from the cursor and shows it at the cursor, reading mode shows the rendered note, and a note
// full of hostile HTML runs nothing.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { docText, focusNoteWindow, focusWindowNamed, launchOnNote, useMainWindow, VIEW } from '../lib/editorPage.mjs';
import { launch, makeHome } from '../lib/orvex.mjs';
import { Keys } from '../lib/webdriver.mjs';

/** The visible text of the line holding `needle`, as the page shows it. */
const shownLine = (session, needle) =>
  session.execute(
    `const lines = [...document.querySelectorAll('.cm-content .cm-line')].map((line) => line.textContent);
     return lines.find((text) => text.includes(arguments[0])) ?? null;`,
    [needle],
  );

// Xvfb runs no window manager, so no window has the input focus unless given it (focusWindowNamed);
// the live preview reveals markup only in a focused editor, as a person at the keyboard sees it.

async function openEditor(session, expectedText) {
  await useMainWindow(session);
  await session.waitFor(async () => (await docText(session)) === expectedText, { timeoutMs: 15000, message: 'the editor with the note' });
  await session.waitFor(
    () => session.execute('return !!document.querySelector(".editor-cm-layer--ready .cm-editor")'),
    { message: 'the editor to take over from the static preview' },
  );
}

describe('editing a note', () => {
  const home = makeHome();
  const note = path.join(home, 'notes', 'note.md');
  const original = '# Title\n\nSome **bold** text\n\nplain line\n';
  let app;

  before(async () => {
    app = await launchOnNote(home, note, original, { focus: false });
    await app.session.waitFor(() => focusWindowNamed('note.md') > 0, { message: 'the window named after the note' });
    await app.session.waitFor(() => app.session.execute('return document.hasFocus()'), { message: 'the window focus' });
  });

  after(async () => {
    await app?.close();
  });

  test('typed text is in the file on disk within 1.5 s', async () => {
    const { session } = app;
    await session.execute(`${VIEW} view.focus(); view.dispatch({ selection: { anchor: view.state.doc.length } }); return true;`);
    const content = await session.find('.cm-content');
    await content.sendKeys('typed');
    const typedAt = Date.now();
    await session.waitFor(() => fs.readFileSync(note, 'utf8') === `${original}typed`, {
      timeoutMs: 1500,
      intervalMs: 50,
      message: 'the typed text on disk',
    });
    assert.ok(Date.now() - typedAt <= 1500);
    assert.equal(await docText(session), `${original}typed`);
  });

  test('live preview hides "**" away from the cursor and shows it at the cursor', async () => {
    const { session } = app;
    await session.execute(`${VIEW} view.focus(); view.dispatch({ selection: { anchor: view.state.doc.length } }); return true;`);
    await session.waitFor(async () => (await shownLine(session, 'bold')) === 'Some bold text', { message: 'bold without its markers' });
    assert.equal(await shownLine(session, 'Title'), 'Title');
    await session.execute(
      `${VIEW} const at = view.state.doc.toString().indexOf('bold'); view.focus(); view.dispatch({ selection: { anchor: at + 2 } }); return true;`,
    );
    await session.waitFor(async () => (await shownLine(session, 'bold')) === 'Some **bold** text', { message: 'bold with its markers' });
  });

  test('reading mode shows the rendered note, read only', async () => {
    const { session } = app;
    const toggle = await session.find('[aria-label="Editing. Toggle reading/editing."]');
    await toggle.click();
    await session.waitFor(
      () => session.execute('return document.querySelector(".cm-content")?.getAttribute("contenteditable") === "false"'),
      { message: 'a read-only editor' },
    );
    await session.waitFor(async () => (await shownLine(session, 'bold')) === 'Some bold text', { message: 'rendered bold' });
    assert.equal(await shownLine(session, 'Title'), 'Title');
    const heading = await session.execute(
      `const line = [...document.querySelectorAll('.cm-content .cm-line')].find((l) => l.textContent === 'Title');
       return line ? Math.max(...[line, ...line.querySelectorAll('span')].map((e) => parseFloat(getComputedStyle(e).fontSize))) : 0;`,
    );
    const body = await session.execute(`return parseFloat(getComputedStyle(document.querySelector('.cm-content')).fontSize);`);
    assert.ok(heading > body, `heading ${heading}px is larger than body ${body}px`);
    await (await session.find('[aria-label="Reading. Toggle reading/editing."]')).click();
  });
});

describe('a hostile note', () => {
  const home = makeHome();
  const note = path.join(home, 'notes', 'hostile.md');
  const hostile = [
    '# Hostile',
    '',
    '<img src=x onerror="window.__pwned = 1">',
    '',
    '<svg onload="window.__pwned = 2"><circle r="1" /></svg>',
    '',
    '<script>window.__pwned = 3</script>',
    '',
    '[click](javascript:window.__pwned=4)',
    '',
    '<style>body { display: none }</style>',
    '',
  ].join('\n');
  let app;

  before(async () => {
    app = await launchOnNote(home, note, hostile, { focus: false });
  });

  after(async () => {
    await app?.close();
  });

  test('renders without running anything', async () => {
    const { session } = app;
    // The static preview rendered the note as HTML before the editor took over.
    const preview = await session.execute('return document.querySelector(".static-markdown-preview__prose")?.innerHTML ?? null');
    assert.match(preview, /<h1>Hostile<\/h1>/);
    assert.match(preview, /<img src="asset:\/\/localhost\/[^"]*%2Fx">/);
    await new Promise((resolve) => setTimeout(resolve, 800));
    const found = await session.execute(`return {
      pwned: window.__pwned ?? null,
      handlers: [...document.querySelectorAll('*')].filter((e) => [...e.attributes].some((a) => /^on/i.test(a.name))).length,
      scripts: document.querySelectorAll('.editor-workspace script, .editor-workspace style').length,
      jsLinks: document.querySelectorAll('.editor-workspace [href^="javascript:"]').length,
      bodyShown: getComputedStyle(document.body).display !== 'none',
    };`);
    assert.deepEqual(found, { pwned: null, handlers: 0, scripts: 0, jsLinks: 0, bodyShown: true });
  });
});

describe('pasting images', () => {
  const home = makeHome();
  const note = path.join(home, 'notes', 'note.md');
  const assets = path.join(home, 'notes', 'assets');
  // The note links its images the markdown way, so pasted images are linked the same way.
  const original = '![old](./old.png)\n\n';
  const PNG = 'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP8z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJggg==';
  let app;

  before(async () => {
    fs.mkdirSync(path.dirname(note), { recursive: true });
    fs.writeFileSync(note, original);
    fs.writeFileSync(path.join(home, 'notes', 'old.png'), Buffer.from(PNG, 'base64'));
    app = await launch({ args: [note], home });
    await openEditor(app.session, original);
  });

  after(async () => {
    await app?.close();
  });

  test('pasted files with blanks, parentheses and "#" in their names are written beside the note and shown', async () => {
    const { session } = app;
    await session.execute(`${VIEW} view.focus(); view.dispatch({ selection: { anchor: view.state.doc.length } }); return true;`);
    const pasted = await session.execute(
      `const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
       const data = new DataTransfer();
       for (const name of arguments[1]) data.items.add(new File([bytes], name, { type: 'image/png' }));
       const event = new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true });
       document.querySelector('.cm-content').dispatchEvent(event);
       return event.defaultPrevented;`,
      [PNG, ['Screen Shot (1).png', 'plan #2.png']],
    );
    assert.equal(pasted, true);
    const expected = `${original}![Screen Shot (1)](./assets/Screen%20Shot%20%281%29.png)\n![plan -2](./assets/plan%20-2.png)`;
    await session.waitFor(() => fs.readFileSync(note, 'utf8') === expected, { message: 'the links in the note on disk' });
    assert.deepEqual(fs.readdirSync(assets).sort(), ['Screen Shot (1).png', 'plan -2.png']);
    // Away from the cursor the editor shows the three images, each decoded from its file.
    await session.execute(`${VIEW} view.dispatch({ selection: { anchor: 0 } }); view.contentDOM.blur(); return true;`);
    const shown = await session.waitFor(async () => {
      const sources = await session.execute(
        `return [...document.querySelectorAll('.cm-content .cm-markdown-image-widget img')]
           .filter((image) => image.complete && image.naturalWidth > 0)
           .map((image) => decodeURIComponent(image.getAttribute('src')));`,
      );
      return sources.length === 3 && sources;
    }, { message: 'the three images shown in the editor' });
    assert.deepEqual(shown.map((source) => source.slice(source.lastIndexOf('/notes/'))), [
      '/notes/old.png',
      '/notes/assets/Screen Shot (1).png',
      '/notes/assets/plan -2.png',
    ]);
  });
  /** Pastes `count` bytes of a fixed pseudo-random sequence as an image named `name`; true when the editor took the paste. */
  const pasteGenerated = (session, name, count) =>
    session.execute(
      `${VIEW}
       const bytes = new Uint8Array(arguments[1]);
       let x = 2463534242;
       for (let i = 0; i < bytes.length; i++) { x ^= x << 13; x ^= x >>> 17; x ^= x << 5; bytes[i] = x & 0xff; }
       view.focus();
       view.dispatch({ selection: { anchor: view.state.doc.length } });
       const data = new DataTransfer();
       data.items.add(new File([bytes], arguments[0], { type: 'image/png' }));
       const event = new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true });
       view.contentDOM.dispatchEvent(event);
       return event.defaultPrevented;`,
      [name, count],
    );
  const generated = (count) => {
    const bytes = Buffer.alloc(count);
    let x = 2463534242;
    for (let i = 0; i < count; i++) {
      x = (x ^ (x << 13)) >>> 0;
      x = (x ^ (x >>> 17)) >>> 0;
      x = (x ^ (x << 5)) >>> 0;
      bytes[i] = x & 0xff;
    }
    return bytes;
  };

  test('a pasted image of 8 MB reaches the disk byte for byte and is linked', async () => {
    const { session } = app;
    const before = fs.readFileSync(note, 'utf8');
    assert.equal(await pasteGenerated(session, 'large photo.png', 8_000_000), true);
    const expected = `${before}![large photo](./assets/large%20photo.png)`;
    await session.waitFor(() => fs.readFileSync(note, 'utf8') === expected, { timeoutMs: 20000, message: 'the link in the note on disk' });
    assert.ok(fs.readFileSync(path.join(assets, 'large photo.png')).equals(generated(8_000_000)), 'the written bytes are the pasted ones');
  });

  // WebKitGTK hands a pasted image over without its file (a screenshot as an empty transfer, an
  // image copied from a web page as its HTML alone): the editor reads it from the clipboard itself.
  test('an image on the system clipboard, alone as a screenshot is or with its HTML, pastes with Ctrl+V and is linked', async () => {
    const { session } = app;
    await focusNoteWindow(session, 'note.md');
    for (const [html, name] of [[null, 'image.png'], ['<img src="https://example.com/a.png">', 'image-1.png']]) {
      const before = fs.readFileSync(note, 'utf8');
      const written = await session.executeAsync(
        `const [png, html, done] = arguments;
         const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
         const item = { 'image/png': new Blob([bytes], { type: 'image/png' }) };
         if (html) item['text/html'] = new Blob([html], { type: 'text/html' });
         navigator.clipboard.write([new ClipboardItem(item)]).then(() => done(true), (error) => done(String(error)));`,
        [PNG, html],
      );
      assert.equal(written, true);
      await session.execute(`${VIEW} view.focus(); view.dispatch({ selection: { anchor: view.state.doc.length } }); return true;`);
      await session.keys(Keys.CONTROL, 'v');
      const expected = `${before}![${name.replace('.png', '')}](./assets/${name})`;
      await session.waitFor(() => fs.readFileSync(note, 'utf8') === expected, {
        message: `the link in the note on disk (now ${JSON.stringify(fs.readFileSync(note, 'utf8').slice(before.length))})`,
      });
      // The clipboard may hand the picture back encoded anew: a PNG it is.
      assert.equal(fs.readFileSync(path.join(assets, name)).subarray(1, 4).toString(), 'PNG');
    }
  });

  test('an image that cannot be saved is told in the status bar and leaves the note as it was', async () => {
    const { session } = app;
    const before = fs.readFileSync(note, 'utf8');
    // A file where the attachment folder should be: no folder can be made there.
    fs.mkdirSync(assets, { recursive: true });
    fs.renameSync(assets, `${assets}-kept`);
    fs.writeFileSync(assets, 'not a folder');
    try {
      assert.equal(await pasteGenerated(session, 'lost.png', 2_000_000), true);
      const notice = await session.waitFor(
        () => session.execute('return [...document.querySelectorAll(".statusbar span")].map((s) => s.textContent).find((t) => t.includes("pasted image")) ?? null'),
        { timeoutMs: 20000, message: 'the notice in the status bar' },
      );
      assert.match(notice, /^could not save the pasted image: failed to create attachment directory: /);
      assert.equal(await docText(session), before);
      await new Promise((resolve) => setTimeout(resolve, 1500));
      assert.equal(fs.readFileSync(note, 'utf8'), before);
    } finally {
      fs.rmSync(assets);
      fs.renameSync(`${assets}-kept`, assets);
    }
  });
});

describe('images above the note\'s folder', () => {
  const home = makeHome();
  const note = path.join(home, 'notes', 'sub', 'deep.md');
  const text = '# Deep\n\n![up](../../pictures/up%20here.png)\n\n![[../../pictures/up here.png]]\n\n![later](later%20one.png)\n\nend line\n';
  const PNG = 'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP8z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJggg==';
  let app;

  before(async () => {
    fs.mkdirSync(path.dirname(note), { recursive: true });
    fs.mkdirSync(path.join(home, 'pictures'), { recursive: true });
    fs.writeFileSync(path.join(home, 'pictures', 'up here.png'), Buffer.from(PNG, 'base64'));
    fs.writeFileSync(note, text);
    app = await launch({ args: [note], home });
    await openEditor(app.session, text);
  });

  after(async () => {
    await app?.close();
  });

  test('show in the editor as an image and as an embed, each decoded from the file', async () => {
    const { session } = app;
    await session.execute(`${VIEW} view.dispatch({ selection: { anchor: view.state.doc.length } }); return true;`);
    const shown = await session.waitFor(async () => {
      const images = await session.execute(
        `return [...document.querySelectorAll('.cm-content .cm-markdown-image-widget img, .cm-content .cm-embed-widget img')]
           .filter((image) => image.alt !== 'later' && image.complete && image.naturalWidth > 0)
           .map((image) => [image.getAttribute('data-preview-fallback'), decodeURIComponent(image.getAttribute('src'))]);`,
      );
      return images.length === 2 && images;
    }, { message: 'both images decoded' });
    for (const [fallback, source] of shown) {
      assert.equal(fallback, null);
      assert.ok(source.endsWith(`${home}/pictures/up here.png`), source);
    }
  });

  test('an image saved after the note was opened shows when the window is focused again', async () => {
    const { session } = app;
    const later = `return [...document.querySelectorAll('.cm-content .cm-markdown-image-widget img')]
      .filter((image) => image.alt === 'later')
      .map((image) => ({ fallback: image.getAttribute('data-preview-fallback'), src: decodeURIComponent(image.getAttribute('src')), width: image.naturalWidth }))[0] ?? null;`;
    await session.waitFor(async () => (await session.execute(later))?.fallback === '1', { message: 'the placeholder for the missing image' });
    // Still missing: a focus keeps the placeholder.
    await session.execute("window.dispatchEvent(new Event('focus')); return true;");
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.equal((await session.execute(later)).fallback, '1');
    fs.writeFileSync(path.join(path.dirname(note), 'later one.png'), Buffer.from(PNG, 'base64'));
    await session.execute("window.dispatchEvent(new Event('focus')); return true;");
    const shown = await session.waitFor(async () => {
      const image = await session.execute(later);
      return image && image.fallback === null && image.width > 0 && image;
    }, { message: 'the image decoded from the new file' });
    assert.ok(shown.src.endsWith(`${path.dirname(note)}/later one.png`), shown.src);
  });
});
