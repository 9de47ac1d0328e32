// Pure helpers of the bridge settings page: walking the folder tree, carrying a selection over to
// a reloaded tree by folder name, and showing the last sync time.

import type { BridgeFolderNode } from "../shell/hostTypes";

/** Every node, parents before their children, siblings in their given order. */
export function flattenFolderTree(nodes: BridgeFolderNode[]): BridgeFolderNode[] {
  const out: BridgeFolderNode[] = [];
  const walk = (list: BridgeFolderNode[]) => {
    for (const node of list) {
      out.push(node);
      walk(node.children ?? []);
    }
  };
  walk(nodes);
  return out;
}

/**
 * The selection carried over to a reloaded tree by folder name: ids unknown to the old tree, or
 * whose name is gone, are dropped; of two folders sharing a name the later one (pre-order) wins.
 */
export function remapSelectionByFolderName(
  selectedIds: Iterable<string>,
  oldTree: BridgeFolderNode[],
  newTree: BridgeFolderNode[],
): Set<string> {
  const oldNames = new Map<string, string>();
  for (const node of flattenFolderTree(oldTree)) oldNames.set(node.id, node.name);
  const newIds = new Map<string, string>();
  for (const node of flattenFolderTree(newTree)) newIds.set(node.name, node.id);
  const result = new Set<string>();
  for (const id of selectedIds) {
    const name = oldNames.get(id);
    if (!name) continue;
    const found = newIds.get(name);
    if (found !== undefined) result.add(found);
  }
  return result;
}

/** The time in the user's locale (medium date, short time); the text itself when it cannot be shown. */
export function formatBridgeDate(text: string): string {
  try {
    return new Intl.DateTimeFormat(undefined, { dateStyle: "medium", timeStyle: "short" }).format(new Date(text));
  } catch {
    return text;
  }
}
