// A short notice in the status bar that goes away by itself.

import { useCallback, useEffect, useRef, useState } from "react";

export const NOTICE_DURATION_MS = 6000;

export function useNotice(): [string | null, (text: string) => void] {
  const [notice, setNotice] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => void (timer.current && clearTimeout(timer.current)), []);
  const show = useCallback((text: string) => {
    if (timer.current) clearTimeout(timer.current);
    setNotice(text);
    timer.current = setTimeout(() => setNotice(null), NOTICE_DURATION_MS);
  }, []);
  return [notice, show];
}
