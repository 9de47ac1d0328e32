// A small W3C WebDriver client for WebKitWebDriver: just the calls our tests use.
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

export class WebDriverError extends Error {
  constructor(status, body) {
    super(`WebDriver ${status}: ${body?.value?.error ?? ''} ${body?.value?.message ?? JSON.stringify(body)}`);
    this.status = status;
    this.body = body;
  }
}

export class Session {
  constructor(base, id, capabilities) {
    this.base = base;
    this.id = id;
    this.capabilities = capabilities;
  }

  static async create(base, capabilities, timeoutMs = 30000) {
    const body = await request(base, 'POST', '/session', { capabilities: { alwaysMatch: capabilities } }, timeoutMs);
    return new Session(base, body.value.sessionId, body.value.capabilities);
  }

  async call(method, path, payload) {
    const body = await request(this.base, method, `/session/${this.id}${path}`, payload);
    return body.value;
  }

  delete() { return request(this.base, 'DELETE', `/session/${this.id}`); }
  url() { return this.call('GET', '/url'); }
  navigate(url) { return this.call('POST', '/url', { url }); }
  title() { return this.call('GET', '/title'); }
  execute(script, args = []) { return this.call('POST', '/execute/sync', { script, args }); }
  executeAsync(script, args = []) { return this.call('POST', '/execute/async', { script, args }); }
  windowHandles() { return this.call('GET', '/window/handles'); }
  windowHandle() { return this.call('GET', '/window'); }
  switchToWindow(handle) { return this.call('POST', '/window', { handle }); }
  screenshot() { return this.call('GET', '/screenshot'); }

  async find(css) {
    const value = await this.call('POST', '/element', { using: 'css selector', value: css });
    return new Element(this, value[ELEMENT]);
  }

  async findAll(css) {
    const values = await this.call('POST', '/elements', { using: 'css selector', value: css });
    return values.map((v) => new Element(this, v[ELEMENT]));
  }

  // Sends keys to the focused element through the actions API.
  async keys(...keys) {
    const actions = [];
    for (const key of keys) actions.push({ type: 'keyDown', value: key });
    for (const key of [...keys].reverse()) actions.push({ type: 'keyUp', value: key });
    try {
      await this.call('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
      await this.call('DELETE', '/actions');
    } catch (error) {
      // A key that closes the window leaves nothing to release the keys in.
      if (error?.body?.value?.error !== 'no such window') throw error;
    }
  }

  // Moves the mouse onto the middle of `element`, then presses and releases `button` there when
  // one is given (0 primary, 2 secondary): a hover, or a click as the person at the mouse makes it.
  async pointer(element, button = null) {
    const actions = [{ type: 'pointerMove', duration: 0, origin: { [ELEMENT]: element.id }, x: 0, y: 0 }];
    if (button !== null) actions.push({ type: 'pointerDown', button }, { type: 'pointerUp', button });
    await this.call('POST', '/actions', { actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions }] });
    await this.call('DELETE', '/actions');
  }

  // Polls `predicate` (an async function) until it answers truthy or the time is up.
  async waitFor(predicate, { timeoutMs = 10000, intervalMs = 100, message = 'condition' } = {}) {
    const deadline = Date.now() + timeoutMs;
    let last;
    for (;;) {
      try {
        last = await predicate();
        if (last) return last;
      } catch (error) {
        last = error;
      }
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${message} (last: ${last})`);
      await new Promise((r) => setTimeout(r, intervalMs));
    }
  }
}

export class Element {
  constructor(session, id) {
    this.session = session;
    this.id = id;
  }
  text() { return this.session.call('GET', `/element/${this.id}/text`); }
  // A control still covered by a closing popup or dialog (its animation) takes the click a moment
  // later: retry "element click intercepted" for up to 3 s; every other error is thrown at once.
  async click() {
    const deadline = Date.now() + 3000;
    for (;;) {
      try {
        return await this.session.call('POST', `/element/${this.id}/click`, {});
      } catch (error) {
        if (!String(error?.message ?? error).includes('element click intercepted') || Date.now() > deadline) throw error;
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
    }
  }
  sendKeys(text) { return this.session.call('POST', `/element/${this.id}/value`, { text }); }
  attribute(name) { return this.session.call('GET', `/element/${this.id}/attribute/${name}`); }
}

export const Keys = { CONTROL: '\uE009', ESCAPE: '\uE00C', ENTER: '\uE007', SHIFT: '\uE008', ARROW_UP: '\uE013', ARROW_DOWN: '\uE015' };

async function request(base, method, path, payload, timeoutMs = 30000) {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), timeoutMs);
  try {
    const response = await fetch(base + path, {
      method,
      headers: { 'content-type': 'application/json' },
      body: payload === undefined ? undefined : JSON.stringify(payload),
      signal: controller.signal,
    });
    const text = await response.text();
    const body = text ? JSON.parse(text) : {};
    if (!response.ok) throw new WebDriverError(response.status, body);
    return body;
  } finally {
    clearTimeout(timer);
  }
}
