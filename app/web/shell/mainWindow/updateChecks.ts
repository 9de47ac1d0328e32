// Update checks of a main or editor window: automatic ones once a day over a time shared by all
// windows in browser storage, and the manual one from the menu, which reports its progress.

import { useEffect, useRef } from "react";
import { runWhenIdle } from "../../settings/runWhenIdle";
import { updatesCheck, updatesDownloadAndInstall } from "../commands";

export const LAST_UPDATE_CHECK_KEY = "orvex:last-update-check-at";
export const UPDATE_CHECK_INTERVAL_MS = 86_400_000;

export type UpdateStatusKind = "idle" | "checking" | "ready" | "error";

export interface UpdateStatus {
  kind: UpdateStatusKind;
  message: string | null;
}

export const IDLE_UPDATE_STATUS: UpdateStatus = { kind: "idle", message: null };

/** The stored time of the last automatic check, or null when none counts. */
export function readLastUpdateCheckAt(): number | null {
  try {
    const text = window.localStorage.getItem(LAST_UPDATE_CHECK_KEY);
    if (text === null || text.trim() === "") return null;
    const value = Number(text);
    return Number.isFinite(value) && value > 0 ? value : null;
  } catch {
    return null;
  }
}

function writeLastUpdateCheckAt(time: number): void {
  try {
    window.localStorage.setItem(LAST_UPDATE_CHECK_KEY, String(time));
  } catch {
    // Without storage every start checks again.
  }
}

/** Milliseconds until the next automatic check. */
export function nextUpdateCheckDelay(now: number, lastCheckAt: number | null): number {
  if (lastCheckAt === null) return 0;
  return Math.max(0, UPDATE_CHECK_INTERVAL_MS - (now - lastCheckAt));
}

const failureText = (failure: unknown) =>
  failure instanceof Error && failure.message ? failure.message : typeof failure === "string" && failure ? failure : "failed to check updates";

/** Checks, and installs an available update without asking; reports through `setStatus`. */
export async function checkForUpdates(manual: boolean, setStatus: (status: UpdateStatus) => void): Promise<void> {
  if (!manual) writeLastUpdateCheckAt(Date.now());
  if (manual) setStatus({ kind: "checking", message: "checking for updates" });
  try {
    const { update } = await updatesCheck();
    if (!update?.available) {
      if (manual) setStatus({ kind: "idle", message: "up to date" });
      return;
    }
    if (manual) setStatus({ kind: "checking", message: "installing update" });
    const installed = await updatesDownloadAndInstall();
    if (installed?.installed) {
      setStatus({ kind: "ready", message: installed.version ? `update ${installed.version} ready` : "update ready" });
    }
  } catch (failure) {
    if (manual) setStatus({ kind: "error", message: failureText(failure) });
  }
}

/** Runs the automatic checks from an idle moment after mount until the view goes. */
export function useUpdateSchedule(setStatus: (status: UpdateStatus) => void): void {
  const setStatusRef = useRef(setStatus);
  setStatusRef.current = setStatus;
  useEffect(() => {
    let disposed = false;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const schedule = () => {
      if (disposed) return;
      timer = setTimeout(async () => {
        timer = null;
        await checkForUpdates(false, (status) => {
          if (!disposed) setStatusRef.current(status);
        });
        schedule();
      }, nextUpdateCheckDelay(Date.now(), readLastUpdateCheckAt()));
    };
    const cancelIdle = runWhenIdle(schedule, 5000);
    return () => {
      disposed = true;
      cancelIdle();
      if (timer !== null) clearTimeout(timer);
    };
  }, []);
}
