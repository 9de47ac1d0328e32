// The active theme profile's background image or looping video, fixed behind the main window.
//
// WebKitGTK's media player does not always play a video served by a custom URI scheme; when the
// video element reports an error for the scheme URL, the file is fetched once and played from a
// blob: URL instead (revoked when the source changes or the backdrop goes away).

import { useEffect, useRef, useState } from "react";
import { onThemeStylesheetsChanged } from "../shell/commands";
import { hostApi } from "../shell/hostApi";

export type BackdropKind = "video" | "image";

const BACKDROP_CLASSES = "pointer-events-none fixed inset-0 z-0 h-full w-full object-cover select-none";

/** Video or image: the host's kind when it gives one, else the URL path's extension. */
export function backdropIsVideo(source: string, kind: BackdropKind | null): boolean {
  if (kind === "video") return true;
  if (kind === "image") return false;
  let path: string;
  try {
    path = decodeURIComponent(new URL(source).pathname).toLowerCase();
  } catch {
    path = source.toLowerCase();
  }
  return path.endsWith(".mp4") || path.endsWith(".webm");
}

function BackdropVideo({ source }: { source: string }) {
  const [playable, setPlayable] = useState(source);
  const fallbackTried = useRef(false);
  useEffect(() => {
    if (!playable.startsWith("blob:")) return;
    return () => URL.revokeObjectURL(playable);
  }, [playable]);
  const onError = () => {
    if (fallbackTried.current) return;
    fallbackTried.current = true;
    fetch(source)
      .then((response) => (response.ok ? response.blob() : Promise.reject(new Error(`status ${response.status}`))))
      .then((blob) => setPlayable(URL.createObjectURL(blob)))
      .catch((error: unknown) => console.warn("orvex: the backdrop video could not be loaded", error));
  };
  return (
    <video
      className={BACKDROP_CLASSES}
      src={playable}
      autoPlay
      muted
      loop
      playsInline
      preload="auto"
      aria-hidden="true"
      data-backdrop-source={source}
      onError={onError}
    />
  );
}

export function ThemeBackdrop({ onPresenceChange }: { onPresenceChange?: (present: boolean) => void }) {
  const [backdrop, setBackdrop] = useState<{ source: string | null; kind: BackdropKind | null }>({ source: null, kind: null });

  useEffect(() => {
    let alive = true;
    const refresh = () => {
      hostApi.theme
        .readBackgroundVideo()
        .then((answer) => {
          if (!alive) return;
          const source = typeof answer?.videoSrc === "string" && answer.videoSrc.trim() !== "" ? answer.videoSrc.trim() : null;
          const kind = answer?.backdropKind === "video" || answer?.backdropKind === "image" ? answer.backdropKind : null;
          setBackdrop({ source, kind });
        })
        .catch(() => {
          if (alive) setBackdrop({ source: null, kind: null });
        });
    };
    refresh();
    const unsubscribe = onThemeStylesheetsChanged(refresh);
    return () => {
      alive = false;
      unsubscribe();
    };
  }, []);

  const present = backdrop.source !== null;
  useEffect(() => {
    onPresenceChange?.(present);
  }, [present, onPresenceChange]);

  if (backdrop.source === null) return null;
  if (backdropIsVideo(backdrop.source, backdrop.kind)) return <BackdropVideo key={backdrop.source} source={backdrop.source} />;
  return <img className={BACKDROP_CLASSES} src={backdrop.source} alt="" draggable={false} aria-hidden="true" />;
}
