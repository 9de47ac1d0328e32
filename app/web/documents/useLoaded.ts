// Rendering lazily loaded code without React's lazy loading once the code is in.

import { useEffect, useState, type ComponentType } from "react";
import type { TrackedLoad } from "./lazyLoads";

/**
 * The default export of a module `load` brings, null until it is in; `failed` (a lazy component
 * of the same load, which throws its failure to the nearest error boundary) if it cannot load.
 */
export function useLoaded<P extends object>(
  load: TrackedLoad<{ default: ComponentType<P> }>,
  failed: ComponentType<P>,
): ComponentType<P> | null {
  const [component, setComponent] = useState<{ view: ComponentType<P> } | null>(() => {
    const loaded = load.current();
    return loaded ? { view: loaded.default } : null;
  });
  useEffect(() => {
    if (component) return undefined;
    let live = true;
    load().then(
      (loaded) => live && setComponent({ view: loaded.default }),
      () => live && setComponent({ view: failed }),
    );
    return () => {
      live = false;
    };
  }, [component, load, failed]);
  return component?.view ?? null;
}
