// Where the page loads a note's images from. The page may read nothing from the disk itself: every
// local image goes through the host's "orvex-note-image" scheme, which serves image files only.
// Images on other machines are never fetched (nothing leaves the machine).

import { normalizeRelativePath } from "../../../app/web/shell/pathHelpers";

export const NOTE_IMAGE_PREFIX = "orvex-note-image://localhost/";

const SCHEME = /^[a-z][a-z0-9+.-]*:/i;
const INLINE_IMAGE = /^data:image\//i;

function decodeOnce(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text; // a literal "%" in a file name
  }
}

// The local path a "file:" URL names; null for a file on another machine.
function filePath(src: string): string | null {
  let url: URL;
  try {
    url = new URL(src);
  } catch {
    return null;
  }
  if (url.hostname !== "" && url.hostname !== "localhost") return null;
  return decodeOnce(url.pathname);
}

// The absolute path of `path` ("." and ".." resolved); null when ".." climbs above the root.
function absolutePath(path: string, documentFolder: string): string | null {
  const joined = path.startsWith("/") ? path : documentFolder ? `${documentFolder}/${path}` : null;
  if (joined === null) return null;
  const normalized = normalizeRelativePath(joined);
  return normalized === null ? null : `/${normalized}`;
}

/**
 * The source the page gives an image of the note: inline images as written, local files (a path
 * relative to the note's folder, an absolute path or a "file:" URL) as a URL of the host's image
 * scheme, and "" (nothing to load) for everything else.
 */
export function noteImageSource(src: string, documentFolder: string): string {
  const value = src.trim();
  if (!value) return "";
  if (INLINE_IMAGE.test(value)) return value;
  let path: string | null;
  if (/^file:/i.test(value)) path = filePath(value);
  else if (SCHEME.test(value) || value.startsWith("//")) path = null;
  else path = decodeOnce(value.split(/[?#]/, 1)[0]);
  if (!path) return "";
  const absolute = absolutePath(path, documentFolder);
  return absolute === null ? "" : NOTE_IMAGE_PREFIX + encodeURIComponent(absolute);
}
