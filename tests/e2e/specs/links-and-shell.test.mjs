// Links and lists in a note, and the shell around the page, in one launch: aliased wikilinks in
// table cells resolve, wikilinks in code are examples (no mark, no warning), a note created from a
// link cannot escape the notes folder through a folder link, a link to a note another program made
// since opens that note, Enter continues and ends lists; the bridge answers every call, the top
// frame stays on the program's page and frames cannot reach the bridge, and the windows keep the
// desktop's decorations.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launch, makeHome } from '../lib/orvex.mjs';
import { docText, tabNames, useMainWindow, VIEW } from '../lib/page.mjs';
import { Keys } from '../lib/webdriver.mjs';

const texts = (session, css) => session.execute('return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent)', [css]);

async function showNote(session, text) {
  await session.waitFor(async () => (await docText(session)) === text, { timeoutMs: 15000, message: 'the note in the editor' });
  await session.waitFor(() => session.execute('return !!document.querySelector(".editor-cm-layer--ready .cm-editor")'), {
    message: 'the editor',
  });
}

/** Puts the cursor inside the first occurrence of `needle` and presses Ctrl+Enter there. */
async function ctrlEnterAt(session, needle) {
  const ok = await session.execute(
    `${VIEW} const at = view.state.doc.toString().indexOf(arguments[0]);
     if (at < 0) return false;
     view.focus(); view.dispatch({ selection: { anchor: at + 3 } }); return true;`,
    [needle],
  );
  assert.ok(ok, `"${needle}" in the note`);
  await session.keys(Keys.CONTROL, Keys.ENTER);
}

/** Runs `script` (an async function body given `ipc`) and answers what it settled with, or "pending" after `ms`. */
const settle = (session, script, ms = 3000) =>
  session.executeAsync(
    `const done = arguments[arguments.length - 1];
     const ipc = window.__ORVEX_IPC__;
     const call = (async () => { ${script} })();
     Promise.race([call.then((v) => ({ settled: 'resolved', value: v }), (e) => ({ settled: 'rejected', value: String(e) })),
                   new Promise((r) => setTimeout(() => r({ settled: 'pending' }), ${ms}))]).then(done);`,
  );

describe('links, lists and the shell', () => {
  const home = makeHome();
  const notes = path.join(home, 'notes');
  const elsewhere = path.join(home, 'elsewhere');
  const main = path.join(notes, 'main.md');
  const target = path.join(notes, 'Target.md');
  const text = [
    '# Links',
    '',
    '| Page | Link |',
    '|---|---|',
    '| one | [[Target\\|Shown]] |',
    '',
    'Outside the table: [[Target\\|Shown here]]',
    '',
    'Example: `[[Nowhere]]`, and a real gap: [[Missing]]',
    '',
    '```',
    '[[Nowhere]]',
    '```',
    '',
    '[[away/escaped]] [[inside/made]]',
    '',
    'Made elsewhere later: [[Later]]',
    '',
  ].join('\n');
  let app;

  before(async () => {
    fs.mkdirSync(path.join(notes, 'inside'), { recursive: true });
    fs.mkdirSync(elsewhere, { recursive: true });
    fs.symlinkSync(elsewhere, path.join(notes, 'away'));
    fs.writeFileSync(main, text);
    fs.writeFileSync(target, '# Target\n');
    app = await launch({ args: [main], home });
    await useMainWindow(app.session);
    await showNote(app.session, text);
    await app.session.execute(`${VIEW} view.dispatch({ selection: { anchor: 0 } }); return true;`);
  });

  after(async () => {
    await app?.close();
  });

  test('an aliased link in a table cell resolves, and links in code get no mark and no warning', async () => {
    const { session } = app;
    // The lint runs when the editor is idle.
    const warned = await session.waitFor(async () => {
      const found = await texts(session, '.cm-lintRange-warning');
      return found.length > 0 && found;
    }, { timeoutMs: 15000, message: 'the lint warnings' });
    assert.ok(warned.some((t) => t.includes('Missing')), `warnings ${JSON.stringify(warned)}`);
    assert.ok(!warned.some((t) => t.includes('Target') || t.includes('Shown') || t.includes('Nowhere')), `warnings ${JSON.stringify(warned)}`);
    const existing = (await texts(session, '.cm-wikilink-existing')).join(' ');
    const missing = (await texts(session, '.cm-wikilink-missing')).join(' ');
    assert.match(existing, /Shown/);
    assert.match(missing, /Missing/);
    assert.doesNotMatch(missing, /Nowhere|Shown|Target/);

    // Ctrl+Enter on the aliased link opens the note the host resolves. (The table itself shows as a
    // live table, whose cells draw their links themselves; the lint above covers its link.)
    await ctrlEnterAt(session, 'Target\\|Shown here');
    await session.waitFor(async () => (await tabNames(session)).includes('Target.md'), { message: 'Target.md opened from the table' });
    await session.waitFor(async () => (await docText(session)) === '# Target\n', { message: 'the target note shown' });
  });

  test('Enter continues a task list and ends it on an empty item', async () => {
    const { session } = app;
    await session.execute(`${VIEW} view.focus(); view.dispatch({ selection: { anchor: view.state.doc.length } }); return true;`);
    const content = await session.find('.cm-content');
    await content.sendKeys('- [ ] task');
    await session.keys(Keys.ENTER);
    await content.sendKeys('next');
    await session.keys(Keys.ENTER);
    await session.waitFor(async () => (await docText(session)) === '# Target\n- [ ] task\n- [ ] next\n- [ ] ', {
      message: 'the task list continued',
    });
    await session.keys(Keys.ENTER);
    const ended = '# Target\n- [ ] task\n- [ ] next\n';
    await session.waitFor(async () => (await docText(session)) === ended, { message: 'the list ended on the empty item' });
    await session.waitFor(() => fs.readFileSync(target, 'utf8') === ended, { message: 'the list on disk' });
  });

  test('a note made from a link never lands outside the notes folder through a folder link', async () => {
    const { session } = app;
    const mainTab = (await session.findAll('.document-tab-label'))[0];
    await mainTab.click();
    await showNote(session, text);
    await ctrlEnterAt(session, 'away/escaped');
    await ctrlEnterAt(session, 'inside/made');
    await session.waitFor(async () => (await tabNames(session)).includes('made.md'), { message: 'the note made inside' });
    assert.equal(fs.readFileSync(path.join(notes, 'inside', 'made.md'), 'utf8'), '# inside/made\n');
    assert.deepEqual(fs.readdirSync(elsewhere), []);
    assert.ok(!(await tabNames(session)).includes('escaped.md'));
  });

  test('a link to a note another program made after the note opened opens that note', async () => {
    const { session } = app;
    await (await session.findAll('.document-tab-label'))[0].click();
    await showNote(session, text);
    const later = path.join(notes, 'Later.md');
    fs.writeFileSync(later, 'written elsewhere\n');
    await ctrlEnterAt(session, '[[Later]]');
    await session.waitFor(async () => (await tabNames(session)).includes('Later.md'), { message: 'Later.md opened' });
    await session.waitFor(async () => (await docText(session)) === 'written elsewhere\n', { message: 'the note as the other program wrote it' });
    assert.equal(fs.readFileSync(later, 'utf8'), 'written elsewhere\n');
  });

  test('the bridge answers every call exactly once', async () => {
    const { session } = app;
    const cases = [
      ['a function', `return ipc.invoke('settings_get', function () {});`],
      ['a symbol', `return ipc.invoke('settings_get', Symbol('s'));`],
      ['a cycle', `const a = {}; a.self = a; return ipc.invoke('settings_get', a);`],
      ['a 100,000-deep array', `let a = []; for (let i = 0; i < 100000; i++) a = [a]; return ipc.invoke('settings_get', { a });`],
      ['a DOM node', `return ipc.invoke('settings_get', document.body);`],
    ];
    for (const [name, script] of cases) {
      const answer = await settle(session, script);
      assert.equal(answer.settled, 'resolved', `${name}: ${JSON.stringify(answer)}`);
      const envelope = JSON.parse(answer.value);
      assert.equal(envelope.ok, false, name);
      assert.match(envelope.error, /^invalid args for command `settings_get`: /, name);
    }
    // A plain object still goes through.
    const plain = await settle(session, `return ipc.invoke('settings_get', {});`);
    assert.equal(JSON.parse(plain.value).ok, true, JSON.stringify(plain));

    const nul = await settle(session, `return ipc.invoke('settings_get\\u0000tail', {});`);
    assert.deepEqual(JSON.parse(nul.value), { ok: false, error: 'command settings_get\u0000tail not found' });

    // A 16 MiB title reaches the window system cut to a sane length, and the program lives on.
    const titled = await settle(session, `return ipc.invoke('plugin:window|set_title', { title: 'x'.repeat(16 * 1024 * 1024) });`, 30000);
    assert.equal(JSON.parse(titled.value).ok, true, JSON.stringify(titled).slice(0, 200));
    const names = execFileSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8', maxBuffer: 64 << 20 });
    const longest = Math.max(...[...names.matchAll(/"(x+)"/g)].map((m) => m[1].length));
    assert.ok(longest > 0 && longest <= 1024, `the longest title has ${longest} characters`);
    assert.equal(await session.execute('return 1 + 1'), 2);

    // Arguments of megabytes are read away from the windows' drawing, and the calls after them
    // still run after them: the title set by the large call is replaced by the small one's.
    const order = await settle(
      session,
      `const order = [];
       const calls = [
         ipc.invoke('plugin:window|set_title', { title: 'large '.repeat(400000) }).then(() => order.push('large')),
         ipc.invoke('plugin:window|set_title', { title: 'small title' }).then(() => order.push('small')),
         ipc.invoke('settings_get', {}).then((text) => order.push(JSON.parse(text).ok ? 'settings' : text)),
       ];
       await Promise.all(calls);
       return order;`,
      30000,
    );
    assert.deepEqual(order.value, ['large', 'small', 'settings']);
    const titles = execFileSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8', maxBuffer: 64 << 20 });
    assert.ok(titles.includes('"small title"'), 'the later, small title is the one shown');
  });

  test('the top frame stays on the program page, and frames cannot reach the bridge', async () => {
    const { session } = app;
    for (const url of ['about:blank', 'https://www.youtube-nocookie.com/embed/x']) {
      await session.execute(`window.__kept = arguments[0]; setTimeout(() => { location.href = arguments[0]; }, 0); return true;`, [url]);
      await new Promise((resolve) => setTimeout(resolve, 1500));
      const state = await session.waitFor(
        () => session.execute('return { href: location.href.slice(0, 22), kept: window.__kept ?? null }'),
        { message: 'the page after the navigation' },
      );
      assert.deepEqual(state, { href: 'orvex-app://localhost/', kept: url }, url);
    }

    const frames = await session.executeAsync(`const done = arguments[arguments.length - 1];
      const load = (setup) => new Promise((resolve) => {
        const frame = document.createElement('iframe');
        setup(frame);
        frame.addEventListener('load', () => resolve(frame), { once: true });
        document.body.appendChild(frame);
        setTimeout(() => resolve(frame), 3000);
      });
      (async () => {
        const own = await load((f) => { f.src = 'orvex-app://localhost/index.html'; });
        const sameOrigin = await load((f) => { f.setAttribute('sandbox', 'allow-scripts allow-same-origin'); f.srcdoc = '<p>hi</p>'; });
        const plain = await load((f) => { f.srcdoc = '<p>hi</p>'; });
        const reach = (f) => { try { return f.contentWindow.parent === window && !!f.contentDocument; } catch { return false; } };
        const result = {
          ownPage: own.contentDocument ? !!own.contentDocument.getElementById('root') : 'no access',
          sameOriginSandbox: sameOrigin.getAttribute('sandbox'),
          sameOriginReaches: reach(sameOrigin),
          plainSandbox: plain.getAttribute('sandbox'),
          plainReaches: reach(plain),
        };
        for (const f of [own, sameOrigin, plain]) f.remove();
        done(result);
      })();`);
    assert.deepEqual(frames, {
      ownPage: false,
      sameOriginSandbox: 'allow-scripts',
      sameOriginReaches: false,
      plainSandbox: '',
      plainReaches: false,
    });
  });

  test('windows keep the desktop decorations, and the page title bar keeps its drag region and controls', async () => {
    const { session } = app;
    const titled = await settle(session, `return ipc.invoke('plugin:window|set_title', { title: 'decorations-check' });`);
    assert.equal(titled.settled, 'resolved', JSON.stringify(titled));
    const ids = await session.waitFor(() => {
      const tree = execFileSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8', maxBuffer: 64 << 20 });
      const found = [...tree.matchAll(/^\s+(0x[0-9a-f]+) "decorations-check"/gm)].map((match) => match[1]);
      return found.length > 0 && found;
    }, { message: 'the main window by its title' });
    for (const id of ids) {
      const hints = execFileSync('xprop', ['-id', id, '_MOTIF_WM_HINTS', '_GTK_FRAME_EXTENTS'], { encoding: 'utf8' });
      // Client-side decorations add a frame of their own and turn the window manager's off: the
      // Motif hints' flags ask for decorations (bit 2) and the decorations word is 0.
      assert.doesNotMatch(hints, /_GTK_FRAME_EXTENTS\(CARDINAL\)/, hints);
      const motif = /_MOTIF_WM_HINTS\([^)]*\) = ([^\n]*)/.exec(hints);
      const [flags, , decorations] = motif ? motif[1].split(',').map((word) => Number(word.trim())) : [0, 0, 1];
      assert.ok(!((flags & 2) && decorations === 0), hints);
    }
    const titlebar = await session.execute(`const bar = document.querySelector('.titlebar');
      return { drag: bar.hasAttribute('data-orvex-drag-region'), inset: getComputedStyle(bar).paddingLeft,
               options: !!bar.querySelector('[aria-label="Options"]') };`);
    assert.deepEqual(titlebar, { drag: true, inset: '12px', options: true });
  });
});
