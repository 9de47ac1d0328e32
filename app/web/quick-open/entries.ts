// The quick-open palette's rows and sections: recent files, the daily-note date row, ranked
// commands, and the finder's folders and files.

import { dailyNoteRelPath, formatLongDate, isDailyNotePattern, parseDailyDateQuery } from "../daily-notes/dates";
import type { QuickOpenItem } from "../shell/hostTypes";
import { folderName, isInsideFolder, normalizeFolderKey } from "../lib/contextFolders";
import { noteTitleFromPath, type RecentFile } from "../lib/recentFiles";

export type QuickOpenEntryKind = "recent" | "file" | "folder" | "command" | "daily-date";

export interface QuickOpenEntry {
  id: string;
  kind: QuickOpenEntryKind;
  path?: string;
  title: string;
  subtitle: string;
  shortcut?: string;
  icon?: string;
  commandId?: string;
  localDate?: string;
  configured?: boolean;
  relPath?: string | null;
}

export interface QuickOpenCommand {
  id: string;
  title: string;
  subtitle: string;
  section: string;
  keywords: string[];
  shortcut?: string;
  icon: string;
  showByDefault?: boolean;
}

export interface QuickOpenSection {
  section: string;
  entries: QuickOpenEntry[];
}

export interface DailyNotesContext {
  folderPath: string | null;
  pattern: string;
  configured: boolean;
  referenceDate?: Date;
}

export function middleEllipsis(text: string, max = 52): string {
  const characters = Array.from(text);
  if (characters.length <= max) return text;
  const head = Math.ceil((max - 1) / 2);
  const tail = Math.floor((max - 1) / 2);
  return `${characters.slice(0, head).join("")}…${tail > 0 ? characters.slice(-tail).join("") : ""}`;
}

/** Recents as rows; under a folder filter only those inside the folder (by whole path components). */
export function recentEntries(recents: RecentFile[], folderFilter: string | null | undefined): QuickOpenEntry[] {
  const filtered = folderFilter ? recents.filter((recent) => isInsideFolder(recent.path, folderFilter)) : recents;
  return filtered.map((recent) => ({
    id: `recent:${recent.path}`,
    kind: "recent",
    path: recent.path,
    title: recent.title,
    subtitle: middleEllipsis(recent.path),
  }));
}

export function searchItemEntry(item: QuickOpenItem): QuickOpenEntry {
  return {
    id: `${item.kind}:${item.path}`,
    kind: item.kind === "folder" ? "folder" : "file",
    path: item.path,
    title: item.name || noteTitleFromPath(item.path),
    subtitle: middleEllipsis(item.parentDir || item.path),
  };
}

export function commandEntry(command: QuickOpenCommand): QuickOpenEntry {
  return {
    id: `command:${command.id}`,
    kind: "command",
    commandId: command.id,
    title: command.title,
    subtitle: command.subtitle,
    shortcut: command.shortcut,
    icon: command.icon,
  };
}

export function dailyDateEntry(query: string, dailyNotes: DailyNotesContext | null | undefined): QuickOpenEntry | null {
  if (!dailyNotes) return null;
  const parsed = parseDailyDateQuery(query, dailyNotes.referenceDate ?? new Date());
  if (!parsed) return null;
  const relPath = isDailyNotePattern(dailyNotes.pattern) ? dailyNoteRelPath(dailyNotes.pattern, parsed.localDate) : null;
  const hint = dailyNotes.configured ? "create if missing" : "choose a folder first";
  return {
    id: `daily-date:${parsed.localDate}`,
    kind: "daily-date",
    localDate: parsed.localDate,
    configured: dailyNotes.configured,
    title: `open daily note for ${formatLongDate(parsed.localDate)}`,
    subtitle: relPath ? `${relPath} · ${hint}` : hint,
    shortcut: "enter",
    relPath,
  };
}

export function commandSearchText(command: QuickOpenCommand): string {
  return [command.title, command.subtitle, command.section, ...(command.keywords ?? [])].join(" ").toLowerCase();
}

export function scoreQuickOpenCommand(command: QuickOpenCommand, query: string): number {
  const q = String(query ?? "")
    .trim()
    .toLowerCase();
  if (q.length === 0) return command.showByDefault === true ? 1 : 0;
  const title = command.title.toLowerCase();
  const keywords = (command.keywords ?? []).map((keyword) => keyword.toLowerCase());
  const text = commandSearchText(command);
  if (title === q) return 100;
  if (title.startsWith(q)) return 80;
  if (keywords.includes(q)) return 70;
  if (keywords.some((keyword) => keyword.startsWith(q))) return 60;
  if (title.includes(q)) return 50;
  if (text.includes(q)) return 30;
  const compactQuery = q.replace(/\s+/g, "");
  if (compactQuery.length < 2) return 0;
  const compactText = text.replace(/\s+/g, "");
  let position = 0;
  for (const character of compactQuery) {
    const found = compactText.indexOf(character, position);
    if (found < 0) return 0;
    position = found + 1;
  }
  return 10;
}

export function rankQuickOpenCommands(commands: QuickOpenCommand[], query: string): QuickOpenEntry[] {
  const limit = String(query ?? "").trim().length > 0 ? 10 : 6;
  return commands
    .map((command, index) => ({ command, index, score: scoreQuickOpenCommand(command, query) }))
    .filter((ranked) => ranked.score > 0)
    .sort((a, b) => b.score - a.score || a.command.title.length - b.command.title.length || a.index - b.index)
    .slice(0, limit)
    .map((ranked) => commandEntry(ranked.command));
}

export interface QuickOpenSectionsInput {
  recent: RecentFile[];
  searchItems: QuickOpenItem[];
  commands: QuickOpenCommand[];
  dailyNotes: DailyNotesContext | null;
  query: string;
  folderFilter: string | null;
}

export function buildQuickOpenSections({
  recent,
  searchItems,
  commands,
  dailyNotes,
  query,
  folderFilter,
}: QuickOpenSectionsInput): QuickOpenSection[] {
  const trimmed = String(query ?? "").trim();
  const sections: QuickOpenSection[] = [];
  const add = (section: string, entries: QuickOpenEntry[]) => {
    if (entries.length > 0) sections.push({ section, entries });
  };
  if (trimmed.length === 0) add("Recent", recentEntries(recent, folderFilter));
  if (trimmed.length > 0) {
    const daily = dailyDateEntry(query, dailyNotes);
    add("Daily notes", daily ? [daily] : []);
  }

  const sectionOf = new Map(commands.map((command) => [command.id, command.section || "Commands"]));
  const groups = new Map<string, QuickOpenEntry[]>();
  for (const entry of rankQuickOpenCommands(commands, query)) {
    const section = sectionOf.get(entry.commandId ?? "") ?? "Commands";
    if (!groups.has(section)) groups.set(section, []);
    groups.get(section)!.push(entry);
  }
  for (const [section, entries] of groups) add(section, entries);

  if (trimmed.length > 0 || folderFilter) {
    add("Folders", searchItems.filter((item) => item.kind === "folder").map(searchItemEntry));
    add("Files", searchItems.filter((item) => item.kind !== "folder").map(searchItemEntry));
  }
  return sections;
}

/** The label of the folder filter: the folder's name, or null without a filter. */
export function folderFilterLabel(path: string | null | undefined): string | null {
  if (!path) return null;
  const key = normalizeFolderKey(path);
  if (key.length === 0) return null;
  return folderName(key) || key;
}
