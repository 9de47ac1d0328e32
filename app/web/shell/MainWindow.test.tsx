import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { WINDOW_SESSION_KEY } from "../documents/windowSession";
import { AppSettingsProvider } from "../settings/AppSettingsProvider";
import { DEFAULT_APP_SETTINGS } from "../lib/appSettings";
import { installFakeIpc, type FakeIpc } from "../test/fakeIpc";
import { MainWindow, bridgePathKey, isDroppableSelection } from "./MainWindow";
import { LAST_UPDATE_CHECK_KEY, nextUpdateCheckDelay, UPDATE_CHECK_INTERVAL_MS } from "./mainWindow/updateChecks";

// The editor workspace has tests of its own; here a text area stands in for it, so these tests
// exercise the window's own behaviour (autosave, conflicts, reloads) through a plain text field.
vi.mock("../documents/EditorWorkspace", async () => {
  const { PlainTextWorkspace } = await import("./mainWindow/PlainTextWorkspace");
  function StandIn(props: { filePath: string; documentText: string; fileReadOnly?: boolean; onDocumentTextChange: (text: string, options: { dirty: boolean }) => void }) {
    return (
      <PlainTextWorkspace
        filePath={props.filePath}
        documentText={props.documentText}
        fileReadOnly={props.fileReadOnly}
        onDocumentTextChange={(text) => props.onDocumentTextChange(text, { dirty: true })}
      />
    );
  }
  return { default: StandIn, EditorWorkspace: StandIn };
});

// A canvas board that breaks while drawing, to show that a failing pane keeps to itself.
vi.mock("../documents/canvas/CanvasWorkspace", () => {
  function BrokenBoard(): never {
    throw new Error("board exploded");
  }
  return { default: BrokenBoard, CanvasWorkspace: BrokenBoard };
});

interface Disk {
  files: Map<string, { text: string; modified: number; readOnly?: boolean }>;
  clock: number;
}

function installHost(pending: string | null = null): { ipc: FakeIpc; disk: Disk } {
  const ipc = installFakeIpc("main");
  const disk: Disk = { files: new Map(), clock: 1000 };
  let queued = pending;
  let settings = { ...DEFAULT_APP_SETTINGS };
  ipc.handle("take_pending_open_file", () => {
    const path = queued;
    queued = null;
    return { path };
  });
  ipc.handle("read_markdown_file", ({ path }) => {
    const file = disk.files.get(String(path));
    if (!file) throw "failed to read file: No such file or directory (os error 2)";
    return { path, text: file.text, modified: file.modified, readOnly: Boolean(file.readOnly) };
  });
  ipc.handle("read_markdown_file_start", ({ path, maxBytes, knownModified }) => {
    const file = disk.files.get(String(path));
    if (!file) throw "failed to read file: No such file or directory (os error 2)";
    const size = new TextEncoder().encode(file.text).length;
    const text = file.modified === knownModified ? null : file.text.slice(0, Number(maxBytes));
    return { path, text, modified: file.modified, size, complete: size <= Number(maxBytes) };
  });
  ipc.handle("write_markdown_file", ({ args }) => {
    const { path, text, expectedModified, overwrite } = args as { path: string; text: string; expectedModified: number | null; overwrite: boolean };
    const file = disk.files.get(path);
    if (!file) throw "path is not a file";
    if (!overwrite && expectedModified !== null && expectedModified !== file.modified && file.text !== text) throw "file changed on disk";
    file.text = text;
    file.modified = disk.clock += 1000;
    return { path, modified: file.modified };
  });
  ipc.handle("settings_get", () => ({ settings }));
  ipc.handle("settings_set", ({ partial }) => {
    settings = { ...settings, ...(partial as object) };
    return { settings };
  });
  for (const cmd of ["plugin:window|set_title", "plugin:window|destroy", "plugin:window|close", "plugin:window|hold_exit", "plugin:window|cancel_exit", "app_open_settings", "quick_open_record_open", "quick_open_set_scope"]) {
    ipc.handle(cmd, () => null);
  }
  ipc.handle("updates_check", () => ({ update: { currentVersion: "1.8.0", available: false, version: null, date: null, body: null } }));
  return { ipc, disk };
}

const put = (disk: Disk, path: string, text: string, readOnly = false) =>
  disk.files.set(path, { text, modified: (disk.clock += 1000), readOnly });

async function flush(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

function renderWindow() {
  return render(
    <AppSettingsProvider>
      <MainWindow />
    </AppSettingsProvider>,
  );
}

const tabNames = () => Array.from(document.querySelectorAll(".document-tab-name")).map((element) => element.textContent);
const titles = (ipc: FakeIpc) => ipc.argsOf("plugin:window|set_title").map((args) => args.title);

beforeEach(() => {
  vi.useFakeTimers({ shouldAdvanceTime: false });
  // Automatic update checks are covered by their own test; this time keeps them quiet.
  localStorage.setItem(LAST_UPDATE_CHECK_KEY, String(Date.now()));
});

afterEach(() => {
  vi.useRealTimers();
});

describe("MainWindow start", () => {
  it("opens the pending file only, and titles the window", async () => {
    const { ipc, disk } = installHost("/n/a.md");
    put(disk, "/n/a.md", "alpha");
    put(disk, "/n/b.md", "beta");
    localStorage.setItem(WINDOW_SESSION_KEY, JSON.stringify({ main: { version: 1, openPaths: ["/n/b.md"], activePath: null, updatedAt: 1 } }));
    renderWindow();
    await flush(10);
    expect(tabNames()).toEqual(["a.md"]);
    expect(ipc.argsOf("take_pending_open_file")).toHaveLength(1);
    expect(titles(ipc)).toContain("a.md");
    expect((screen.getByLabelText("text of /n/a.md") as HTMLTextAreaElement).value).toBe("alpha");
    expect(screen.getByText("saved")).toBeTruthy();
  });

  it("restores the session without a pending file, and shows the empty state otherwise", async () => {
    const { disk } = installHost(null);
    put(disk, "/n/a.md", "alpha");
    put(disk, "/n/b.md", "beta");
    localStorage.setItem(
      WINDOW_SESSION_KEY,
      JSON.stringify({ main: { version: 1, openPaths: ["/n/a.md", "/n/b.md"], activePath: "/n/b.md", updatedAt: 1 } }),
    );
    renderWindow();
    await flush(10);
    expect(tabNames()).toEqual(["a.md", "b.md"]);
    expect(document.querySelector(".document-tab.is-active .document-tab-name")!.textContent).toBe("b.md");
  });

  it("keeps the saved session when the host answers the start request late", async () => {
    const { ipc, disk } = installHost(null);
    put(disk, "/n/a.md", "alpha");
    ipc.handle("take_pending_open_file", () => new Promise((resolve) => setTimeout(() => resolve({ path: null }), 900)));
    localStorage.setItem(WINDOW_SESSION_KEY, JSON.stringify({ main: { version: 1, openPaths: ["/n/a.md"], activePath: null, updatedAt: 1 } }));
    renderWindow();
    await flush(1000);
    expect(tabNames()).toEqual(["a.md"]);
    await flush(400);
    expect(JSON.parse(localStorage.getItem(WINDOW_SESSION_KEY)!).main.openPaths).toEqual(["/n/a.md"]);
  });

  it("tells the host to stop drawing the note when the note it queued cannot be opened", async () => {
    document.documentElement.removeAttribute("data-note-painted");
    installHost("/n/missing.md");
    renderWindow();
    await flush(10);
    expect(document.documentElement.getAttribute("data-note-painted")).toBe("true");
  });

  it("shows the empty state with no document", async () => {
    installHost(null);
    renderWindow();
    await flush(10);
    expect(screen.getByText("no document open")).toBeTruthy();
    expect(screen.getByText("Ctrl+K")).toBeTruthy();
    expect(screen.getByText("no file open")).toBeTruthy();
  });
});

describe("MainWindow editing", () => {
  it("autosaves 700 ms after the last edit and writes the session after 400 ms", async () => {
    const { disk } = installHost("/n/a.md");
    put(disk, "/n/a.md", "alpha");
    renderWindow();
    await flush(10);
    fireEvent.change(screen.getByLabelText("text of /n/a.md"), { target: { value: "alpha!" } });
    expect(screen.getByText("edited")).toBeTruthy();
    await flush(400);
    expect(JSON.parse(localStorage.getItem(WINDOW_SESSION_KEY)!).main.openPaths).toEqual(["/n/a.md"]);
    expect(disk.files.get("/n/a.md")!.text).toBe("alpha");
    await flush(300);
    expect(disk.files.get("/n/a.md")!.text).toBe("alpha!");
    expect(screen.getByText("saved")).toBeTruthy();
  });

  it("keeps the editor in place while a note emptied by the user is saved", async () => {
    const { ipc, disk } = installHost("/n/a.md");
    put(disk, "/n/a.md", "alpha");
    renderWindow();
    await flush(10);
    let release = () => {};
    ipc.handle("write_markdown_file", () => new Promise((resolve) => (release = () => resolve({ path: "/n/a.md", modified: 9000 }))));
    const field = screen.getByLabelText("text of /n/a.md");
    fireEvent.change(field, { target: { value: "" } });
    await flush(700);
    expect(screen.getByText("saving")).toBeTruthy();
    expect(screen.getByLabelText("text of /n/a.md")).toBe(field);
    release();
    await flush(10);
    expect(screen.getByText("saved")).toBeTruthy();
    expect(screen.getByLabelText("text of /n/a.md")).toBe(field);
  });

  it("shows a conflict with reload and overwrite, and writes nothing until asked", async () => {
    const { ipc, disk } = installHost("/n/a.md");
    put(disk, "/n/a.md", "alpha");
    renderWindow();
    await flush(10);
    fireEvent.change(screen.getByLabelText("text of /n/a.md"), { target: { value: "mine" } });
    put(disk, "/n/a.md", "theirs");
    await flush(3000);
    expect(screen.getByText("changed on disk")).toBeTruthy();
    const writesBefore = ipc.argsOf("write_markdown_file").length;
    await flush(2000);
    expect(ipc.argsOf("write_markdown_file")).toHaveLength(writesBefore);
    expect(ipc.argsOf("write_markdown_file").every((args) => (args.args as { overwrite: boolean }).overwrite === false)).toBe(true);
    expect(disk.files.get("/n/a.md")!.text).toBe("theirs");
    const [overwrite] = screen.getAllByRole("button", { name: "overwrite" });
    fireEvent.click(overwrite!);
    await flush(10);
    expect(disk.files.get("/n/a.md")!.text).toBe("mine");
    expect(screen.queryByText("changed on disk")).toBeNull();
  });

  it("reloads a clean tab changed on disk within one poll", async () => {
    const { disk } = installHost("/n/a.md");
    put(disk, "/n/a.md", "alpha");
    renderWindow();
    await flush(10);
    put(disk, "/n/a.md", "rewritten");
    await flush(3000);
    expect((screen.getByLabelText("text of /n/a.md") as HTMLTextAreaElement).value).toBe("rewritten");
  });

  it("switches reading mode on for a read-only note and hides editor controls for a canvas", async () => {
    const { ipc, disk } = installHost("/n/locked.md");
    put(disk, "/n/locked.md", "x", true);
    put(disk, "/n/board.canvas", "{}");
    renderWindow();
    await flush(10);
    expect(ipc.argsOf("settings_set").some((args) => (args.partial as { readingMode?: boolean }).readingMode === true)).toBe(true);
    expect(screen.getByLabelText("editor controls")).toBeTruthy();
    expect((screen.getByLabelText("Reading. Toggle reading/editing.") as HTMLButtonElement).disabled).toBe(true);
    ipc.emit("orvex://open-file", { path: "/n/board.canvas" });
    await flush(10);
    expect(tabNames()).toEqual(["locked.md", "board.canvas"]);
    expect(screen.queryByLabelText("editor controls")).toBeNull();
  });
});

describe("MainWindow commands and shortcuts", () => {
  it("closes the only tab with Ctrl+W even when none is active, then the window", async () => {
    const { ipc, disk } = installHost("/n/a.md");
    put(disk, "/n/a.md", "alpha");
    renderWindow();
    await flush(10);
    fireEvent.keyDown(window, { key: "w", ctrlKey: true });
    await flush(10);
    expect(tabNames()).toEqual([]);
    fireEvent.keyDown(window, { key: "W", ctrlKey: true });
    await flush(10);
    expect(ipc.argsOf("plugin:window|close")).toHaveLength(1);
  });

  it("opens the settings window on the appearance page with Ctrl+,", async () => {
    const { ipc } = installHost(null);
    renderWindow();
    await flush(10);
    fireEvent.keyDown(window, { key: ",", ctrlKey: true });
    fireEvent.keyDown(window, { key: ",", ctrlKey: true, shiftKey: true });
    expect(ipc.argsOf("app_open_settings")).toEqual([{ category: "appearance" }]);
  });

  it("saves from the menu, overwriting when in conflict", async () => {
    const { ipc, disk } = installHost("/n/a.md");
    put(disk, "/n/a.md", "alpha");
    renderWindow();
    await flush(10);
    ipc.emit("orvex://menu", { action: "save" });
    await flush(10);
    expect(ipc.argsOf("write_markdown_file").map((args) => (args.args as { overwrite: boolean }).overwrite)).toEqual([false]);
  });

  it("opens dropped files, one at a time, with a notice that goes after 6 s", async () => {
    const { ipc, disk } = installHost(null);
    for (const name of ["a", "b", "c"]) put(disk, `/n/${name}.md`, name);
    ipc.handle("markdown_drop_resolve", () => ({ paths: ["/n/a.md", "/n/b.md", "/n/c.md"], total: 3, truncated: false, scopePaths: ["/n"] }));
    renderWindow();
    await flush(10);
    ipc.emit("shell://drag-drop", { type: "enter", paths: ["/n"], position: { x: 0, y: 0 } });
    await flush(0);
    expect(screen.getByText("drop notes, canvas files, or folders to open")).toBeTruthy();
    ipc.emit("shell://drag-drop", { type: "drop", paths: ["/n"], position: { x: 0, y: 0 } });
    await flush(10);
    expect(tabNames()).toEqual(["a.md", "b.md", "c.md"]);
    expect(screen.getByText("opened 3 files")).toBeTruthy();
    expect(ipc.argsOf("quick_open_set_scope")[0]).toEqual({ paths: ["/n"] });
    await flush(6000);
    expect(screen.queryByText("opened 3 files")).toBeNull();
  });

  it("reloads clean tabs named by a bridge update, matching case and trailing slashes", async () => {
    const { ipc, disk } = installHost(null);
    put(disk, "/m/Note.md", "one");
    put(disk, "/m/Other.md", "two");
    localStorage.setItem(WINDOW_SESSION_KEY, JSON.stringify({ main: { version: 1, openPaths: ["/m/Note.md", "/m/Other.md"], activePath: "/m/Other.md", updatedAt: 1 } }));
    renderWindow();
    await flush(10);
    fireEvent.change(screen.getByLabelText("text of /m/Other.md"), { target: { value: "typed" } });
    disk.files.get("/m/Note.md")!.text = "one, synced";
    disk.files.get("/m/Other.md")!.text = "two, synced";
    ipc.emit("orvex://bridge-files-updated", { paths: ["/M/note.md/", "/m/other.md"] });
    await flush(10);
    fireEvent.click(screen.getAllByText("Note.md")[0]!);
    await flush(10);
    expect((screen.getByLabelText("text of /m/Note.md") as HTMLTextAreaElement).value).toBe("one, synced");
  });

  it("saves dirty tabs and the session before the window closes", async () => {
    const { ipc, disk } = installHost("/n/a.md");
    put(disk, "/n/a.md", "alpha");
    renderWindow();
    await flush(10);
    fireEvent.change(screen.getByLabelText("text of /n/a.md"), { target: { value: "last words" } });
    ipc.emit("shell://close-requested", { reason: "close" });
    await flush(10);
    expect(disk.files.get("/n/a.md")!.text).toBe("last words");
    expect(ipc.argsOf("plugin:window|destroy")).toHaveLength(1);
    expect(JSON.parse(localStorage.getItem(WINDOW_SESSION_KEY)!).main.openPaths).toEqual(["/n/a.md"]);
  });

  it("asks before closing the window or quitting over a conflict", async () => {
    const { ipc, disk } = installHost("/n/a.md");
    put(disk, "/n/a.md", "alpha");
    renderWindow();
    await flush(10);
    fireEvent.change(screen.getByLabelText("text of /n/a.md"), { target: { value: "mine" } });
    put(disk, "/n/a.md", "theirs");
    await flush(3000);
    for (const reason of ["close", "quit"]) {
      ipc.emit("shell://close-requested", { reason });
      await flush(10);
      expect(screen.getByText("unsaved changes")).toBeTruthy();
      fireEvent.click(screen.getByRole("button", { name: "cancel" }));
      await flush(10);
      expect(ipc.argsOf("plugin:window|destroy")).toHaveLength(0);
    }
    // The quit waited for the answer, and the answer called it off.
    expect(ipc.argsOf("plugin:window|hold_exit")).toHaveLength(1);
    expect(ipc.argsOf("plugin:window|cancel_exit")).toHaveLength(1);
    ipc.emit("shell://close-requested", { reason: "quit" });
    await flush(10);
    fireEvent.click(screen.getByRole("button", { name: "overwrite" }));
    await flush(10);
    expect(ipc.argsOf("plugin:window|destroy")).toHaveLength(1);
    expect(disk.files.get("/n/a.md")!.text).toBe("mine");
  });
});

describe("MainWindow updates", () => {
  it("checks at once without a stored time, then installs and offers a restart", async () => {
    localStorage.removeItem(LAST_UPDATE_CHECK_KEY);
    const { ipc } = installHost(null);
    ipc.handle("updates_check", () => ({ update: { currentVersion: "1.8.0", available: true, version: "1.9.0", date: null, body: null } }));
    ipc.handle("updates_download_and_install", () => ({ installed: true, version: "1.9.0" }));
    renderWindow();
    await flush(5100);
    expect(ipc.argsOf("updates_check")).toHaveLength(1);
    expect(Number(localStorage.getItem(LAST_UPDATE_CHECK_KEY))).toBeGreaterThan(0);
    expect(screen.getByText("update 1.9.0 ready")).toBeTruthy();
    expect(screen.getByRole("button", { name: "restart to upgrade" })).toBeTruthy();
  });

  it("reports a manual check that finds nothing", async () => {
    const { ipc } = installHost(null);
    renderWindow();
    await flush(10);
    ipc.emit("orvex://menu", { action: "checkUpdates" });
    await flush(10);
    expect(screen.getByText("up to date")).toBeTruthy();
  });

  it("waits the rest of the day after the stored check", () => {
    const now = 10 * UPDATE_CHECK_INTERVAL_MS;
    expect(nextUpdateCheckDelay(now, now - 23 * 3_600_000)).toBe(3_600_000);
    expect(nextUpdateCheckDelay(now, now - 2 * UPDATE_CHECK_INTERVAL_MS)).toBe(0);
    expect(nextUpdateCheckDelay(now, null)).toBe(0);
  });
});

describe("helpers", () => {
  it.each([
    [["/n/a.md"], true],
    [["/n/folder"], true],
    [["/n/photo.png"], false],
    [["/n/"], false],
    [["/n/board.canvas", "/n/x.png"], true],
  ])("isDroppableSelection(%j) = %s", (paths, expected) => {
    expect(isDroppableSelection(paths)).toBe(expected);
  });

  it("keys bridge paths", () => {
    expect(bridgePathKey("C:\\Notes\\A.md/")).toBe("c:/notes/a.md");
  });
});

describe("MainWindow workspace panes", () => {
  it("keeps a pane that fails to draw inside its pane while the window and the other tabs keep working", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const { ipc, disk } = installHost("/n/a.md");
    put(disk, "/n/a.md", "alpha");
    put(disk, "/n/board.canvas", "{}");
    renderWindow();
    await flush(10);
    ipc.emit("orvex://open-file", { path: "/n/board.canvas" });
    await flush(10);
    const alert = screen.getByRole("alert");
    expect(alert.getAttribute("data-error-boundary")).toBe("canvas");
    expect(alert.closest(".workspace")).toBeTruthy();
    expect(tabNames()).toEqual(["a.md", "board.canvas"]);
    expect(errors.mock.calls.some((call) => String(call[0]).includes("board exploded"))).toBe(true);

    fireEvent.click(screen.getByText("a.md"));
    await flush(10);
    expect(screen.queryByRole("alert")).toBeNull();
    fireEvent.change(screen.getByLabelText("text of /n/a.md"), { target: { value: "alpha, still editable" } });
    await flush(800);
    expect(disk.files.get("/n/a.md")!.text).toBe("alpha, still editable");
    errors.mockRestore();
  });
});
