// A stand-in for the bridge object the host injects (window.__ORVEX_IPC__), for tests.
// It answers with the same JSON text envelopes as the host and delivers events only for names the
// page listens to, as the host does.

import type { OrvexIpc } from "../shell/platform/ipc";

export type CommandHandler = (args: Record<string, unknown>) => unknown;

export interface FakeIpc extends OrvexIpc {
  /** Every call, in order. */
  readonly calls: Array<{ cmd: string; args: Record<string, unknown> }>;
  /** Answers `cmd` with the handler's value; a thrown string becomes the host's error. */
  handle(cmd: string, handler: CommandHandler): void;
  /** Sends a host event, if the page listens for it. Returns whether it was delivered. */
  emit(event: string, payload: unknown): boolean;
  /** How many host registrations are active for `event`. */
  listenerCount(event: string): number;
  /** Arguments of every call of `cmd`. */
  argsOf(cmd: string): Array<Record<string, unknown>>;
}

export function createFakeIpc(label = "main"): FakeIpc {
  const handlers = new Map<string, CommandHandler>();
  const registrations = new Map<number, string>();
  const calls: FakeIpc["calls"] = [];
  let sink: ((event: string, payloadJson: string) => void) | null = null;
  let nextEventId = 1;

  // Registrations follow the answers, whoever answers: a listen that resolves with an id
  // registers it, an unlisten that resolves drops it.
  handlers.set("plugin:event|listen", () => nextEventId++);
  handlers.set("plugin:event|unlisten", () => null);

  const listenerCount = (event: string) => [...registrations.values()].filter((name) => name === event).length;

  return {
    label,
    calls,
    async invoke(cmd: string, args: unknown) {
      const record = (args ?? {}) as Record<string, unknown>;
      calls.push({ cmd, args: record });
      const handler = handlers.get(cmd);
      if (!handler) return JSON.stringify({ ok: false, error: `command ${cmd} not found` });
      try {
        const value = await handler(record);
        if (cmd === "plugin:event|listen" && typeof value === "number") registrations.set(value, String(record.event));
        if (cmd === "plugin:event|unlisten") registrations.delete(Number(record.eventId));
        return JSON.stringify({ ok: true, value: value === undefined ? null : value });
      } catch (error) {
        return JSON.stringify({ ok: false, error: typeof error === "string" ? error : String(error) });
      }
    },
    setEventSink(next) {
      sink = next;
    },
    handle(cmd, handler) {
      handlers.set(cmd, handler);
    },
    emit(event, payload) {
      if (!sink || listenerCount(event) === 0) return false;
      sink(event, JSON.stringify(payload));
      return true;
    },
    listenerCount,
    argsOf(cmd) {
      return calls.filter((call) => call.cmd === cmd).map((call) => call.args);
    },
  };
}

/** Installs a fresh fake bridge on window; call the returned function to remove it. */
export function installFakeIpc(label = "main"): FakeIpc {
  const fake = createFakeIpc(label);
  window.__ORVEX_IPC__ = fake;
  return fake;
}

export function removeFakeIpc(): void {
  delete window.__ORVEX_IPC__;
}

/** Lets pending promise callbacks run. */
export async function flushPromises(rounds = 5): Promise<void> {
  for (let i = 0; i < rounds; i += 1) await Promise.resolve();
}
