import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { AppSettingsProvider } from "../settings/AppSettingsProvider";
import { DEFAULT_APP_SETTINGS, type AppSettings } from "../lib/appSettings";
import { replaceAppSettings } from "../settings/store";
import { flushPromises, installFakeIpc, type FakeIpc } from "../test/fakeIpc";
import { contextFolderActionPatch, type ContextFolderAction } from "./contextFolderActions";
import ContextFoldersPage from "./ContextFoldersPage";
import { RECENT_FILES_KEY } from "../lib/recentFiles";

const lists = (pinned: string[], dismissals: string[] = [], suppressions: string[] = []) => ({
  quickOpenContextFolders: pinned,
  quickOpenContextFolderDismissals: dismissals,
  quickOpenContextFolderSuppressions: suppressions,
});

describe("context folder actions", () => {
  // action, folder, lists before -> patch written (null: nothing)
  it.each<[ContextFolderAction, string, ReturnType<typeof lists>, Partial<AppSettings> | null]>([
    ["pin", "/n/b", lists(["/n/a"], ["/n/b"], ["/n/b"]), lists(["/n/a", "/n/b"], [], [])],
    ["pin", "/n/a/x", lists(["/n/a"]), null],
    ["pin", "/n/k", lists(Array.from({ length: 10 }, (_, i) => `/p/${i}`)), null],
    ["unpin", "/n", lists(["/n", "/n/a", "/m"]), { quickOpenContextFolders: ["/m"] }],
    ["remove-pinned", "/n", lists(["/n", "/n/a", "/m"], ["/x"]), { quickOpenContextFolders: ["/m"], quickOpenContextFolderDismissals: ["/x", "/n"] }],
    ["remove-automatic", "/r", lists(["/n"], ["/x"]), { quickOpenContextFolderDismissals: ["/x", "/r"] }],
    ["block", "/n", lists(["/n", "/n/a", "/m"], [], ["/s"]), { quickOpenContextFolders: ["/m"], quickOpenContextFolderSuppressions: ["/s", "/n"] }],
    ["unblock", "/s/", lists([], [], ["/s", "/t"]), { quickOpenContextFolderSuppressions: ["/t"] }],
  ])("%s %s", (action, folder, settings, expected) => {
    expect(contextFolderActionPatch(action, settings, folder)).toEqual(expected);
  });

  it("keeps the first 100 dismissals", () => {
    const full = Array.from({ length: 100 }, (_, i) => `/d/${i}`);
    expect(contextFolderActionPatch("remove-automatic", lists([], full), "/new")).toEqual({ quickOpenContextFolderDismissals: full });
  });
});

function renderPage(settings: Partial<AppSettings>, recent: string[] = []) {
  const ipc = installFakeIpc("settings");
  window.localStorage.setItem(RECENT_FILES_KEY, JSON.stringify(recent.map((path, i) => ({ path, title: path, openedAt: i }))));
  ipc.handle("plugin:path|resolve_directory", () => "/home/me");
  ipc.handle("settings_get", () => ({ settings: { ...DEFAULT_APP_SETTINGS, ...settings } }));
  ipc.handle("settings_set", (args) => ({ settings: { ...DEFAULT_APP_SETTINGS, ...settings, ...(args.partial as object) } }));
  replaceAppSettings({ ...DEFAULT_APP_SETTINGS, ...settings });
  render(
    <AppSettingsProvider>
      <ContextFoldersPage />
    </AppSettingsProvider>,
  );
  return ipc;
}

const settle = () => act(async () => flushPromises(30));
const written = (ipc: FakeIpc) => ipc.argsOf("settings_set").map((args) => args.partial);
const rows = () => [...document.querySelectorAll(".context-folders-row")].map((row) => row.getAttribute("aria-label"));

describe("the Context folders page", () => {
  it("lists pinned and recent folders with home shortened, and hides a folder inside a pinned one", async () => {
    renderPage({ quickOpenContextFolders: ["/home/me/notes"] }, ["/home/me/notes/sub/a.md", "/home/me/work/b.md", "/srv/c.md"]);
    await settle();
    expect(rows()).toEqual(["notes, pinned", "work, recent", "srv, recent"]);
    const paths = [...document.querySelectorAll(".context-folders-row-path")].map((node) => node.textContent);
    expect(paths).toEqual(["~/notes", "~/work", "/srv"]);
    expect(document.querySelector(".context-folders-section-meta[aria-live]")?.textContent).toBe("1 pinned · 3 in scope");
  }, 60000);

  it("at the cap disables adding and pinning and says so", async () => {
    renderPage({ quickOpenContextFolders: Array.from({ length: 10 }, (_, i) => `/p/${i}`) }, ["/r/x.md"]);
    await settle();
    expect(screen.getByText("add folder").hasAttribute("disabled")).toBe(true);
    expect(screen.getByText("pin").hasAttribute("disabled")).toBe(true);
    expect(screen.getByText("10 folders max — remove or block one to make room")).not.toBeNull();
  }, 60000);

  it("pins a recent folder and unblocks a blocked one", async () => {
    const ipc = renderPage({ quickOpenContextFolderSuppressions: ["/blocked"] }, ["/r/x.md"]);
    await settle();
    await act(async () => {
      fireEvent.click(screen.getByText("pin"));
      await flushPromises(20);
    });
    expect(written(ipc)[0]).toEqual(lists(["/r"], [], ["/blocked"]));
    await act(async () => fireEvent.click(screen.getByText("blocked · 1")));
    await act(async () => {
      fireEvent.click(screen.getByText("unblock"));
      await flushPromises(20);
    });
    expect(written(ipc).at(-1)).toEqual({ quickOpenContextFolderSuppressions: [] });
  }, 60000);

  it("chooses a daily-notes folder: a detected layout switches the structure, a failure writes nothing", async () => {
    const ipc = renderPage({ dailyNotesPattern: "YYYY/MM/DD" });
    let detection: unknown = { pattern: "YYYY-MM-DD", ambiguous: false };
    ipc.handle("pick_folder_dialog", () => ({ path: "/home/me/daily" }));
    ipc.handle("daily_notes_detect_setup", () => {
      if (detection === "fail") throw "daily notes folder is not a directory";
      return detection;
    });
    await settle();
    expect(screen.getByText("off")).not.toBeNull();
    await act(async () => {
      fireEvent.click(screen.getByText("choose folder"));
      await flushPromises(30);
    });
    expect(written(ipc)[0]).toEqual({
      dailyNotesFolder: "/home/me/daily",
      dailyNotesPattern: "YYYY-MM-DD",
      dailyNotesOnboardingCompleted: true,
      ...lists(["/home/me/daily"], [], []),
    });
    detection = "fail";
    await act(async () => {
      fireEvent.click(screen.getByText("change folder"));
      await flushPromises(30);
    });
    expect(written(ipc)).toHaveLength(1);
    expect(document.querySelector(".context-folders-error")?.textContent).toBe("could not inspect daily notes folder");
    await act(async () => {
      fireEvent.click(screen.getByText("clear"));
      await flushPromises(20);
    });
    expect(written(ipc).at(-1)).toEqual({ dailyNotesFolder: null, dailyNotesOnboardingCompleted: false });
  }, 60000);
});
