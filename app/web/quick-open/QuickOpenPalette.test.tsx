import { act, fireEvent, render, screen } from "@testing-library/react";
import { createStore, Provider as JotaiProvider } from "jotai";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AppSettingsProvider } from "../settings/AppSettingsProvider";
import { DEFAULT_APP_SETTINGS, type AppSettings } from "../lib/appSettings";
import { replaceAppSettings } from "../settings/store";
import { MainWindow } from "../shell/MainWindow";
import { LAST_UPDATE_CHECK_KEY } from "../shell/mainWindow/updateChecks";
import { installFakeIpc, type FakeIpc } from "../test/fakeIpc";
import { dailyNotesCalendarAtom, quickOpenOpenAtom } from "./atoms";
import { DailyNotesCalendarDialog } from "./QuickOpenPalette";
import type { QuickOpenController } from "./useQuickOpen";

vi.mock("../documents/EditorWorkspace", async () => {
  const { PlainTextWorkspace } = await import("../shell/mainWindow/PlainTextWorkspace");
  return { default: PlainTextWorkspace, EditorWorkspace: PlainTextWorkspace };
});

// These tests render the whole main window and open notes through it, which takes a few seconds
// on a busy machine.
vi.setConfig({ testTimeout: 20_000 });

const notes = ["/n/alpha.md", "/n/beta.md"];

function installHost(initial: Partial<AppSettings> = {}): FakeIpc {
  const ipc = installFakeIpc("main");
  let settings: AppSettings = { ...DEFAULT_APP_SETTINGS, ...initial };
  replaceAppSettings(settings);
  ipc.handle("take_pending_open_file", () => ({ path: null }));
  ipc.handle("read_markdown_file", ({ path }) => ({ path, text: `text of ${path}`, modified: 1, readOnly: false }));
  ipc.handle("settings_get", () => ({ settings }));
  ipc.handle("settings_set", ({ partial }) => {
    settings = { ...settings, ...(partial as object) };
    return { settings };
  });
  ipc.handle("quick_open_search", ({ query, folderFilter }) => ({
    items: notes
      .filter((path) => path.includes(String(query).trim()) && (!folderFilter || path.startsWith(String(folderFilter))))
      .map((path) => ({ kind: "file", path, name: path.slice(3), relativePath: path.slice(3), parentDir: "/n" }))
      .concat(String(query).trim() === "n" ? [{ kind: "folder", path: "/n", name: "n", relativePath: "n", parentDir: "/" }] : []),
    indexing: false,
  }));
  for (const cmd of ["plugin:window|set_title", "app_open_settings", "quick_open_record_open", "quick_open_set_scope"]) ipc.handle(cmd, () => null);
  ipc.handle("updates_check", () => ({ update: { currentVersion: "1.8.0", available: false, version: null, date: null, body: null } }));
  return ipc;
}

async function flush(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

async function renderWindow() {
  render(
    <AppSettingsProvider>
      <MainWindow />
    </AppSettingsProvider>,
  );
  await flush(10);
}

async function pressCtrlK(extra: Partial<KeyboardEventInit> = {}) {
  fireEvent.keyDown(window, { key: "k", ctrlKey: true, ...extra });
  await flush(10);
}

const input = () => screen.getByPlaceholderText("Search files, commands, or dates...") as HTMLInputElement;
const type = async (text: string) => {
  fireEvent.change(input(), { target: { value: text } });
  await flush(0);
};
const itemTitles = () => Array.from(document.querySelectorAll("[data-slot=command-item] .truncate:first-child")).map((node) => node.textContent);

beforeEach(() => {
  vi.useFakeTimers({ shouldAdvanceTime: false });
  localStorage.setItem(LAST_UPDATE_CHECK_KEY, String(Date.now()));
});

afterEach(() => {
  vi.useRealTimers();
  localStorage.clear();
});

describe("quick open shortcut and opening", () => {
  it.each([
    ["Ctrl+K", { ctrlKey: true }, true],
    ["Cmd+K", { metaKey: true, ctrlKey: false }, true],
    ["Ctrl+Shift+K", { shiftKey: true }, false],
    ["Ctrl+Alt+K", { altKey: true }, false],
  ])("%s", async (_name, modifiers, opens) => {
    const ipc = installHost();
    await renderWindow();
    await pressCtrlK(modifiers);
    expect(screen.queryByPlaceholderText("Search files, commands, or dates...") !== null).toBe(opens);
    expect(ipc.argsOf("quick_open_set_scope").length).toBe(opens ? 1 : 0);
  });

  it("opens only after the scope is answered, and stays closed when it fails", async () => {
    const ipc = installHost({ quickOpenContextFolders: ["/pinned"] });
    let answer: (value: null) => void = () => {};
    ipc.handle("quick_open_set_scope", () => new Promise((resolve) => (answer = resolve)));
    await renderWindow();
    await pressCtrlK();
    expect(screen.queryByPlaceholderText("Search files, commands, or dates...")).toBeNull();
    expect(ipc.argsOf("quick_open_set_scope")[0]).toEqual({ paths: ["/pinned"] });
    await act(async () => answer(null));
    await flush(0);
    expect(screen.getByPlaceholderText("Search files, commands, or dates...")).toBeTruthy();

    fireEvent.keyDown(document.activeElement ?? window, { key: "Escape" });
    await flush(200);
    ipc.handle("quick_open_set_scope", () => {
      throw "failed to create picker for /pinned: gone";
    });
    await pressCtrlK();
    expect(screen.queryByPlaceholderText("Search files, commands, or dates...")).toBeNull();
  });

  it("lists the default commands in order for an empty query", async () => {
    installHost();
    await renderWindow();
    await pressCtrlK();
    expect(itemTitles()).toEqual(["new note...", "open file...", "toggle preview", "open daily note...", "context folders...", "toggle reading mode"]);
  });
});

describe("quick open search", () => {
  it("searches once 150 ms after the last keystroke and opens the chosen note in a tab", async () => {
    const ipc = installHost();
    await renderWindow();
    await pressCtrlK();
    await type("a");
    await flush(100);
    await type("al");
    await flush(149);
    expect(ipc.argsOf("quick_open_search")).toHaveLength(0);
    await flush(1);
    expect(ipc.argsOf("quick_open_search")).toEqual([{ query: "al", folderFilter: null, limit: null }]);
    await flush(0);
    fireEvent.click(screen.getByText("alpha.md"));
    await flush(10);
    expect(screen.queryByPlaceholderText("Search files, commands, or dates...")).toBeNull();
    expect(ipc.argsOf("read_markdown_file")).toEqual([{ path: "/n/alpha.md" }]);
    expect(ipc.argsOf("quick_open_record_open")).toEqual([{ path: "/n/alpha.md" }]);
  });

  it("clearing the query empties the results without a search; a failed search keeps them", async () => {
    const ipc = installHost();
    await renderWindow();
    await pressCtrlK();
    await type("beta");
    await flush(150);
    expect(screen.getByText("beta.md")).toBeTruthy();
    ipc.handle("quick_open_search", () => {
      throw "failed to read picker: x";
    });
    await type("betaa");
    await flush(150);
    expect(screen.getByText("beta.md")).toBeTruthy();
    await type("");
    await flush(300);
    expect(screen.queryByText("beta.md")).toBeNull();
    expect(ipc.argsOf("quick_open_search")).toHaveLength(2);
  });

  it("a folder entry becomes the filter; Backspace in the empty field clears it", async () => {
    const ipc = installHost();
    await renderWindow();
    await pressCtrlK();
    await type("n");
    await flush(150);
    fireEvent.click(screen.getByText("n", { selector: ".truncate" }));
    await flush(150);
    expect(screen.getByText("In: n")).toBeTruthy();
    expect(input().value).toBe("");
    expect(ipc.argsOf("quick_open_search").at(-1)).toEqual({ query: "", folderFilter: "/n", limit: null });
    expect(screen.getByText("alpha.md")).toBeTruthy();
    await type("x");
    fireEvent.keyDown(input(), { key: "Backspace" });
    expect(screen.getByText("In: n")).toBeTruthy();
    await type("");
    fireEvent.keyDown(input(), { key: "Backspace" });
    await flush(0);
    expect(screen.queryByText("In: n")).toBeNull();
  });

  it("after a folder is chosen or cleared with the mouse, the search field has the focus again", async () => {
    installHost();
    await renderWindow();
    await pressCtrlK();
    await type("n");
    await flush(150);
    // A press on an entry moves the focus to the list before the click chooses it, as in the web view.
    const folder = screen.getByText("n", { selector: ".truncate" });
    (folder.closest("[cmdk-list]") as HTMLElement).focus();
    fireEvent.click(folder);
    await flush(150);
    expect(screen.getByText("In: n")).toBeTruthy();
    expect(document.activeElement).toBe(input());
    const clear = screen.getByText("clear");
    clear.focus();
    fireEvent.click(clear);
    await flush(0);
    expect(screen.queryByText("In: n")).toBeNull();
    expect(document.activeElement).toBe(input());
  });

  it("shows Indexing… beside No results found. while a first scan runs", async () => {
    const ipc = installHost();
    ipc.handle("quick_open_search", () => ({ items: [], indexing: true }));
    await renderWindow();
    await pressCtrlK();
    await type("zzzzzz");
    await flush(150);
    expect(screen.getByText("Indexing…")).toBeTruthy();
    expect(screen.getByText("No results found.")).toBeTruthy();
  });
});

describe("daily notes from the palette", () => {
  it("an unconfigured date opens the setup; finishing it pins the folder and opens that date's note", async () => {
    const ipc = installHost({ quickOpenContextFolders: ["/journal", "/other"], quickOpenContextFolderDismissals: ["/journal"] });
    ipc.handle("pick_folder_dialog", () => ({ path: "/journal" }));
    ipc.handle("daily_notes_detect_setup", () => ({ ambiguous: false, confidence: 1, matchedFiles: 3, pattern: "YYYY-MM-DD", sampleRelPath: "2026-01-02.md", scannedFiles: 3 }));
    ipc.handle("daily_notes_open_today", ({ localDate }) => ({ created: true, path: `/journal/${localDate}.md`, relPath: `${localDate}.md` }));
    await renderWindow();
    await pressCtrlK();
    await type("2026-03-04");
    fireEvent.click(screen.getByText(/open daily note for/));
    await flush(0);
    expect(screen.getByText("choose where Wednesday, Mar 4, 2026 should live")).toBeTruthy();
    fireEvent.click(screen.getByText("choose folder"));
    await flush(10);
    expect(ipc.argsOf("daily_notes_detect_setup")).toEqual([{ folderPath: "/journal" }]);
    fireEvent.click(screen.getByText("use detected structure"));
    await flush(10);
    expect(ipc.argsOf("settings_set").at(-1)!.partial).toMatchObject({
      dailyNotesFolder: "/journal",
      dailyNotesPattern: "YYYY-MM-DD",
      dailyNotesOnboardingCompleted: true,
      quickOpenContextFolders: ["/other", "/journal"],
      quickOpenContextFolderDismissals: [],
    });
    expect(ipc.argsOf("daily_notes_open_today")).toEqual([{ folderPath: "/journal", pattern: "YYYY-MM-DD", localDate: "2026-03-04" }]);
    expect(ipc.argsOf("read_markdown_file")).toEqual([{ path: "/journal/2026-03-04.md" }]);
  });

  it.each([
    ["ambiguous detection", () => ({ ambiguous: true, confidence: 0, matchedFiles: 0, pattern: null, sampleRelPath: null, scannedFiles: 0 }), null],
    ["host failure", () => { throw "failed to read folder: Permission denied"; }, "failed to inspect folder"],
  ])("%s offers the three layouts", async (_name, detect, error) => {
    const ipc = installHost();
    ipc.handle("pick_folder_dialog", () => ({ path: "/journal" }));
    ipc.handle("daily_notes_detect_setup", detect);
    await renderWindow();
    await pressCtrlK();
    await type("today");
    fireEvent.click(screen.getByText(/open daily note for/));
    await flush(0);
    fireEvent.click(screen.getByText("choose folder"));
    await flush(10);
    expect(screen.queryByText("use detected structure")).toBeNull();
    expect(document.querySelectorAll(".quick-open-daily-pattern")).toHaveLength(3);
    if (error) expect(screen.getByText(error)).toBeTruthy();
  });

  it("the daily-note command opens the calendar; Escape returns to the list and Enter opens the note", async () => {
    const ipc = installHost({ dailyNotesFolder: "/journal", dailyNotesPattern: "YYYY/MM/DD", dailyNotesOnboardingCompleted: true });
    ipc.handle("daily_notes_open_today", ({ localDate }) => ({ created: false, path: `/journal/${localDate}.md`, relPath: "x" }));
    await renderWindow();
    await pressCtrlK();
    fireEvent.click(screen.getByText("open daily note..."));
    await flush(0);
    const calendar = screen.getByRole("application", { name: "daily note calendar" });
    expect(document.activeElement).toBe(calendar);
    fireEvent.keyDown(calendar, { key: "Escape" });
    await flush(0);
    expect(screen.getByPlaceholderText("Search files, commands, or dates...")).toBeTruthy();
    fireEvent.click(screen.getByText("open daily note..."));
    await flush(0);
    fireEvent.keyDown(screen.getByRole("application", { name: "daily note calendar" }), { key: "Enter" });
    await flush(10);
    expect(ipc.argsOf("daily_notes_open_today")).toHaveLength(1);
    expect(screen.queryByRole("application")).toBeNull();
  });
});

describe("calendar keys", () => {
  const cases: Array<[string, string, Partial<KeyboardEventInit>, string | null]> = [
    ["ArrowLeft", "2026-06-01", {}, "2026-05-31"],
    ["ArrowRight", "2026-06-30", {}, "2026-07-01"],
    ["ArrowUp", "2026-06-11", {}, "2026-06-04"],
    ["ArrowDown", "2026-06-11", {}, "2026-06-18"],
    ["PageUp", "2024-02-29", { shiftKey: true }, "2023-02-28"],
    ["PageDown", "2026-01-31", {}, "2026-02-28"],
    ["PageDown", "2026-01-31", { shiftKey: true }, "2027-01-31"],
    ["ArrowLeft", "2026-06-11", { metaKey: true }, null],
    ["ArrowLeft", "2026-06-11", { ctrlKey: true }, null],
    ["x", "2026-06-11", {}, null],
  ];
  it.each(cases)("%s from %s %o", (key, from, modifiers, expected) => {
    const store = createStore();
    store.set(quickOpenOpenAtom, true);
    store.set(dailyNotesCalendarAtom, { open: true, cursorDate: from });
    const setCursor = vi.fn();
    const controller = { setDailyNotesCalendarCursor: setCursor, closeDailyNotesCalendar: vi.fn(), openDailyCalendarDate: vi.fn() } as unknown as QuickOpenController;
    render(
      <JotaiProvider store={store}>
        <DailyNotesCalendarDialog controller={controller} />
      </JotaiProvider>,
    );
    fireEvent.keyDown(screen.getByRole("application"), { key, ...modifiers });
    if (expected) expect(setCursor).toHaveBeenCalledWith(expected);
    else expect(setCursor).not.toHaveBeenCalled();
  });

  it('"t" and "T" move to today', () => {
    vi.setSystemTime(new Date(2026, 5, 11, 9));
    for (const key of ["t", "T"]) {
      const store = createStore();
      store.set(dailyNotesCalendarAtom, { open: true, cursorDate: "2020-01-01" });
      const setCursor = vi.fn();
      const controller = { setDailyNotesCalendarCursor: setCursor } as unknown as QuickOpenController;
      const view = render(
        <JotaiProvider store={store}>
          <DailyNotesCalendarDialog controller={controller} />
        </JotaiProvider>,
      );
      fireEvent.keyDown(screen.getByRole("application"), { key });
      expect(setCursor).toHaveBeenCalledWith("2026-06-11");
      view.unmount();
    }
  });
});
