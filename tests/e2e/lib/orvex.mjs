// Starts the real program under WebKitWebDriver with a throw-away home folder.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Session } from './webdriver.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, '../../..');
export const orvexBinary = process.env.ORVEX_BINARY ?? path.join(repoRoot, 'build/test/host/orvex');

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on('error', reject);
  });
}

async function waitForDriver(base, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    try {
      const response = await fetch(`${base}/status`);
      if (response.ok) return;
    } catch {
      // not listening yet
    }
    if (Date.now() > deadline) throw new Error('WebKitWebDriver did not start');
    await new Promise((r) => setTimeout(r, 50));
  }
}

// `pid` and every process below it (children are found through /proc).
export function processTree(pid) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const ppid = Number(/PPid:\s+(\d+)/.exec(fs.readFileSync(`/proc/${entry}/status`, 'utf8'))[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {
      // the process ended meanwhile
    }
  }
  const all = [pid];
  for (let i = 0; i < all.length; i++) all.push(...(children.get(all[i]) ?? []));
  return all;
}

// The environment the program runs in: the scratch home and its XDG folders, settings kept in
// memory, and `extra` on top.
export function programEnv(home, extra = {}) {
  return {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: path.join(home, '.config'),
    XDG_DATA_HOME: path.join(home, '.local/share'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
    GSETTINGS_BACKEND: 'memory',
    NO_AT_BRIDGE: '1',
    WEBKIT_DISABLE_COMPOSITING_MODE: '1',
    ...extra,
  };
}

// A scratch home folder with XDG folders inside it.
export function makeHome() {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'orvex-e2e-'));
  for (const dir of ['.config', '.local/share', '.cache']) fs.mkdirSync(path.join(home, dir), { recursive: true });
  return home;
}

// Makes a small program the desktop's default for web links (and for files of the content
// `types` given) in `home`, before the launch: it writes each URL or path it is given on a line
// of a file. Answers a function that reads those lines.
export function recordOpenedUrls(home, types = []) {
  const out = path.join(home, 'opened-urls.txt');
  const handler = path.join(home, 'open-url.sh');
  fs.writeFileSync(handler, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${out}'\n`, { mode: 0o755 });
  const applications = path.join(home, '.local/share/applications');
  fs.mkdirSync(applications, { recursive: true });
  const handled = ['x-scheme-handler/http', 'x-scheme-handler/https', ...types];
  fs.writeFileSync(
    path.join(applications, 'orvex-e2e-url.desktop'),
    `[Desktop Entry]\nType=Application\nName=URL recorder\nExec=${handler} %u\nMimeType=${handled.join(';')};\n`,
  );
  fs.writeFileSync(
    path.join(home, '.config/mimeapps.list'),
    `[Default Applications]\n${handled.map((type) => `${type}=orvex-e2e-url.desktop\n`).join('')}`,
  );
  return () => (fs.existsSync(out) ? fs.readFileSync(out, 'utf8').split('\n').filter(Boolean) : []);
}

// Launches Orvex with `args` (document paths) and answers {session, home, close}.
export async function launch({ args = [], home = makeHome(), env = {} } = {}) {
  const port = await freePort();
  const base = `http://127.0.0.1:${port}`;
  const log = [];
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], {
    env: programEnv(home, env),
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  driver.stdout.on('data', (d) => log.push(String(d)));
  driver.stderr.on('data', (d) => log.push(String(d)));
  await waitForDriver(base);
  let session;
  try {
    session = await Session.create(base, {
      browserName: 'orvex',
      'webkitgtk:browserOptions': { binary: orvexBinary, args: ['--automation', ...args] },
    });
  } catch (error) {
    driver.kill('SIGKILL');
    throw new Error(`${error.message}\n--- driver log ---\n${log.join('')}`);
  }
  return {
    session,
    home,
    log,
    async close() {
      try {
        await session.delete();
      } catch {
        // the program may already be gone
      }
      // The program writes to the driver's output pipes; whatever is still running of it
      // would keep them (and this test process) open, so the whole tree ends here.
      const tree = processTree(driver.pid);
      driver.kill('SIGTERM');
      await Promise.race([new Promise((r) => driver.once('exit', r)), new Promise((r) => setTimeout(r, 3000))]);
      for (const pid of tree.slice(1)) {
        try {
          process.kill(pid, 'SIGKILL');
        } catch {
          // already gone
        }
      }
      driver.kill('SIGKILL');
      driver.stdout.destroy();
      driver.stderr.destroy();
    },
  };
}

// Calls a host command from the page and answers {ok, value} or {ok: false, error, type}.
export function invoke(session, cmd, args = {}) {
  return session.executeAsync(
    `const [cmd, args, done] = arguments;
     window.__ORVEX_IPC__.invoke(cmd, args).then(
       (text) => { try { done(JSON.parse(text)); } catch (e) { done({ ok: false, error: String(text) }); } },
       (e) => done({ ok: false, error: String(e), type: typeof e }));`,
    [cmd, args],
  );
}

// Switches the session to the main window (with a document on the command line the program builds
// it at once, and the automation session may start in another window) and answers its handle.
export async function useMainWindow(session, { timeoutMs = 10000 } = {}) {
  return session.waitFor(async () => {
    for (const handle of await session.windowHandles()) {
      await session.switchToWindow(handle);
      if ((await session.execute('return window.__ORVEX_IPC__?.label ?? null')) === 'main') return handle;
    }
    return null;
  }, { timeoutMs, message: 'the main window' });
}

// The shown text of the document body: the markdown editor's lines, or the plain text area.
export function editorText(session) {
  return session.execute(
    `const editor = document.querySelector(".cm-content");
     if (editor) return [...editor.querySelectorAll(".cm-line")].map((line) => line.textContent).join("\\n");
     return document.querySelector(".plain-text-workspace")?.value ?? null;`,
  );
}
