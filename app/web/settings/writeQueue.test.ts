import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DEFAULT_APP_SETTINGS, type AppSettings } from "../lib/appSettings";
import { createSettingsWriteQueue } from "./writeQueue";

interface Sent {
  partial: Partial<AppSettings>;
  resolve(settings: AppSettings): void;
  reject(error: unknown): void;
}

function setUp() {
  const sent: Sent[] = [];
  const shown: Array<Partial<AppSettings>> = [];
  const acks: Array<Partial<AppSettings>> = [];
  const queue = createSettingsWriteQueue({
    send: (partial) =>
      new Promise<AppSettings>((resolve, reject) => {
        sent.push({ partial, resolve, reject });
      }),
    applyOptimistic: (partial) => shown.push(partial),
    applyAck: (batch) => acks.push(batch),
  });
  return { queue, sent, shown, acks };
}

const host = (partial: Partial<AppSettings>) => ({ ...DEFAULT_APP_SETTINGS, ...partial });

async function settled(promise: Promise<unknown>): Promise<string> {
  let state = "pending";
  promise.then(
    () => (state = "resolved"),
    (error: unknown) => (state = `rejected: ${String(error)}`),
  );
  for (let i = 0; i < 10; i += 1) await Promise.resolve();
  return state;
}

describe("settings write queue", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("sends nothing for an empty change", async () => {
    const { queue, sent, shown } = setUp();
    await expect(queue.enqueue({})).resolves.toBeUndefined();
    expect(sent).toHaveLength(0);
    expect(shown).toHaveLength(0);
  });

  it("keeps one write in flight and merges the changes made meanwhile into one following write", async () => {
    const { queue, sent, shown, acks } = setUp();
    const first = queue.enqueue({ fontSize: 16 });
    const second = queue.enqueue({ fontSize: 17, fullWidth: false });
    const third = queue.enqueue({ gutter: true });
    expect(shown).toEqual([{ fontSize: 16 }, { fontSize: 17, fullWidth: false }, { gutter: true }]);
    expect(sent.map((s) => s.partial)).toEqual([{ fontSize: 16 }]);

    sent[0].resolve(host({ fontSize: 16 }));
    await Promise.resolve();
    await Promise.resolve();
    expect(sent.map((s) => s.partial)).toEqual([{ fontSize: 16 }, { fontSize: 17, fullWidth: false, gutter: true }]);
    expect(await settled(first)).toBe("pending");

    sent[1].resolve(host({ fontSize: 17 }));
    expect(await settled(first)).toBe("resolved");
    expect(await settled(second)).toBe("resolved");
    expect(await settled(third)).toBe("resolved");
    expect(acks).toEqual([{ fontSize: 16 }, { fontSize: 17, fullWidth: false, gutter: true }]);
  });

  it("waits debounceMs after the last change and sends the merged change once", async () => {
    const { queue, sent, shown } = setUp();
    const calls = [
      queue.enqueue({ fontSize: 13 }, { debounceMs: 300 }),
      queue.enqueue({ fontSize: 14 }, { debounceMs: 300 }),
    ];
    vi.advanceTimersByTime(200);
    calls.push(queue.enqueue({ fontSize: 15, gutter: true }, { debounceMs: 300 }));
    vi.advanceTimersByTime(299);
    expect(sent).toHaveLength(0);
    expect(shown).toHaveLength(3);
    vi.advanceTimersByTime(1);
    expect(sent.map((s) => s.partial)).toEqual([{ fontSize: 15, gutter: true }]);
    sent[0].resolve(host({ fontSize: 15 }));
    for (const call of calls) expect(await settled(call)).toBe("resolved");
  });

  it("an immediate change cuts a running delay short", async () => {
    const { queue, sent } = setUp();
    const slow = queue.enqueue({ fontSize: 20 }, { debounceMs: 500 });
    const now = queue.enqueue({ gutter: true });
    expect(sent.map((s) => s.partial)).toEqual([{ fontSize: 20, gutter: true }]);
    sent[0].resolve(host({}));
    expect(await settled(slow)).toBe("resolved");
    expect(await settled(now)).toBe("resolved");
  });

  it("rejects every waiting caller with the last error and starts clean afterwards", async () => {
    const { queue, sent } = setUp();
    const first = queue.enqueue({ fontSize: 16 });
    const second = queue.enqueue({ fontSize: 17 });
    sent[0].reject("failed to write a");
    await Promise.resolve();
    await Promise.resolve();
    sent[1].reject("failed to write b");
    expect(await settled(first)).toBe("rejected: failed to write b");
    expect(await settled(second)).toBe("rejected: failed to write b");

    const later = queue.enqueue({ gutter: true });
    sent[2].resolve(host({}));
    expect(await settled(later)).toBe("resolved");
  });

  it("flush with nothing pending resolves once the write in flight has settled", async () => {
    const { queue, sent } = setUp();
    expect(await settled(queue.flush())).toBe("resolved");
    void queue.enqueue({ gutter: true });
    const flushed = queue.flush();
    expect(await settled(flushed)).toBe("pending");
    sent[0].resolve(host({}));
    expect(await settled(flushed)).toBe("resolved");
  });
});
