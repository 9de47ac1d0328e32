// Where a keystroke's time goes inside the editor (PROFILE=1 with the editor bench): the page
// wraps every state slot's update (state fields and computed facets), every view plugin's update,
// the view's update and measure, and animation-frame callbacks with performance.now(), keeping
// exclusive times, and answers a table per keystroke window. Measuring only: it changes nothing the
// editor does.

/** Page script: installs the wrappers on `view` (declared before it) and starts counting. */
export const INSTALL_PROFILE = `
  const p = window.__benchProfile = { totals: new Map(), counts: new Map(), stack: [], labels: new Map() };
  const now = () => performance.now();
  const timed = (key, fn) => function (...args) {
    const start = now();
    p.stack.push(0);
    try { return fn.apply(this, args); }
    finally {
      const inner = p.stack.pop();
      const spent = now() - start;
      if (p.stack.length) p.stack[p.stack.length - 1] += spent;
      p.totals.set(key, (p.totals.get(key) ?? 0) + spent - inner);
      p.counts.set(key, (p.counts.get(key) ?? 0) + 1);
      if (p.window) p.window.totals.set(key, (p.window.totals.get(key) ?? 0) + spent - inner);
    }
  };
  // One window per keystroke (from its keydown to the next one): what that keystroke's time went to.
  p.windows = [];
  p.window = null;
  view.contentDOM.addEventListener('keydown', (event) => {
    p.window = { start: event.timeStamp || now(), totals: new Map() };
    p.windows.push(p.window);
  }, true);
  const snippet = (fn) => String(fn).replace(/\\s+/g, ' ').slice(0, 90);
  // Fields: found in the extension tree, labelled by their update function's source.
  const fieldLabels = new Map();
  const seen = new Set();
  const walk = (ext) => {
    if (!ext || typeof ext !== 'object' || seen.has(ext)) return;
    seen.add(ext);
    if (Array.isArray(ext)) { ext.forEach(walk); return; }
    if (typeof ext.updateF === 'function' && typeof ext.id === 'number') fieldLabels.set(ext.id, 'field ' + snippet(ext.updateF));
    for (const key of ['inner', 'extension', 'provides', 'facet', 'extensions']) walk(ext[key]);
  };
  const config = view.state.config;
  walk(config.base);
  for (const [id, addr] of Object.entries(config.address)) if (fieldLabels.has(Number(id))) p.labels.set(addr >> 1, fieldLabels.get(Number(id)));
  config.dynamicSlots.forEach((slot, index) => {
    const key = p.labels.get(index) ?? 'facet/slot #' + index;
    slot.update = timed(key, slot.update);
  });
  for (const instance of view.plugins) {
    const value = instance.value;
    if (!value || typeof value.update !== 'function') continue;
    const key = 'plugin ' + (value.constructor?.name || '') + ' ' + snippet(value.update);
    value.update = timed(key, value.update);
  }
  const EditorView = view.constructor;
  for (const [name, facet] of [['update listener', EditorView.updateListener], ['input handler', EditorView.inputHandler]]) {
    const list = view.state.facet(facet);
    for (let i = 0; i < list.length; i += 1) list[i] = timed(name + ' ' + snippet(list[i]), list[i]);
  }
  view.inputState.runHandlers = timed('DOM event handlers (rest)', view.inputState.runHandlers);
  view.observer.flush = timed('DOM observer flush (rest)', view.observer.flush);
  const update = view.update;
  view.update = timed('view.update (rest: DOM)', function (transactions) {
    // Which transactions the keystrokes bring: what they change and carry.
    for (const tr of transactions) {
      const effects = tr.effects.map((e) => (e.value && e.value.constructor && e.value.constructor.name) || typeof e.value).join(',');
      const key = 'transaction ' + (tr.docChanged ? 'doc ' : '') + (tr.selection ? 'selection ' : '') + (tr.annotation(tr.constructor.userEvent) ?? '') + (effects ? ' effects ' + effects : '');
      p.counts.set(key, (p.counts.get(key) ?? 0) + 1);
      p.totals.set(key, p.totals.get(key) ?? 0);
    }
    return update.apply(this, arguments);
  });
  view.measure = timed('view.measure (rest)', view.measure);
  const raf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => raf(timed('other animation-frame callbacks', callback));
  p.reset = () => { p.totals.clear(); p.counts.clear(); p.windows = []; p.window = null; };
  true;
`;

/** Page script: the table since the last reset, longest first. */
export const READ_PROFILE = `
  const p = window.__benchProfile;
  return [...p.totals].map(([key, total]) => ({ key, total, count: p.counts.get(key) })).sort((a, b) => b.total - a.total);
`;

/** Page script: each keystroke window since the last reset, its longest entries first. */
export const READ_PROFILE_WINDOWS = `
  const p = window.__benchProfile;
  return p.windows.map((w) => ({
    total: [...w.totals.values()].reduce((a, b) => a + b, 0),
    top: [...w.totals].sort((a, b) => b[1] - a[1]).slice(0, 6).map(([key, ms]) => ({ key, ms })),
  }));
`;

export function formatProfile(rows, keystrokes) {
  const lines = [`per keystroke (${keystrokes} keystrokes), exclusive ms, longest first:`];
  for (const row of rows.slice(0, 40)) {
    if (row.total / keystrokes < 0.02 && !row.key.startsWith('transaction')) continue;
    lines.push(`  ${(row.total / keystrokes).toFixed(2).padStart(7)}  ×${String(row.count).padEnd(5)} ${row.key}`);
  }
  return lines.join('\n');
}
