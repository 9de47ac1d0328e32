// The page's one connection to the host: commands out, events in.
//
// The host injects `window.__ORVEX_IPC__` into the top frame before any page script runs
// (docs/bridge-protocol.md). This module is the only code that reads it; everything else in the
// front end goes through the functions exported from `shell/platform`.
//
// Rejections are always plain strings: the host's own error text when it answered with
// `{ok:false,error}`, otherwise a string saying why no answer could be had.

import { reportError, reportTo } from "../errorSink";

export interface OrvexIpc {
  readonly label: string;
  invoke(cmd: string, args: unknown): Promise<unknown>;
  setEventSink(sink: (event: string, payloadJson: string) => void): void;
}

declare global {
  interface Window {
    __ORVEX_IPC__?: OrvexIpc;
  }
}

/** Message prefix of every call made while the page runs outside the desktop shell. */
export const NO_SHELL_ERROR = "not running inside the Orvex shell";

export function getIpc(): OrvexIpc | null {
  if (typeof window === "undefined") return null;
  const ipc = window.__ORVEX_IPC__;
  if (!ipc || typeof ipc !== "object" || typeof ipc.invoke !== "function") return null;
  return ipc;
}

/** True when the page runs in a window of the desktop shell (the bridge object is present). */
export function isInsideShell(): boolean {
  return getIpc() !== null;
}

/** The calling window's label ("main", "editor-3", "settings", "about"), or null outside the shell. */
export function windowLabel(): string | null {
  const label = getIpc()?.label;
  return typeof label === "string" && label.length > 0 ? label : null;
}

function describe(value: unknown): string {
  if (value instanceof Error) return value.message || value.name;
  if (typeof value === "string") return value;
  try {
    return JSON.stringify(value) ?? String(value);
  } catch {
    return String(value);
  }
}

function noAnswer(cmd: string, detail: string): string {
  return `the host gave no answer to ${cmd}: ${detail}`;
}

type Envelope = { ok: true; value: unknown } | { ok: false; error: string };

/** Reads a reply envelope (JSON text, or an already parsed object); null when it is not one. */
export function parseEnvelope(reply: unknown): Envelope | null {
  let data: unknown = reply;
  if (typeof reply === "string") {
    try {
      data = JSON.parse(reply);
    } catch {
      return null;
    }
  }
  if (typeof data !== "object" || data === null || Array.isArray(data)) return null;
  const record = data as Record<string, unknown>;
  if (record.ok === true) return { ok: true, value: record.value === undefined ? null : record.value };
  if (record.ok === false && typeof record.error === "string") return { ok: false, error: record.error };
  return null;
}

async function invokeOn(ipc: OrvexIpc, cmd: string, args: unknown): Promise<unknown> {
  let reply: unknown;
  try {
    reply = await ipc.invoke(cmd, args);
  } catch (error) {
    // WebKit rejects with an Error object when the handler fails; the host itself never rejects.
    throw noAnswer(cmd, describe(error));
  }
  const envelope = parseEnvelope(reply);
  if (envelope === null) throw noAnswer(cmd, reply === undefined ? "empty reply" : "malformed reply");
  if (!envelope.ok) throw envelope.error;
  return envelope.value;
}

/**
 * Sends a host command (or a "plugin:<facility>|<operation>" shell call) with its argument object.
 * Resolves with the answer's value; rejects with a plain string.
 */
export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const ipc = getIpc();
  if (!ipc) return Promise.reject(`${cmd}: ${NO_SHELL_ERROR}`);
  return invokeOn(ipc, cmd, args) as Promise<T>;
}

// ---------------------------------------------------------------------------------------------
// Events

export type EventHandler<T = unknown> = (payload: T) => void;

interface Entry {
  handler: EventHandler;
  active: boolean;
}

/**
 * Per-bridge event state. The page holds at most one host registration per event name, however
 * many handlers listen, so every event is delivered to each handler exactly once; the host
 * registration goes away when the last handler does.
 */
class EventHub {
  private readonly handlers = new Map<string, Set<Entry>>();
  private readonly registrations = new Map<string, Promise<number>>();

  constructor(private readonly ipc: OrvexIpc) {
    ipc.setEventSink((event, payloadJson) => this.dispatch(event, payloadJson));
  }

  add(event: string, handler: EventHandler): { ready: Promise<void>; remove: () => void } {
    const entry: Entry = { handler, active: true };
    let set = this.handlers.get(event);
    if (!set) {
      set = new Set();
      this.handlers.set(event, set);
    }
    set.add(entry);

    let registration = this.registrations.get(event);
    if (!registration) {
      const pending = invokeOn(this.ipc, "plugin:event|listen", { event }).then((id) => {
        if (typeof id !== "number") throw noAnswer("plugin:event|listen", "no event id");
        return id;
      });
      registration = pending;
      this.registrations.set(event, pending);
      pending.catch(() => {
        // A failed registration is forgotten so that a later listener tries again.
        if (this.registrations.get(event) === pending) this.registrations.delete(event);
      });
    }

    const remove = () => this.remove(event, entry);
    const ready = registration.then(
      () => undefined,
      (error: unknown) => {
        remove();
        throw typeof error === "string" ? error : describe(error);
      },
    );
    return { ready, remove };
  }

  private remove(event: string, entry: Entry): void {
    if (!entry.active) return;
    entry.active = false;
    const set = this.handlers.get(event);
    if (!set) return;
    set.delete(entry);
    if (set.size > 0) return;
    this.handlers.delete(event);
    const registration = this.registrations.get(event);
    this.registrations.delete(event);
    registration
      ?.then((eventId) => invokeOn(this.ipc, "plugin:event|unlisten", { event, eventId }))
      .catch(() => {
        // Nothing listens any more; a host that failed to drop the registration only sends
        // events that find no handler.
      });
  }

  private dispatch(event: string, payloadJson: unknown): void {
    const set = this.handlers.get(event);
    if (!set || set.size === 0) return;
    let payload: unknown = payloadJson;
    if (typeof payloadJson === "string") {
      try {
        payload = JSON.parse(payloadJson);
      } catch {
        console.error(`orvex: dropped event ${event} with a payload that is not JSON`);
        return;
      }
    }
    for (const entry of [...set]) {
      if (!entry.active) continue;
      try {
        entry.handler(payload);
      } catch (error) {
        reportError(`handle ${event}`, error);
      }
    }
  }
}

const hubs = new WeakMap<OrvexIpc, EventHub>();

function hubOf(ipc: OrvexIpc): EventHub {
  let hub = hubs.get(ipc);
  if (!hub) {
    hub = new EventHub(ipc);
    hubs.set(ipc, hub);
  }
  return hub;
}

/**
 * Subscribes at once and returns the unsubscribe function synchronously. Unsubscribing before
 * the host confirmed the registration still keeps every later event from the handler. Outside the
 * shell, or when the registration fails, the subscription stays silent.
 */
export function subscribe<T = unknown>(event: string, handler: EventHandler<T>): () => void {
  const ipc = getIpc();
  if (!ipc) return () => {};
  const { ready, remove } = hubOf(ipc).add(event, handler as EventHandler);
  ready.catch(reportTo(`listen for ${event}`));
  return remove;
}

/**
 * Listens for a host or shell event. Resolves with the unlisten function once the host has
 * confirmed the registration; rejects with a plain string when it cannot be registered.
 */
export function listen<T = unknown>(event: string, handler: EventHandler<T>): Promise<() => void> {
  const ipc = getIpc();
  if (!ipc) return Promise.reject(`listen ${event}: ${NO_SHELL_ERROR}`);
  const { ready, remove } = hubOf(ipc).add(event, handler as EventHandler);
  return ready.then(() => remove);
}
