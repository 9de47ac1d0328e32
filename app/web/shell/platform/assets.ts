// URLs under which the shell serves local files (inside its asset scope, with byte ranges).

export const ASSET_URL_PREFIX = "asset://localhost/";

export function convertFileSrc(path: string): string {
  return ASSET_URL_PREFIX + encodeURIComponent(path);
}
