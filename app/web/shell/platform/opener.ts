// Opening URLs in the user's default application, and the home folder lookup.

import { invoke } from "./ipc";

/**
 * Opens a URL with the default application. The shell allows only mailto:, tel:, http:// and
 * https:// URLs; anything else rejects with the shell's message.
 */
export async function openUrl(url: string): Promise<void> {
  await invoke("plugin:opener|open_url", { url });
}

/** The user's home folder as an absolute path. */
export async function homeDir(): Promise<string> {
  const home = await invoke<unknown>("plugin:path|resolve_directory", { directory: "home" });
  if (typeof home !== "string") throw "the host gave no home folder";
  return home;
}
