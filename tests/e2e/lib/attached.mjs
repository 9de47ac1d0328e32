// Starts the real program ourselves (so that its exit status can be read) and
// attaches WebKitWebDriver to it through the web inspector server.
import { spawn } from 'node:child_process';
import net from 'node:net';
import { freePort, makeHome, orvexBinary, programEnv } from './orvex.mjs';
import { Session } from './webdriver.mjs';

function canConnect(port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    socket.once('connect', () => {
      socket.destroy();
      resolve(true);
    });
    socket.once('error', () => resolve(false));
  });
}

async function waitUntil(check, timeoutMs, message) {
  const deadline = Date.now() + timeoutMs;
  while (!(await check())) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${message}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// Launches Orvex (`binary`, by default the build under test) with `args` and
// answers {program, session, exited, log, close}: `exited` resolves with the
// program's exit code (or signal name).
export async function launchAttached({ args = [], home = makeHome(), env = {}, binary = orvexBinary } = {}) {
  const inspectorPort = await freePort();
  const driverPort = await freePort();
  const log = [];
  const program = spawn(binary, ['--automation', ...args], {
    env: programEnv(home, { WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}`, ...env }),
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  program.stdout.on('data', (d) => log.push(String(d)));
  program.stderr.on('data', (d) => log.push(String(d)));
  const exited = new Promise((resolve) => program.once('exit', (code, signal) => resolve(code ?? signal)));

  let driver;
  try {
    await waitUntil(() => canConnect(inspectorPort), 15000, 'the inspector server');
    driver = spawn('WebKitWebDriver', [`--port=${driverPort}`, `--target=127.0.0.1:${inspectorPort}`], {
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    driver.stdout.on('data', (d) => log.push(String(d)));
    driver.stderr.on('data', (d) => log.push(String(d)));
    const base = `http://127.0.0.1:${driverPort}`;
    await waitUntil(
      () => fetch(`${base}/status`).then((r) => r.ok, () => false),
      15000,
      'WebKitWebDriver',
    );
    const session = await Session.create(base, { browserName: 'orvex' });
    return {
      program,
      session,
      exited,
      home,
      log,
      async close() {
        if (program.exitCode === null && program.signalCode === null) program.kill('SIGKILL');
        driver.kill('SIGTERM');
        await Promise.all([exited, new Promise((r) => (driver.exitCode !== null ? r() : driver.once('exit', r)))]);
      },
    };
  } catch (error) {
    program.kill('SIGKILL');
    driver?.kill('SIGKILL');
    throw new Error(`${error.message}\n--- log ---\n${log.join('')}`);
  }
}

// The handle of the window whose page has the label `label`.
export async function findWindow(session, label) {
  return session.waitFor(
    async () => {
      for (const handle of await session.windowHandles()) {
        await session.switchToWindow(handle);
        const current = await session.execute('return window.__ORVEX_IPC__ ? window.__ORVEX_IPC__.label : null');
        if (current === label) return handle;
      }
      return null;
    },
    { message: `the window "${label}"` },
  );
}
