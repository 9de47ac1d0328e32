import { createStore } from "jotai";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { QuickOpenItem } from "../shell/hostTypes";
import { quickOpenCommandsAtom, quickOpenQueryAtom, quickOpenSectionsAtom, quickOpenSettingsAtom } from "./atoms";
import {
  contextFolderEntries,
  contextFolderScope,
  displayWithHome,
  foldNestedFolders,
  isInsideFolder,
  matchingParentFolder,
  parentFoldersOf,
  pinContextFolder,
  pinContextFolderPatch,
  removeFolderAndInside,
  uniqueFolders,
  unpinContextFolderPatch,
} from "../lib/contextFolders";
import {
  buildQuickOpenSections,
  dailyDateEntry,
  folderFilterLabel,
  middleEllipsis,
  rankQuickOpenCommands,
  recentEntries,
  scoreQuickOpenCommand,
  searchItemEntry,
  type QuickOpenCommand,
} from "./entries";
import { RECENT_FILES_KEY, noteTitleFromPath, readRecentFiles, recordRecentFile, type RecentFile } from "../lib/recentFiles";

afterEach(() => {
  vi.useRealTimers();
});

describe("recent files", () => {
  it("records a path once, at the front, with the newer time", () => {
    vi.useFakeTimers();
    vi.setSystemTime(1000);
    recordRecentFile("/n/a.md");
    recordRecentFile("/n/b.md");
    vi.setSystemTime(2000);
    recordRecentFile("  /n/a.md ");
    expect(readRecentFiles()).toEqual([
      { path: "/n/a.md", title: "a", openedAt: 2000 },
      { path: "/n/b.md", title: "b", openedAt: 1000 },
    ]);
    expect(Object.keys(JSON.parse(localStorage.getItem(RECENT_FILES_KEY)!)[0])).toEqual(["path", "title", "openedAt"]);
  });

  it("keeps the newest 20", () => {
    for (let index = 0; index < 21; index += 1) recordRecentFile(`/n/${index}.md`);
    const recents = readRecentFiles();
    expect(recents).toHaveLength(20);
    expect(recents[0]!.path).toBe("/n/20.md");
    expect(recents.some((recent) => recent.path === "/n/0.md")).toBe(false);
  });

  it.each([
    ["{}", []],
    ["not json", []],
    ['[{"path":"/a","title":"a"},{"path":"/b","title":"b","openedAt":3},null,5]', [{ path: "/b", title: "b", openedAt: 3 }]],
  ])("reads %j leniently", (stored, expected) => {
    localStorage.setItem(RECENT_FILES_KEY, stored);
    expect(readRecentFiles()).toEqual(expected);
  });

  it.each([
    ["/notes/a.MD", "a"],
    ["/notes/.md", ".md"],
    ["C:\\notes\\b.markdown", "b"],
    ["/notes/c.txt", "c.txt"],
    ["plain", "plain"],
  ])("noteTitleFromPath(%j) = %j", (path, title) => {
    expect(noteTitleFromPath(path)).toBe(title);
  });

  it("ignores an empty path and uses a given title", () => {
    recordRecentFile("   ");
    expect(readRecentFiles()).toEqual([]);
    recordRecentFile("/n/x.md", "  Title  ");
    expect(readRecentFiles()[0]!.title).toBe("Title");
  });
});

describe("palette entries", () => {
  it("cuts long texts in the middle", () => {
    const text53 = "a".repeat(26) + "-" + "b".repeat(26);
    expect(middleEllipsis(text53)).toBe(`${"a".repeat(26)}…${"b".repeat(25)}`);
    expect(middleEllipsis(text53.slice(0, 52))).toBe(text53.slice(0, 52));
  });

  const recents: RecentFile[] = [
    { path: "/notes/Daily/a.md", title: "a", openedAt: 1 },
    { path: "/notes/Daily Archive/b.md", title: "b", openedAt: 2 },
    { path: "/notes/Dailyx.md", title: "x", openedAt: 3 },
  ];

  it("shows under a folder filter only the recents inside it by whole components", () => {
    expect(recentEntries(recents, "/notes/Daily").map((entry) => entry.path)).toEqual(["/notes/Daily/a.md"]);
    expect(recentEntries(recents, "/notes/Daily/").map((entry) => entry.path)).toEqual(["/notes/Daily/a.md"]);
    expect(recentEntries(recents, null)).toHaveLength(3);
    expect(recentEntries(recents, null)[0]).toEqual({
      id: "recent:/notes/Daily/a.md",
      kind: "recent",
      path: "/notes/Daily/a.md",
      title: "a",
      subtitle: "/notes/Daily/a.md",
    });
  });

  it("turns finder items into rows", () => {
    const file: QuickOpenItem = { kind: "file", path: "/n/sub/x.md", name: "", relativePath: "sub/x.md", parentDir: "" };
    expect(searchItemEntry(file)).toEqual({ id: "file:/n/sub/x.md", kind: "file", path: "/n/sub/x.md", title: "x", subtitle: "/n/sub/x.md" });
    expect(searchItemEntry({ ...file, kind: "folder", name: "sub", parentDir: "/n" })).toMatchObject({ id: "folder:/n/sub/x.md", kind: "folder", title: "sub", subtitle: "/n" });
    expect([folderFilterLabel("/n/Projects/"), folderFilterLabel(null), folderFilterLabel("  ")]).toEqual(["Projects", null, null]);
  });

  it("builds the daily-note row", () => {
    const referenceDate = new Date(2026, 5, 11, 9);
    expect(dailyDateEntry("tomorrow", { folderPath: "/d", pattern: "YYYY-MM-DD", configured: true, referenceDate })).toEqual({
      id: "daily-date:2026-06-12",
      kind: "daily-date",
      localDate: "2026-06-12",
      configured: true,
      title: "open daily note for Friday, Jun 12, 2026",
      subtitle: "2026-06-12.md · create if missing",
      shortcut: "enter",
      relPath: "2026-06-12.md",
    });
    expect(dailyDateEntry("today", { folderPath: null, pattern: "odd", configured: false, referenceDate })).toMatchObject({
      subtitle: "choose a folder first",
      relPath: null,
    });
    expect(dailyDateEntry("banana", { folderPath: null, pattern: "YYYY-MM-DD", configured: false })).toBeNull();
    expect(dailyDateEntry("today", null)).toBeNull();
  });
});

describe("command ranking", () => {
  const command = (id: string, title: string, extra: Partial<QuickOpenCommand> = {}): QuickOpenCommand => ({
    id,
    title,
    subtitle: "",
    section: "Files",
    keywords: [],
    icon: "file",
    ...extra,
  });
  const openFile = command("open", "open file...", { keywords: ["browse"] });
  const openDaily = command("daily", "open daily note...", { section: "Daily notes", keywords: ["journal"] });
  const settings = command("settings", "settings", { section: "App", subtitle: "appearance and fonts" });

  it.each([
    [openFile, "open file...", 100],
    [openFile, "ope", 80],
    [openDaily, "journal", 70],
    [openDaily, "jour", 60],
    [openFile, "file", 50],
    [settings, "fonts", 30],
    [openFile, "ofl", 10],
    [openFile, "z", 0],
    [openFile, "q", 0],
    [openFile, "", 0],
    [{ ...openFile, showByDefault: true }, "  ", 1],
  ])("%j with %j scores %d", (cmd, query, score) => {
    expect(scoreQuickOpenCommand(cmd, query)).toBe(score);
  });

  it("orders equal scores by title length, then list position", () => {
    expect(rankQuickOpenCommands([openDaily, openFile, settings], "ope").map((entry) => entry.commandId)).toEqual(["open", "daily"]);
  });

  it("shows at most 6 default commands for an empty query and 10 otherwise", () => {
    const many = Array.from({ length: 12 }, (_, index) => command(`c${index}`, `cmd ${"x".repeat(12 - index)}`, { showByDefault: index % 2 === 0 }));
    const shown = rankQuickOpenCommands(many, "");
    expect(shown.map((entry) => entry.commandId)).toEqual(["c10", "c8", "c6", "c4", "c2", "c0"]);
    expect(rankQuickOpenCommands(many, "cmd")).toHaveLength(10);
  });

  it("orders the sections", () => {
    const base = { recent: [], searchItems: [], commands: [openFile, { ...openDaily, showByDefault: true }], dailyNotes: null, folderFilter: null };
    expect(buildQuickOpenSections({ ...base, query: "" }).map((section) => section.section)).toEqual(["Daily notes"]);
    const items: QuickOpenItem[] = [
      { kind: "file", path: "/n/a.md", name: "a.md", relativePath: "a.md", parentDir: "/n" },
      { kind: "folder", path: "/n/f", name: "f", relativePath: "f", parentDir: "/n" },
    ];
    const daily = { folderPath: "/d", pattern: "YYYY/MM/DD", configured: true };
    const sections = buildQuickOpenSections({ ...base, searchItems: items, dailyNotes: daily, query: "tomorrow" });
    expect(sections.map((section) => section.section)).toEqual(["Daily notes", "Folders", "Files"]);
    const recent = [{ path: "/n/r.md", title: "r", openedAt: 1 }];
    expect(buildQuickOpenSections({ ...base, recent, searchItems: items, query: "" }).map((section) => section.section)).toEqual([
      "Recent",
      "Daily notes",
    ]);
  });

  it("derives the sections from the stores", () => {
    const store = createStore();
    store.set(quickOpenCommandsAtom, [openFile]);
    store.set(quickOpenQueryAtom, "tomorrow");
    store.set(quickOpenSettingsAtom, { ...store.get(quickOpenSettingsAtom), dailyNotesFolder: "/d", dailyNotesOnboardingCompleted: true });
    const [first] = store.get(quickOpenSectionsAtom);
    expect(first).toMatchObject({ section: "Daily notes", entries: [{ kind: "daily-date", configured: true }] });
    store.set(quickOpenQueryAtom, "ope");
    expect(store.get(quickOpenSectionsAtom).map((section) => section.section)).toEqual(["Files"]);
  });
});

describe("context folders", () => {
  it.each([
    [["/a"], ["/a/b/c.md"], [], [], ["/a"]],
    [["/a"], ["/a/b/c.md"], ["/a/b"], [], ["/a"]],
    [["/a"], ["/a/b/c.md"], ["/a"], [], ["/a/b"]],
    [["/a/"], ["/x/y.md", "/x/z.md", "/top.md"], [], ["/x"], ["/a/"]],
    [["/ab"], ["/a/b.md"], [], [], ["/ab", "/a"]],
    [[" ", "/"], ["/p/q.md"], [], [], ["/p"]],
  ])("scope of pinned %j with recents %j, dismissed %j, blocked %j is %j", (pinned, recents, dismissed, blocked, scope) => {
    expect(contextFolderScope(pinned, recents, dismissed, blocked)).toEqual(scope);
  });

  it("lists pinned and automatic folders for the settings page", () => {
    expect(contextFolderEntries(["/a"], ["/a/b/c.md", "/z/d.md"], [], [])).toEqual([
      { path: "/a", source: "pinned" },
      { path: "/z", source: "automatic" },
    ]);
  });

  it("patches the pinned folders", () => {
    const settings = (pinned: string[], dismissed: string[] = [], blocked: string[] = []) => ({
      quickOpenContextFolders: pinned,
      quickOpenContextFolderDismissals: dismissed,
      quickOpenContextFolderSuppressions: blocked,
    });
    expect(pinContextFolderPatch(settings(["/a"]), "/a/")).toBeNull();
    expect(pinContextFolderPatch(settings(["/a"]), "/a/b")).toBeNull();
    expect(pinContextFolderPatch(settings([]), "/")).toBeNull();
    expect(pinContextFolderPatch(settings(Array.from({ length: 10 }, (_, index) => `/p${index}`)), "/q")).toBeNull();
    expect(pinContextFolderPatch(settings(["/x/y", "/x/z"], ["/x", "/k"], ["/x/"]), "/x")).toEqual(settings(["/x"], ["/k"], []));
    expect(unpinContextFolderPatch(settings(["/x", "/x/y", "/xy"]), "/x")).toEqual({ quickOpenContextFolders: ["/xy"] });
  });

  it("compares folders by key and whole components", () => {
    expect(displayWithHome("/Users/me/notes", "/Users/me/")).toBe("~/notes");
    expect(displayWithHome("/Users/meow", "/Users/me")).toBe("/Users/meow");
    expect(displayWithHome("/Users/me/", "/Users/me")).toBe("~");
    expect(displayWithHome("C:\\Users\\me\\n\\x", "C:\\Users\\me")).toBe("~/n/x");
    expect(isInsideFolder("/a/b", "/a/")).toBe(true);
    expect(isInsideFolder("/a", "/a")).toBe(false);
    expect(isInsideFolder("/ab", "/a")).toBe(false);
    expect(foldNestedFolders(["/a/b", "/a", "/a/", "/c"])).toEqual(["/a", "/a/", "/c"]);
    expect(parentFoldersOf(["/a/x.md", "/a/y.md", "/z.md", "x.md"])).toEqual(["/a"]);
    expect(matchingParentFolder("/a/b/c.md", ["/a", "/a/b/"])).toBe("/a/b/");
    expect(matchingParentFolder("/a/b/c.md", ["/a"])).toBeNull();
    expect(uniqueFolders(["/a", "", "/a/", "/b"])).toEqual(["/a", "/b"]);
    expect(pinContextFolder(Array.from({ length: 10 }, (_, index) => `/p${index}`), "/q")).not.toContain("/q");
    expect(removeFolderAndInside(["/a", "/a/b", "/ab"], "/a/")).toEqual(["/ab"]);
  });
});
