// The window's queue of settings writes: changes show at once, pending changes are merged, at
// most one "settings_set" is in flight, and every caller waiting when the queue drains shares
// its outcome (the last error, if any write failed).

import type { AppSettings } from "../lib/appSettings";

export interface SettingsWriteQueueDeps {
  send(partial: Partial<AppSettings>): Promise<AppSettings>;
  applyOptimistic(partial: Partial<AppSettings>): void;
  applyAck(batch: Partial<AppSettings>, answer: AppSettings): void;
}

export interface UpdateSettingsOptions {
  /** Wait this long after the last change before writing (sliders, text fields). */
  debounceMs?: number;
}

export interface SettingsWriteQueue {
  enqueue(partial: Partial<AppSettings>, options?: UpdateSettingsOptions): Promise<void>;
  flush(): Promise<void>;
}

const isEmpty = (partial: object) => Object.keys(partial).length === 0;

export function createSettingsWriteQueue({ send, applyOptimistic, applyAck }: SettingsWriteQueueDeps): SettingsWriteQueue {
  let pending: Partial<AppSettings> = {};
  let inFlight = false;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let failed = false;
  let lastError: unknown;
  const waiters: Array<{ resolve: () => void; reject: (error: unknown) => void }> = [];

  function settle(): void {
    if (inFlight || timer !== null || !isEmpty(pending)) return;
    const hadError = failed;
    const error = lastError;
    failed = false;
    lastError = undefined;
    for (const waiter of waiters.splice(0)) {
      if (hadError) waiter.reject(error);
      else waiter.resolve();
    }
  }

  function waiter(): Promise<void> {
    const promise = new Promise<void>((resolve, reject) => waiters.push({ resolve, reject }));
    settle();
    return promise;
  }

  function drain(): void {
    if (timer !== null) {
      clearTimeout(timer);
      timer = null;
    }
    if (inFlight || isEmpty(pending)) {
      settle();
      return;
    }
    const batch = pending;
    pending = {};
    inFlight = true;
    send(batch)
      .then(
        (answer) => applyAck(batch, answer),
        (error: unknown) => {
          failed = true;
          lastError = error;
        },
      )
      .finally(() => {
        inFlight = false;
        if (!isEmpty(pending)) drain();
        else settle();
      });
  }

  function flush(): Promise<void> {
    drain();
    return waiter();
  }

  function enqueue(partial: Partial<AppSettings>, { debounceMs = 0 }: UpdateSettingsOptions = {}): Promise<void> {
    if (isEmpty(partial)) return Promise.resolve();
    applyOptimistic(partial);
    pending = { ...pending, ...partial };
    if (debounceMs > 0) {
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = null;
        drain();
      }, debounceMs);
      return waiter();
    }
    return flush();
  }

  return { enqueue, flush };
}
