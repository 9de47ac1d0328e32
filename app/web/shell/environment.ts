// Facts about the environment the page runs in.

/** True on Apple platforms (by the user agent). WebKitGTK on Linux reports X11; Linux takes the other branches. */
export function isMacOS(): boolean {
  if (typeof navigator === "undefined") return false;
  return /Mac|iPhone|iPad|iPod/.test(navigator.userAgent ?? "");
}
