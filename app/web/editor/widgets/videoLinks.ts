// Links to videos of the YouTube service: which URLs name a video, where it starts, and the
// addresses of its privacy-enhanced embed and its thumbnail.

export interface VideoReference {
  videoId: string;
  /** Whole seconds, only when above 0. */
  startSeconds?: number;
}

const MAIN_HOSTS = new Set(["youtube.com", "www.youtube.com", "m.youtube.com", "music.youtube.com", "www.music.youtube.com"]);
const SHORT_HOSTS = new Set(["youtu.be", "www.youtu.be"]);
const EMBED_HOSTS = new Set(["youtube-nocookie.com", "www.youtube-nocookie.com"]);
const FRAME_HOSTS = new Set([...EMBED_HOSTS, "youtube.com", "www.youtube.com", "m.youtube.com"]);
const EMBED_ORIGIN = "https://www.youtube-nocookie.com";
const THUMBNAIL_ORIGIN = "https://i.ytimg.com";
const VIDEO_ID = /^[A-Za-z0-9_-]{11}$/;

/** A time value: plain seconds, or hours, minutes and seconds written as "1h2m3s" in any order or part. */
export function parseTimeValue(value: string | null): number | null {
  const text = (value ?? "").trim();
  if (!text) return null;
  if (/^\d+$/.test(text)) return Number(text);
  // The first run of digits followed by the unit. Read run by run, once: a pattern such as
  // /(\d+)h/ tries every digit of a run as its start, and a link whose time held 30,000 digits
  // cost seconds each time the editor looked at its line (every key and cursor move).
  const part = (unit: string) => {
    for (const run of text.matchAll(/\d+/g)) {
      if (text[run.index + run[0].length]?.toLowerCase() === unit) return Number(run[0]);
    }
    return null;
  };
  const [h, m, s] = [part("h"), part("m"), part("s")];
  if (h === null && m === null && s === null) return null;
  return (h ?? 0) * 3600 + (m ?? 0) * 60 + (s ?? 0);
}

function parseUrl(text: string): URL | null {
  try {
    return new URL(text.includes("://") ? text : `https://${text}`);
  } catch {
    return null;
  }
}

export function parseVideoLink(url: string): VideoReference | null {
  const text = typeof url === "string" ? url.trim() : "";
  if (!text) return null;
  const parsed = parseUrl(text);
  if (!parsed) return null;
  const host = parsed.hostname.toLowerCase();
  const segments = parsed.pathname.split("/").filter((segment) => segment !== "");
  const query = parsed.searchParams;
  let id: string | undefined;
  let start: number | null = null;
  if (SHORT_HOSTS.has(host)) {
    id = segments[0];
    start = parseTimeValue(query.get("t")) ?? parseTimeValue(query.get("start"));
  } else if (MAIN_HOSTS.has(host) || EMBED_HOSTS.has(host)) {
    const path = parsed.pathname;
    if (path.startsWith("/embed/")) {
      id = segments[1];
      const value = query.get("start");
      start = value !== null && /^\d+$/.test(value) ? Number(value) : null;
    } else if (path.startsWith("/shorts/")) {
      id = segments[1];
    } else if (path === "/watch" || path === "/watch/") {
      id = query.get("v") ?? undefined;
      start = query.has("t") ? parseTimeValue(query.get("t")) : parseTimeValue(query.get("start"));
    }
  } else {
    return null;
  }
  if (!id || !VIDEO_ID.test(id)) return null;
  // A start past any video's length that no longer reads as a whole number ("3.6e+25") is no start.
  const seconds = start !== null ? Math.floor(start) : 0;
  return seconds > 0 && Number.isSafeInteger(seconds) ? { videoId: id, startSeconds: seconds } : { videoId: id };
}

export function videoEmbedUrl(video: VideoReference): string {
  const start = video.startSeconds ? `?start=${video.startSeconds}` : "";
  return `${EMBED_ORIGIN}/embed/${encodeURIComponent(video.videoId)}${start}`;
}

export function videoThumbnailUrl(video: VideoReference): string {
  return `${THUMBNAIL_ORIGIN}/vi/${video.videoId}/hqdefault.jpg`;
}

/** The iframe's address: embed URLs of the service get the player parameters and the page's origin. */
export function videoFrameUrl(embedUrl: string, origin: string | null): string {
  const parsed = parseUrl(embedUrl);
  if (!parsed || !FRAME_HOSTS.has(parsed.hostname.toLowerCase()) || !parsed.pathname.startsWith("/embed/")) return embedUrl;
  parsed.searchParams.set("enablejsapi", "1");
  parsed.searchParams.set("playsinline", "1");
  if (origin && origin !== "null") parsed.searchParams.set("origin", origin);
  return parsed.toString();
}
