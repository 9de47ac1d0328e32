// Quick open in the main window: Ctrl+K opens the palette, part of a note's name finds it and
// Enter opens it in a tab; a note written while the palette is open is found; "today" opens or
// creates the daily note in the chosen layout; a folder chosen from the list lists its notes, and
// after a click on it the keys still reach the search field.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { launch, makeHome } from '../lib/orvex.mjs';
import { Keys } from '../lib/webdriver.mjs';

const home = makeHome();
const notes = path.join(home, 'notes');
const journal = path.join(home, 'journal');
let app;

const tabNames = (session) =>
  session.execute('return [...document.querySelectorAll(".document-tab-name")].map((e) => e.textContent)');
const itemTitles = (session) =>
  session.execute('return [...document.querySelectorAll("[data-slot=command-item]")].map((e) => e.textContent)');
const SEARCH = 'input[placeholder="Search files, commands, or dates..."]';

async function openPalette(session) {
  await (await session.find('#root')).click().catch(() => {});
  await session.keys(Keys.CONTROL, 'k');
  await session.waitFor(() => session.execute(`return !!document.querySelector('${SEARCH}')`), { message: 'the palette' });
  return session.find(SEARCH);
}

async function closePalette(session) {
  await session.keys(Keys.ESCAPE);
  await session.waitFor(async () => !(await session.execute(`return !!document.querySelector('${SEARCH}')`)), {
    message: 'the palette to close',
  });
}

// Waits until the entry whose text holds `text` is the palette's selected one.
async function waitForSelected(session, text, timeoutMs = 5000) {
  await session.waitFor(
    () =>
      session.execute(
        `const selected = document.querySelector('[data-slot=command-item][data-selected=true]');
         return !!selected && selected.textContent.includes(arguments[0]);`,
        [text],
      ),
    { timeoutMs, intervalMs: 50, message: `"${text}" selected (items: ${JSON.stringify(await itemTitles(session))})` },
  );
}

before(async () => {
  fs.mkdirSync(path.join(notes, 'projects'), { recursive: true });
  fs.mkdirSync(journal, { recursive: true });
  fs.writeFileSync(path.join(notes, 'zqx-alpha.md'), 'alpha body\n');
  fs.writeFileSync(path.join(notes, 'projects', 'plan.md'), 'plan body\n');
  fs.mkdirSync(path.join(notes, 'Qjw Meetings', 'older'), { recursive: true });
  fs.writeFileSync(path.join(notes, 'Qjw Meetings', 'monday.md'), 'monday\n');
  fs.writeFileSync(path.join(notes, 'Qjw Meetings', 'older', 'january.md'), 'january\n');
  fs.mkdirSync(path.join(home, '.orvex'), { recursive: true });
  fs.writeFileSync(
    path.join(home, '.orvex', 'settings.json'),
    JSON.stringify({
      quickOpenContextFolders: [notes],
      dailyNotesFolder: journal,
      dailyNotesPattern: 'YYYY/MM/DD',
      dailyNotesOnboardingCompleted: true,
    }),
  );
  app = await launch({ home });
  await app.session.waitFor(() => app.session.execute('return !!document.querySelector(".empty-state")'), {
    message: 'the main window page',
  });
});

after(async () => {
  await app?.close();
});

test('Ctrl+K, part of a name and Enter open the note in a tab', async () => {
  const { session } = app;
  const field = await openPalette(session);
  await field.sendKeys('zqx');
  await waitForSelected(session, 'zqx-alpha.md');
  await session.keys(Keys.ENTER);
  await session.waitFor(async () => (await tabNames(session)).includes('zqx-alpha.md'), { message: 'the note tab' });
  await session.waitFor(async () => !(await session.execute(`return !!document.querySelector('${SEARCH}')`)), {
    message: 'the palette closed',
  });
});

test('a note written while the palette is open is found within a second', async () => {
  const { session } = app;
  const field = await openPalette(session);
  fs.writeFileSync(path.join(notes, 'projects', 'vqz-fresh.md'), 'new\n');
  const started = Date.now();
  await field.sendKeys('vqz');
  await waitForSelected(session, 'vqz-fresh.md', 3000);
  // The search waits 150 ms after the last key; the index itself had the note well before.
  assert.ok(Date.now() - started < 1000 + 150, `found after ${Date.now() - started} ms`);
  await closePalette(session);
});

test('a folder with a blank in its name, chosen from the list, lists the notes inside it', async () => {
  const { session } = app;
  const field = await openPalette(session);
  await field.sendKeys('qjw meetings');
  await waitForSelected(session, 'Qjw Meetings');
  await session.keys(Keys.ENTER);
  // The words found the notes inside too; once the folder's own search has answered, the folder
  // itself is gone from the list and only what lies inside it is left.
  await session.waitFor(
    async () => {
      const titles = await itemTitles(session);
      return (
        !titles.some((title) => title.startsWith('Qjw Meetings')) &&
        ['monday.md', 'older', 'january.md'].every((name) => titles.some((title) => title.startsWith(name)))
      );
    },
    { message: `the folder's notes (items: ${JSON.stringify(await itemTitles(session))})` },
  );
  assert.equal(await session.execute(`return document.querySelector('${SEARCH}').value`), '');
  await closePalette(session);
});

test('after a folder is clicked, typing goes on in the search field and Backspace clears the folder', async () => {
  const { session } = app;
  const field = await openPalette(session);
  await field.sendKeys('qjw meetings');
  await waitForSelected(session, 'Qjw Meetings');
  const folder = await session.waitFor(async () => {
    for (const item of await session.findAll('[data-slot=command-item]')) {
      if ((await session.execute('return arguments[0].textContent', [{ 'element-6066-11e4-a52e-4f735466cecf': item.id }])).startsWith('Qjw Meetings')) return item;
    }
    return null;
  }, { message: 'the folder entry' });
  await folder.click();
  await session.waitFor(() => session.execute('return !!document.querySelector(".quick-open-filter-clear")'), { message: 'the folder filter' });
  // Keys pressed now go to whatever has the focus, as a person's would.
  await session.keys('o');
  await session.keys('l');
  await session.waitFor(async () => (await session.execute(`return document.querySelector('${SEARCH}').value`)) === 'ol', {
    message: 'the typed letters in the search field',
  });
  await session.waitFor(
    async () => {
      const titles = await itemTitles(session);
      return titles.some((title) => title.startsWith('january.md')) && !titles.some((title) => title.startsWith('monday.md'));
    },
    { message: 'the search inside the folder' },
  );
  for (let i = 0; i < 3; i++) await session.keys('\uE003');
  await session.waitFor(async () => !(await session.execute('return !!document.querySelector(".quick-open-filter-clear")')), {
    message: 'Backspace in the empty field to clear the folder',
  });
  await closePalette(session);
});

test('"today" creates the daily note in the chosen layout and opens it', async () => {
  const { session } = app;
  const field = await openPalette(session);
  await field.sendKeys('today');
  await waitForSelected(session, 'open daily note for');
  await session.keys(Keys.ENTER);
  const now = new Date();
  const pad = (n) => String(n).padStart(2, '0');
  const date = `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
  const note = path.join(journal, String(now.getFullYear()), pad(now.getMonth() + 1), `${pad(now.getDate())}.md`);
  await session.waitFor(async () => (await tabNames(session)).includes(`${pad(now.getDate())}.md`), { message: 'the daily note tab' });
  assert.equal(fs.readFileSync(note, 'utf8'), `# ${date}\n`);
  // The second time the same note opens, untouched.
  fs.writeFileSync(note, `# ${date}\nwritten today\n`);
  const again = await openPalette(session);
  await again.sendKeys('today');
  await waitForSelected(session, 'open daily note for');
  await session.keys(Keys.ENTER);
  await session.waitFor(async () => !(await session.execute(`return !!document.querySelector('${SEARCH}')`)), { message: 'the palette to close' });
  assert.equal(fs.readFileSync(note, 'utf8'), `# ${date}\nwritten today\n`);
});
