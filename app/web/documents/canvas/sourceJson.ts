// A JSON reader and writer that keep what JavaScript objects lose: the order of keys that look
// like integers (a plain object lists "2" before "id") and the exact text of values (a number
// beyond 2^53, an exponent beyond the double range, "1.50", a string written with escapes).
//
// Values come out as plain objects, arrays and primitives. Where the source text cannot be told
// from the value alone, the object or array carries a small record of it under JSON_SOURCE:
// objects as an enumerable symbol property (so `{ ...object }` copies keep it), arrays as a
// hidden one. The writer uses that record for every key or index whose value is still the one
// that was read, so an edit changes only the text of what it touched.

export const JSON_SOURCE: unique symbol = Symbol("orvex.json.source");

interface RawText {
  value: unknown;
  text: string;
}

export interface JsonSource {
  /** The keys in the order the text gave them; only present when that differs from the object's own order. */
  order?: string[];
  /** Value text that the writer would not write the same way, by key (or array index). */
  raw?: Map<string, RawText>;
}

export type JsonParseResult = { ok: true; value: unknown } | { ok: false; error: string };

const MAX_DEPTH = 1000;

class JsonSyntaxError extends Error {}

const isIntegerLikeKey = (key: string) => {
  const index = Number(key) >>> 0;
  return String(index) === key && index !== 0xffffffff;
};

function sourceOf(value: object): JsonSource | undefined {
  return (value as { [JSON_SOURCE]?: JsonSource })[JSON_SOURCE];
}

class Reader {
  private index = 0;
  constructor(private readonly text: string) {}

  read(): unknown {
    this.skipBlanks();
    const value = this.value(0);
    this.skipBlanks();
    if (this.index < this.text.length) this.fail();
    return value;
  }

  private where(): string {
    let line = 1;
    let lineStart = 0;
    for (let i = 0; i < this.index; i += 1) {
      if (this.text.charCodeAt(i) === 10) {
        line += 1;
        lineStart = i + 1;
      }
    }
    return `line ${line}, column ${this.index - lineStart + 1}`;
  }

  private fail(expected?: string): never {
    if (this.index >= this.text.length) throw new JsonSyntaxError(`Unexpected end of input${expected ? `, expected ${expected}` : ""}.`);
    const found = JSON.stringify(this.text.charAt(this.index));
    throw new JsonSyntaxError(`Unexpected ${found} at ${this.where()}${expected ? `, expected ${expected}` : ""}.`);
  }

  private skipBlanks(): void {
    const text = this.text;
    let i = this.index;
    for (;;) {
      const code = text.charCodeAt(i);
      if (code === 32 || code === 10 || code === 13 || code === 9) i += 1;
      else break;
    }
    this.index = i;
  }

  private value(depth: number): unknown {
    if (depth > MAX_DEPTH) throw new JsonSyntaxError(`Nesting deeper than ${MAX_DEPTH} levels at ${this.where()}.`);
    const code = this.text.charCodeAt(this.index);
    if (code === 123) return this.object(depth);
    if (code === 91) return this.array(depth);
    if (code === 34) return this.string().value;
    if (code === 45 || (code >= 48 && code <= 57)) return this.number().value;
    for (const [word, value] of [
      ["true", true],
      ["false", false],
      ["null", null],
    ] as const) {
      if (this.text.startsWith(word, this.index)) {
        this.index += word.length;
        return value;
      }
    }
    return this.fail("a value");
  }

  /** A scalar's value together with its text when the writer would write it differently. */
  private scalar(depth: number): { value: unknown; raw: string | null } {
    const code = this.text.charCodeAt(this.index);
    if (code === 34) return this.string();
    if (code === 45 || (code >= 48 && code <= 57)) return this.number();
    return { value: this.value(depth), raw: null };
  }

  private object(depth: number): Record<string, unknown> {
    this.index += 1;
    const out: Record<string, unknown> = {};
    const order: string[] = [];
    let raw: Map<string, RawText> | undefined;
    let ordered = true;
    this.skipBlanks();
    if (this.text.charCodeAt(this.index) === 125) {
      this.index += 1;
      return out;
    }
    for (;;) {
      if (this.text.charCodeAt(this.index) !== 34) this.fail("a key");
      const key = this.string().value;
      this.skipBlanks();
      if (this.text.charCodeAt(this.index) !== 58) this.fail('":"');
      this.index += 1;
      this.skipBlanks();
      const { value, raw: text } = this.scalar(depth + 1);
      if (Object.prototype.hasOwnProperty.call(out, key)) {
        // A repeated key keeps its first place and takes the last value, as JSON.parse does.
        raw?.delete(key);
      } else {
        order.push(key);
        if (isIntegerLikeKey(key)) ordered = false;
      }
      // defineProperty, so that a key named "__proto__" stays an ordinary key.
      Object.defineProperty(out, key, { value, enumerable: true, writable: true, configurable: true });
      if (text !== null) (raw ??= new Map()).set(key, { value, text });
      this.skipBlanks();
      const next = this.text.charCodeAt(this.index);
      this.index += 1;
      if (next === 125) break;
      if (next !== 44) {
        this.index -= 1;
        this.fail('"," or "}"');
      }
      this.skipBlanks();
    }
    if (!ordered || raw) {
      const record: JsonSource = {};
      if (!ordered) record.order = order;
      if (raw) record.raw = raw;
      Object.defineProperty(out, JSON_SOURCE, { value: record, enumerable: true, writable: true, configurable: true });
    }
    return out;
  }

  private array(depth: number): unknown[] {
    this.index += 1;
    const out: unknown[] = [];
    let raw: Map<string, RawText> | undefined;
    this.skipBlanks();
    if (this.text.charCodeAt(this.index) === 93) {
      this.index += 1;
      return out;
    }
    for (;;) {
      const { value, raw: text } = this.scalar(depth + 1);
      if (text !== null) (raw ??= new Map()).set(String(out.length), { value, text });
      out.push(value);
      this.skipBlanks();
      const next = this.text.charCodeAt(this.index);
      this.index += 1;
      if (next === 93) break;
      if (next !== 44) {
        this.index -= 1;
        this.fail('"," or "]"');
      }
      this.skipBlanks();
    }
    if (raw) Object.defineProperty(out, JSON_SOURCE, { value: { raw } satisfies JsonSource, enumerable: false });
    return out;
  }

  private string(): { value: string; raw: string | null } {
    const text = this.text;
    const start = this.index;
    let i = start + 1;
    let escaped = false;
    for (;;) {
      const code = text.charCodeAt(i);
      if (Number.isNaN(code)) {
        this.index = i;
        this.fail('"\\""');
      }
      if (code === 34) break;
      if (code < 32) {
        this.index = i;
        this.fail("a character inside the string");
      }
      if (code === 92) {
        escaped = true;
        const next = text.charCodeAt(i + 1);
        if (next === 117) {
          for (let k = 2; k < 6; k += 1) {
            const hex = text.charCodeAt(i + k);
            const isHex = (hex >= 48 && hex <= 57) || (hex >= 65 && hex <= 70) || (hex >= 97 && hex <= 102);
            if (!isHex) {
              this.index = i + k;
              this.fail("a hexadecimal digit");
            }
          }
          i += 6;
          continue;
        }
        if (!'"\\/bfnrt'.includes(text.charAt(i + 1)) || i + 1 >= text.length) {
          this.index = i + 1;
          this.fail("an escape character");
        }
        i += 2;
        continue;
      }
      i += 1;
    }
    this.index = i + 1;
    const rawText = text.slice(start, i + 1);
    if (!escaped) return { value: rawText.slice(1, -1), raw: null };
    // The escapes were checked above, so the built-in reader cannot fail here.
    const value = JSON.parse(rawText) as string;
    return { value, raw: JSON.stringify(value) === rawText ? null : rawText };
  }

  private number(): { value: number; raw: string | null } {
    const text = this.text;
    const start = this.index;
    let i = start;
    const digits = () => {
      const from = i;
      while (text.charCodeAt(i) >= 48 && text.charCodeAt(i) <= 57) i += 1;
      return i - from;
    };
    if (text.charCodeAt(i) === 45) i += 1;
    if (text.charCodeAt(i) === 48) i += 1;
    else if (digits() === 0) {
      this.index = i;
      this.fail("a digit");
    }
    if (text.charCodeAt(i) === 46) {
      i += 1;
      if (digits() === 0) {
        this.index = i;
        this.fail("a digit");
      }
    }
    if (text.charCodeAt(i) === 101 || text.charCodeAt(i) === 69) {
      i += 1;
      if (text.charCodeAt(i) === 43 || text.charCodeAt(i) === 45) i += 1;
      if (digits() === 0) {
        this.index = i;
        this.fail("a digit");
      }
    }
    this.index = i;
    const rawText = text.slice(start, i);
    const value = Number(rawText);
    return { value, raw: Number.isFinite(value) && String(value) === rawText ? null : rawText };
  }
}

/** Reads JSON text; never throws. */
export function parseSourceJson(text: string): JsonParseResult {
  try {
    return { ok: true, value: new Reader(text).read() };
  } catch (error) {
    if (error instanceof JsonSyntaxError) return { ok: false, error: error.message };
    // A stack overflow or an allocation failure on hostile input.
    return { ok: false, error: error instanceof Error && error.message ? error.message : "Invalid JSON." };
  }
}

const writable = (value: unknown) => value !== undefined && typeof value !== "function" && typeof value !== "symbol";

function scalarText(value: unknown): string {
  if (typeof value === "number") return Number.isFinite(value) ? String(value) : "null";
  return JSON.stringify(value) ?? "null";
}

function keysInOrder(value: object, record: JsonSource | undefined): string[] {
  const own = Object.keys(value);
  if (!record?.order) return own;
  const first = record.order.filter((key) => Object.prototype.hasOwnProperty.call(value, key));
  const known = new Set(first);
  return [...first, ...own.filter((key) => !known.has(key))];
}

function rawFor(record: JsonSource | undefined, key: string, value: unknown): string | null {
  const raw = record?.raw?.get(key);
  return raw && Object.is(raw.value, value) ? raw.text : null;
}

/**
 * Written text of objects by identity, for writing a large value again after a small change: an
 * object inside a list whose text is known at the same indentation is not walked again. Only for
 * values that are never changed once written (every edit makes a new object).
 */
export type JsonWriteMemo = WeakMap<object, { indent: string; unit: string; text: string }>;

function writeListItem(item: object, indent: string, unit: string, parts: string[], memo: JsonWriteMemo): void {
  const known = memo.get(item);
  if (known && known.indent === indent && known.unit === unit) {
    parts.push(known.text);
    return;
  }
  const own: string[] = [];
  write(item, indent, unit, own, memo);
  const text = own.join("");
  memo.set(item, { indent, unit, text });
  parts.push(text);
}

function write(value: unknown, indent: string, unit: string, parts: string[], memo?: JsonWriteMemo): void {
  if (value === null || typeof value !== "object") {
    parts.push(scalarText(value));
    return;
  }
  const record = sourceOf(value);
  const inner = indent + unit;
  if (Array.isArray(value)) {
    if (value.length === 0) {
      parts.push("[]");
      return;
    }
    parts.push("[");
    value.forEach((item, index) => {
      parts.push(index === 0 ? "\n" : ",\n", inner);
      const raw = rawFor(record, String(index), item);
      if (raw !== null) parts.push(raw);
      else if (memo && typeof item === "object" && item !== null && !Array.isArray(item)) writeListItem(item, inner, unit, parts, memo);
      else if (writable(item)) write(item, inner, unit, parts, memo);
      else parts.push("null");
    });
    parts.push("\n", indent, "]");
    return;
  }
  const entries = keysInOrder(value, record).filter((key) => writable((value as Record<string, unknown>)[key]));
  if (entries.length === 0) {
    parts.push("{}");
    return;
  }
  parts.push("{");
  entries.forEach((key, index) => {
    const item = (value as Record<string, unknown>)[key];
    parts.push(index === 0 ? "\n" : ",\n", inner, JSON.stringify(key), ": ");
    const raw = rawFor(record, key, item);
    if (raw !== null) parts.push(raw);
    else write(item, inner, unit, parts, memo);
  });
  parts.push("\n", indent, "}");
}

/** Writes like JSON.stringify(value, null, indent), keeping the key order and value text that was read. */
export function stringifySourceJson(value: unknown, indent = "  ", memo?: JsonWriteMemo): string {
  const parts: string[] = [];
  write(value, "", indent, parts, memo);
  return parts.join("");
}
