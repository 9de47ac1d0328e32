// The saved tabs of each window, in browser storage under one key shared by every window
// (a map from window label to that window's session).

import type { TabsState } from "./tabsState";
import { getActiveDocument } from "./tabsState";

export interface WindowSession {
  version: 1;
  openPaths: string[];
  activePath: string | null;
  updatedAt: number;
}

export type WindowSessions = Record<string, WindowSession>;

export const WINDOW_SESSION_KEY = "orvex.window-session.v1";

function storage(): Storage | null {
  try {
    return typeof window !== "undefined" && window.localStorage ? window.localStorage : null;
  } catch {
    return null;
  }
}

/** A stored value as a session, or null when it is no object. */
export function parseWindowSession(value: unknown): WindowSession | null {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return null;
  const record = value as Record<string, unknown>;
  const openPaths = Array.isArray(record.openPaths)
    ? record.openPaths.filter((path): path is string => typeof path === "string" && path.length > 0)
    : [];
  const activePath =
    typeof record.activePath === "string" && record.activePath.length > 0 && openPaths.includes(record.activePath)
      ? record.activePath
      : (openPaths[0] ?? null);
  const updatedAt = typeof record.updatedAt === "number" && Number.isFinite(record.updatedAt) ? record.updatedAt : 0;
  return { version: 1, openPaths, activePath, updatedAt };
}

export function readWindowSessions(): WindowSessions {
  try {
    const text = storage()?.getItem(WINDOW_SESSION_KEY);
    if (!text) return {};
    const value: unknown = JSON.parse(text);
    if (typeof value !== "object" || value === null || Array.isArray(value)) return {};
    const sessions: WindowSessions = {};
    for (const [label, entry] of Object.entries(value)) {
      const session = parseWindowSession(entry);
      if (session) Object.defineProperty(sessions, label, { value: session, enumerable: true, writable: true, configurable: true });
    }
    return sessions;
  } catch {
    return {};
  }
}

export function writeWindowSessions(sessions: WindowSessions): void {
  try {
    const store = storage();
    if (!store) return;
    if (Object.keys(sessions).length === 0) store.removeItem(WINDOW_SESSION_KEY);
    else store.setItem(WINDOW_SESSION_KEY, JSON.stringify(sessions));
  } catch {
    // Storage failures lose the session, never the tabs.
  }
}

export function sessionFromTabs(state: TabsState): WindowSession {
  const openPaths = state.tabs.map((tab) => tab.document.path).filter((path): path is string => typeof path === "string" && path.length > 0);
  const active = getActiveDocument(state)?.path ?? null;
  return {
    version: 1,
    openPaths,
    activePath: active !== null && openPaths.includes(active) ? active : (openPaths[0] ?? null),
    updatedAt: Date.now(),
  };
}

export function readWindowSession(label: string): WindowSession | null {
  if (!label) return null;
  const sessions = readWindowSessions();
  return Object.prototype.hasOwnProperty.call(sessions, label) ? sessions[label]! : null;
}

/** Sets this window's entry, or removes it when no path is open. */
export function writeWindowSession(label: string, session: WindowSession): void {
  if (!label) return;
  const sessions = readWindowSessions();
  if (session.openPaths.length === 0) delete sessions[label];
  else Object.defineProperty(sessions, label, { value: session, enumerable: true, writable: true, configurable: true });
  writeWindowSessions(sessions);
}
