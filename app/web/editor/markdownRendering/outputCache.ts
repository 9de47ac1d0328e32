// Output of the renderer's pure, costly steps (KaTeX per formula, diagrams per source, pieces of
// long notes), kept so that rendering the same note again (each preview update, each widget
// redraw) reuses it. Bounded by the characters held; the least recently used entries go first.

export interface OutputCache {
  /** The cached output for `key`, else `make()`'s (kept; a throw keeps nothing). */
  get(key: string, make: () => string): string;
  /** The cached output for `key` (now the most recently used), if any. */
  lookup(key: string): string | undefined;
  /** Keeps `value` for `key` (unless it alone is larger than the whole cache). */
  store(key: string, value: string): void;
  clear(): void;
}

const everyCache = new Set<OutputCache>();

/**
 * Forgets everything kept: for a page whose libraries do more than answer (the file-manager preview
 * page's stand-ins for KaTeX and the diagram renderer note what a render asked for).
 */
export function forgetKeptOutput(): void {
  for (const cache of everyCache) cache.clear();
}

export function outputCache(maxChars: number): OutputCache {
  const entries = new Map<string, string>();
  let held = 0;
  const lookup = (key: string): string | undefined => {
    const cached = entries.get(key);
    if (cached !== undefined) {
      entries.delete(key);
      entries.set(key, cached);
    }
    return cached;
  };
  const store = (key: string, value: string): void => {
    const size = key.length + value.length;
    if (size > maxChars) return;
    const previous = entries.get(key);
    if (previous !== undefined) {
      entries.delete(key);
      held -= key.length + previous.length;
    }
    held += size;
    for (const [oldKey, oldValue] of entries) {
      if (held <= maxChars) break;
      entries.delete(oldKey);
      held -= oldKey.length + oldValue.length;
    }
    entries.set(key, value);
  };
  const cache: OutputCache = {
    lookup,
    store,
    clear() {
      entries.clear();
      held = 0;
    },
    get(key, make) {
      const cached = lookup(key);
      if (cached !== undefined) return cached;
      const value = make();
      store(key, value);
      return value;
    },
  };
  everyCache.add(cache);
  return cache;
}
