import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useSyncExternalStore, type ReactNode } from "react";
import { normalizeAppSettings } from "../lib/theme/themeModel";
import { onSettingsChanged, settingsSet } from "../shell/commands";
import { mergeAppSettings, type AppSettings } from "../lib/appSettings";
import { getAppSettingsSnapshot, setAppSettings, subscribeAppSettings } from "./store";
import { createSettingsWriteQueue, type SettingsWriteQueue, type UpdateSettingsOptions } from "./writeQueue";

export interface AppSettingsValue {
  settings: AppSettings;
  updateSettings(partial: Partial<AppSettings>, options?: UpdateSettingsOptions): Promise<void>;
}

const AppSettingsContext = createContext<AppSettingsValue | null>(null);

function createWindowWriteQueue(): SettingsWriteQueue {
  return createSettingsWriteQueue({
    send: async (partial) => (await settingsSet(partial)).settings,
    applyOptimistic: (partial) => setAppSettings((settings) => normalizeAppSettings(mergeAppSettings(settings, partial))),
    applyAck: (_batch, answer) => setAppSettings((settings) => normalizeAppSettings(mergeAppSettings(settings, answer))),
  });
}

/** Subscribes to the store, owns the window's write queue and follows other windows' writes. */
export function useAppSettingsStore(): AppSettingsValue {
  const settings = useSyncExternalStore(subscribeAppSettings, getAppSettingsSnapshot, getAppSettingsSnapshot);
  const queueRef = useRef<SettingsWriteQueue | null>(null);

  useEffect(
    () => onSettingsChanged((incoming) => setAppSettings((value) => normalizeAppSettings(mergeAppSettings(value, incoming)))),
    [],
  );

  const updateSettings = useCallback((partial: Partial<AppSettings>, options?: UpdateSettingsOptions) => {
    if (Object.keys(partial).length === 0) return Promise.resolve();
    queueRef.current ??= createWindowWriteQueue();
    return queueRef.current.enqueue(partial, options);
  }, []);

  return useMemo(() => ({ settings, updateSettings }), [settings, updateSettings]);
}

export function AppSettingsProvider({ children }: { children: ReactNode }) {
  const value = useAppSettingsStore();
  return <AppSettingsContext.Provider value={value}>{children}</AppSettingsContext.Provider>;
}

export function useAppSettings(): AppSettingsValue {
  const value = useContext(AppSettingsContext);
  if (!value) throw new Error("useAppSettings must be used within AppSettingsProvider");
  return value;
}
