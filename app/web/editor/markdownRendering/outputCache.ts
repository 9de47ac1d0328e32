// Output of the renderer's pure, costly steps (KaTeX per formula, diagrams per source), kept so
// that rendering the same note again (each preview update, each widget redraw) reuses it. Bounded
// by the characters held; the least recently used entries go first.

export interface OutputCache {
  /** The cached output for `key`, else `make()`'s (kept; a throw keeps nothing). */
  get(key: string, make: () => string): string;
}

export function outputCache(maxChars: number): OutputCache {
  const entries = new Map<string, string>();
  let held = 0;
  return {
    get(key, make) {
      const cached = entries.get(key);
      if (cached !== undefined) {
        entries.delete(key);
        entries.set(key, cached);
        return cached;
      }
      const value = make();
      const size = key.length + value.length;
      if (size > maxChars) return value;
      held += size;
      for (const [oldKey, oldValue] of entries) {
        if (held <= maxChars) break;
        entries.delete(oldKey);
        held -= oldKey.length + oldValue.length;
      }
      entries.set(key, value);
      return value;
    },
  };
}
