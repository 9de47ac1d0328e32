import { afterEach, describe, expect, it, vi } from "vitest";
import { holdPendingEdits } from "../lib/pendingEdits";
import { RECENT_FILES_KEY } from "../lib/recentFiles";
import {
  decideDiskSync,
  EDITABLE_TEXT_LIMIT,
  emptyDocumentState,
  getActiveDocument,
  isTabSavable,
  nextTextVersion,
  statusTextFor,
  tabStatusText,
  tooLargeNotice,
  windowTitleFor,
  tabsStateAtom,
  windowTitleText,
  type DocumentState,
} from "./tabsState";
import { folderGoneMessage } from "./documentController";
import { createControllerFixture, settle } from "./testing/fakeDocumentHost";
import { WINDOW_SESSION_KEY, parseWindowSession, readWindowSession, readWindowSessions } from "./windowSession";

const doc = (patch: Partial<DocumentState>): DocumentState => ({ ...emptyDocumentState(), path: "/n/a.md", kind: "markdown", ...patch });

describe("tab descriptions", () => {
  it.each<[Partial<DocumentState>, string]>([
    [{ conflict: true, error: "x", dirty: true }, "changed on disk"],
    [{ error: "failed to save file", saving: true }, "failed to save file"],
    [{ saving: true, dirty: true }, "saving"],
    [{ dirty: true, readOnly: true }, "edited"],
    [{ readOnly: true }, "read-only"],
    [{ missing: true, dirty: true }, "file is gone from disk"],
    [{ missing: true, error: "cannot save: the folder" }, "cannot save: the folder"],
    [{}, "saved"],
    [{ path: null }, "no file open"],
  ])("status of %j is %j", (patch, text) => {
    expect(tabStatusText(doc(patch))).toBe(text);
  });

  it.each<[Partial<DocumentState>, boolean]>([
    [{ dirty: true }, true],
    [{ dirty: false }, false],
    [{ dirty: true, path: null }, false],
    [{ dirty: true, saving: true }, false],
    [{ dirty: true, conflict: true }, false],
    [{ dirty: true, readOnly: true }, false],
    [{ dirty: true, missing: true }, false],
  ])("savable %j -> %s", (patch, savable) => {
    expect(isTabSavable(doc(patch))).toBe(savable);
  });

  it("titles the window", () => {
    expect(windowTitleFor("/n/sub/a.md", true)).toBe("• a.md");
    expect(windowTitleFor("C:\\n\\b.md", false)).toBe("b.md");
    expect(windowTitleFor("/", false)).toBe("untitled");
    expect(windowTitleFor(null, true)).toBe("Orvex");
    const tab = (id: string, path: string | null) => ({ id, document: doc({ path }) });
    expect(windowTitleText({ tabs: [tab("1", null), tab("2", "/x.md")], activeTabId: "1" })).toBe("Orvex (2 tabs)");
    expect(windowTitleText({ tabs: [tab("1", null)], activeTabId: "1" })).toBe("Orvex");
    expect(statusTextFor({ tabs: [tab("1", "/x.md")], activeTabId: null })).toBe("no tab selected");
    expect(statusTextFor({ tabs: [], activeTabId: null })).toBe("no file open");
  });

  const snapshot = (text: string, modified: number | null) => ({ path: "/n/a.md", text, modified, readOnly: false });
  it.each<[Partial<DocumentState>, ReturnType<typeof snapshot>, string]>([
    [{ path: null, text: "a", diskModified: 1 }, snapshot("b", 1), "noop"],
    [{ saving: true, text: "a", diskModified: 1 }, snapshot("b", 2), "noop"],
    [{ text: "a", diskModified: 1 }, snapshot("b", 1), "reload"],
    [{ text: "a", diskModified: 1, dirty: true }, snapshot("b", 1), "noop"],
    [{ text: "a", diskModified: null }, snapshot("a", null), "noop"],
    [{ text: "a", diskModified: 1, dirty: true }, snapshot("a", 2), "refreshBaseline"],
    [{ text: "a", diskModified: null }, snapshot("a", 2), "refreshBaseline"],
    [{ text: "a", diskModified: 1, dirty: true }, snapshot("b", 2), "conflict"],
    [{ text: "a", diskModified: 1, conflict: true }, snapshot("b", 2), "conflict"],
    [{ text: "a", diskModified: 1 }, snapshot("b", 2), "reload"],
  ])("decideDiskSync(%j, %j) = %s", (patch, snap, decision) => {
    expect(decideDiskSync(doc(patch), snap)).toBe(decision);
  });
});

describe("opening documents", () => {
  it("passes other files to their application and opens no tab", async () => {
    const { controller, host } = createControllerFixture();
    await controller.openPathInWorkspace("/n/paper.pdf");
    await controller.openPathInWorkspace("/n/cat.PNG");
    expect(host.opened).toEqual(["/n/paper.pdf", "/n/cat.PNG"]);
    expect(controller.state.tabs).toHaveLength(0);
  });

  it("opens a note, records it and lifts a dismissal of its folder", async () => {
    const fixture = createControllerFixture();
    const { controller, host } = fixture;
    fixture.settings = { ...fixture.settings, quickOpenContextFolderDismissals: ["/n/", "/other"] };
    host.put("/n/a.md", "# A");
    await controller.openPathInWorkspace("/n/a.md");
    expect(getActiveDocument(controller.state)).toMatchObject({ path: "/n/a.md", kind: "markdown", text: "# A", dirty: false });
    expect(JSON.parse(localStorage.getItem(RECENT_FILES_KEY)!)[0]).toMatchObject({ path: "/n/a.md", title: "a" });
    expect(fixture.settingsWrites).toEqual([{ quickOpenContextFolderDismissals: ["/other"] }]);
    expect(host.recorded).toEqual(["/n/a.md"]);
  });

  it("switches to an open path, saving the active tab first", async () => {
    const { controller, host } = createControllerFixture();
    host.put("/n/a.md", "a");
    host.put("/n/b.md", "b");
    await controller.openPathInWorkspace("/n/a.md");
    await controller.openPathInWorkspace("/n/b.md");
    controller.updateActiveDocument("b2");
    await controller.openPathInWorkspace("/n/a.md");
    expect(host.files.get("/n/b.md")!.text).toBe("b2");
    expect(getActiveDocument(controller.state)!.path).toBe("/n/a.md");
    expect(controller.state.tabs).toHaveLength(2);
    await controller.openPathInWorkspace("/n/a.md");
    expect(controller.state.tabs).toHaveLength(2);
  });

  it("opens a path asked for twice while the first read is under way in one tab", async () => {
    const { controller, host } = createControllerFixture();
    host.put("/n/a.md", "a");
    const release = host.hold("read");
    const first = controller.openPathInWorkspace("/n/a.md");
    const second = controller.openPathInWorkspace("/n/a.md");
    release();
    await Promise.all([first, second]);
    expect(controller.state.tabs.map((tab) => tab.document.path)).toEqual(["/n/a.md"]);
    expect(controller.state.activeTabId).toBe(controller.state.tabs[0]!.id);
  });

  it("shows a failed open in its own tab", async () => {
    const { controller } = createControllerFixture();
    await controller.openPathInWorkspace("/n/missing.md");
    expect(getActiveDocument(controller.state)).toMatchObject({ path: "/n/missing.md", kind: null, error: "path is not a file" });
  });

  it("never writes over a file it could not read, and edits it again once a poll reads it", async () => {
    const { controller, host } = createControllerFixture();
    host.put("/n/latin1.md", "caf\u00e9 in Latin-1");
    const read = host.readMarkdownFile.bind(host);
    host.readMarkdownFile = (path) => (path === "/n/latin1.md" ? Promise.reject("failed to read file: stream did not contain valid UTF-8") : read(path));
    await controller.openPathInWorkspace("/n/latin1.md");
    const tabId = controller.state.activeTabId!;
    expect(getActiveDocument(controller.state)).toMatchObject({ kind: null, text: "", readOnly: true, error: expect.stringContaining("UTF-8") });
    await controller.flushSaveTab(tabId); // an explicit save of the empty tab
    expect(await controller.prepareWindowClose({ quitting: true })).toBe(true);
    expect(host.writes).toEqual([]);
    expect(host.files.get("/n/latin1.md")!.text).toBe("caf\u00e9 in Latin-1");

    host.readMarkdownFile = read;
    await controller.pollDiskOnce({
      onReload: (id, path) => controller.loadFileIntoTab(id, path),
      onConflict: () => {},
      onRefreshBaseline: () => {},
    });
    await settle();
    expect(getActiveDocument(controller.state)).toMatchObject({ kind: "markdown", text: "caf\u00e9 in Latin-1", readOnly: false, error: null });
    controller.updateActiveDocument("caf\u00e9, fixed");
    await controller.flushSaveTab(tabId);
    expect(host.files.get("/n/latin1.md")!.text).toBe("caf\u00e9, fixed");
  });

  it("opens every path chosen in the Open dialog, a repeated one in a second tab", async () => {
    const { controller, host } = createControllerFixture();
    for (const name of ["a", "b", "c"]) host.put(`/n/${name}.md`, name);
    await controller.openPathInWorkspace("/n/b.md");
    host.dialogPaths = ["/n/a.md", "/n/b.md", "/n/c.md"];
    await controller.openFile();
    expect(controller.state.tabs.map((tab) => tab.document.path)).toEqual(["/n/b.md", "/n/a.md", "/n/b.md", "/n/c.md"]);
  });

  it("starts the Open dialog in the active note's folder, or lets the host choose (the home folder)", async () => {
    const { controller, host } = createControllerFixture();
    await controller.openFile();
    host.put("/n/sub/a.md", "a");
    await controller.openPathInWorkspace("/n/sub/a.md");
    await controller.openFile();
    expect(host.dialogFolders).toEqual([null, "/n/sub"]);
  });

  it("turns reading mode on for a read-only note", async () => {
    const fixture = createControllerFixture();
    fixture.host.put("/n/locked.md", "x", { readOnly: true });
    fixture.host.put("/n/marked.md", "---\nreadonly: yes\n---\nx");
    await fixture.controller.openPathInWorkspace("/n/marked.md");
    expect(getActiveDocument(fixture.controller.state)!.readOnly).toBe(true);
    expect(fixture.settingsWrites).toEqual([{ readingMode: true }]);
  });
});

describe("a note too large to edit", () => {
  it("opens read-only with a notice that says why, keeps reading mode as it was, and is never saved", async () => {
    const fixture = createControllerFixture();
    const huge = "x".repeat(EDITABLE_TEXT_LIMIT + 1);
    fixture.host.put("/n/huge.md", huge);
    fixture.host.put("/n/fits.md", "x".repeat(1000));
    await fixture.controller.openPathInWorkspace("/n/fits.md");
    expect(getActiveDocument(fixture.controller.state)!.readOnly).toBe(false);
    await fixture.controller.openPathInWorkspace("/n/huge.md");
    const document = getActiveDocument(fixture.controller.state)!;
    expect(document.readOnly).toBe(true);
    expect(tooLargeNotice(document)).toMatch(/^read-only: this note is too large to edit smoothly \(4\.0 million characters;/);
    expect(fixture.settingsWrites).toEqual([]);
    fixture.controller.updateActiveDocument(`${huge}typed`);
    expect(isTabSavable(getActiveDocument(fixture.controller.state)!)).toBe(false);
  });
});

describe("saving and conflicts", () => {
  async function openedNote() {
    const fixture = createControllerFixture();
    fixture.host.put("/n/a.md", "one");
    await fixture.controller.openPathInWorkspace("/n/a.md");
    const tabId = fixture.controller.state.activeTabId!;
    return { ...fixture, tabId };
  }

  it("puts an edit reported for a path into that path's tab, active or not, and drops it when no tab shows it", async () => {
    const { controller, host } = await openedNote();
    host.put("/n/b.md", "bee");
    await controller.openPathInWorkspace("/n/b.md");
    expect(getActiveDocument(controller.state)!.path).toBe("/n/b.md");
    controller.updateActiveDocument("one, late", { dirty: true, path: "/n/a.md" });
    controller.updateActiveDocument("lost", { dirty: true, path: "/n/closed.md" });
    const byPath = Object.fromEntries(controller.state.tabs.map((tab) => [tab.document.path, [tab.document.text, tab.document.dirty]]));
    expect(byPath).toEqual({ "/n/a.md": ["one, late", true], "/n/b.md": ["bee", false] });
  });

  it("saves with the modified-time check and keeps edits made during the write", async () => {
    const { controller, host, tabId } = await openedNote();
    controller.updateActiveDocument("two");
    const release = host.hold("write");
    const saving = controller.flushSaveTab(tabId);
    expect(getActiveDocument(controller.state)!.saving).toBe(true);
    controller.updateActiveDocument("three");
    release();
    await saving;
    expect(host.writes[0]).toMatchObject({ text: "two", overwrite: false, expectedModified: expect.any(Number) });
    expect(getActiveDocument(controller.state)).toMatchObject({ text: "three", dirty: true, saving: false });
    await controller.flushSaveTab(tabId);
    expect(host.files.get("/n/a.md")!.text).toBe("three");
    expect(getActiveDocument(controller.state)!.dirty).toBe(false);
  });

  it("goes through conflict, then overwrite or reload", async () => {
    const { controller, host, tabId } = await openedNote();
    host.put("/n/a.md", "from elsewhere");
    controller.updateActiveDocument("mine");
    await controller.flushSaveTab(tabId);
    expect(getActiveDocument(controller.state)).toMatchObject({ conflict: true, dirty: true, error: "file changed on disk" });
    expect(statusTextFor(controller.state)).toBe("changed on disk");
    expect(isTabSavable(getActiveDocument(controller.state)!)).toBe(false);

    await controller.flushSaveActive({ overwrite: true });
    expect(host.files.get("/n/a.md")!.text).toBe("mine");
    expect(getActiveDocument(controller.state)).toMatchObject({ conflict: false, dirty: false, error: null });

    host.put("/n/a.md", "theirs");
    controller.updateActiveDocument("mine again");
    controller.markTabDiskConflict(tabId);
    await controller.reloadActiveFromDisk();
    expect(getActiveDocument(controller.state)).toMatchObject({ text: "theirs", conflict: false, dirty: false });
  });

  it("polls: reloads a clean tab, flags a dirty one, moves the baseline for equal text", async () => {
    const { controller, host, tabId } = await openedNote();
    const handlers = {
      onReload: (id: string, path: string) => controller.loadFileIntoTab(id, path),
      onConflict: (id: string) => controller.markTabDiskConflict(id),
      onRefreshBaseline: (id: string, snapshot: Parameters<typeof controller.refreshTabDiskBaseline>[1]) =>
        controller.refreshTabDiskBaseline(id, snapshot),
    };
    host.put("/n/a.md", "rewritten");
    await controller.pollDiskOnce(handlers);
    await settle();
    expect(getActiveDocument(controller.state)).toMatchObject({ text: "rewritten", dirty: false });

    controller.updateActiveDocument("edited");
    host.put("/n/a.md", "rewritten again");
    await controller.pollDiskOnce(handlers);
    expect(getActiveDocument(controller.state)).toMatchObject({ conflict: true, text: "edited" });
    controller.scheduleAutosave(0);
    await settle();
    expect(host.writes).toHaveLength(0);

    host.put("/n/a.md", "edited");
    await controller.pollDiskOnce(handlers);
    expect(getActiveDocument(controller.state)).toMatchObject({ conflict: false, dirty: false, diskModified: host.files.get("/n/a.md")!.modified });
    expect(tabId).toBe(controller.state.activeTabId);
  });

  // A poll reads a file whole only when it may have changed: a new modified time, or (for a tab
  // without edits) a new size under the same time. What each case then does is the usual.
  it.each<[string, (host: ReturnType<typeof createControllerFixture>["host"]) => void, boolean, boolean, Partial<DocumentState>]>([
    ["unchanged", () => {}, false, false, { text: "one", dirty: false, conflict: false }],
    ["unchanged, the tab edited", () => {}, true, false, { text: "edited", dirty: true, conflict: false }],
    ["rewritten", (host) => host.put("/n/a.md", "two"), false, true, { text: "two", dirty: false }],
    ["rewritten, the tab edited", (host) => host.put("/n/a.md", "two"), true, true, { text: "edited", conflict: true }],
    ["rewritten under the same time, longer", (host) => host.putKeepingTime("/n/a.md", "one, then more"), false, true, { text: "one, then more" }],
    ["rewritten under the same time, as long (é is two bytes)", (host) => host.putKeepingTime("/n/a.md", "oé"), false, false, { text: "one" }],
  ])("polls a note %s", async (_case, change, edited, readWhole, after) => {
    const { controller, host } = await openedNote();
    const handlers = {
      onReload: (id: string, path: string) => controller.loadFileIntoTab(id, path),
      onConflict: (id: string) => controller.markTabDiskConflict(id),
      onRefreshBaseline: (id: string, snapshot: Parameters<typeof controller.refreshTabDiskBaseline>[1]) =>
        controller.refreshTabDiskBaseline(id, snapshot),
    };
    if (edited) controller.updateActiveDocument("edited");
    change(host);
    const reads = host.wholeReads.length;
    await controller.pollDiskOnce(handlers);
    await settle();
    expect(host.wholeReads.slice(reads).length > 0).toBe(readWhole);
    expect(getActiveDocument(controller.state)).toMatchObject(after);
  });

  it("polls by reading whole when the look at a file's time fails", async () => {
    const { controller, host } = await openedNote();
    host.readMarkdownFileStart = async () => {
      throw "command read_markdown_file_start not found";
    };
    host.put("/n/a.md", "two");
    await controller.pollDiskOnce({ onReload: (id, path) => controller.loadFileIntoTab(id, path), onConflict: () => {}, onRefreshBaseline: () => {} });
    await settle();
    expect(getActiveDocument(controller.state)).toMatchObject({ text: "two", dirty: false });
  });

  it("drops a poll answer that started before a save finished (no false conflict)", async () => {
    const { controller, host, tabId } = await openedNote();
    const conflicts: string[] = [];
    const handlers = { onReload: () => {}, onConflict: (id: string) => conflicts.push(id), onRefreshBaseline: () => {} };
    const releaseProbe = host.hold("read");
    const polling = controller.pollDiskOnce(handlers);
    controller.updateActiveDocument("saved text");
    await controller.flushSaveTab(tabId);
    controller.updateActiveDocument("typed after the save");
    releaseProbe();
    await polling;
    expect(conflicts).toEqual([]);
    expect(getActiveDocument(controller.state)).toMatchObject({ conflict: false, dirty: true });
  });

  it("keeps text typed while a reload was reading", async () => {
    const { controller, host, tabId } = await openedNote();
    host.put("/n/a.md", "changed outside");
    const releaseRead = host.hold("read");
    const reloading = controller.loadFileIntoTab(tabId, "/n/a.md");
    controller.updateActiveDocument("typed during the read");
    releaseRead();
    await reloading;
    expect(getActiveDocument(controller.state)).toMatchObject({ text: "typed during the read", dirty: true, conflict: true, saving: false });
    expect(host.files.get("/n/a.md")!.text).toBe("changed outside");
  });

  it("keeps a removed file's tab and text, says the file is gone, and notices when it is back", async () => {
    const { controller, host, tabId } = await openedNote();
    const noHandlers = { onReload: () => {}, onConflict: () => {}, onRefreshBaseline: () => {} };
    host.files.delete("/n/a.md");
    await controller.pollDiskOnce(noHandlers);
    controller.updateActiveDocument("x");
    expect(isTabSavable(getActiveDocument(controller.state)!)).toBe(false);
    await controller.flushSaveTab(tabId);
    expect(getActiveDocument(controller.state)).toMatchObject({ text: "x", missing: true, error: null, dirty: true, conflict: false });
    expect(statusTextFor(controller.state)).toBe("file is gone from disk");
    host.put("/n/a.md", "x");
    await controller.pollDiskOnce(noHandlers);
    expect(getActiveDocument(controller.state)).toMatchObject({ missing: false });
  });

  it.each([
    ["the file deleted", (host: ReturnType<typeof createControllerFixture>["host"]) => host.files.delete("/n/a.md"), "mine"],
    ["its folder renamed", (host: ReturnType<typeof createControllerFixture>["host"]) => host.removeFolder("/n"), undefined],
  ])("overwrite after %s", async (_case, remove, onDisk) => {
    const { controller, host, tabId } = await openedNote();
    remove(host);
    controller.updateActiveDocument("mine");
    await controller.flushSaveTab(tabId, { overwrite: true });
    expect(host.files.get("/n/a.md")?.text).toBe(onDisk);
    const document = getActiveDocument(controller.state)!;
    if (onDisk) {
      expect(document).toMatchObject({ text: "mine", dirty: false, missing: false, error: null, diskModified: host.files.get("/n/a.md")!.modified });
    } else {
      expect(document).toMatchObject({ text: "mine", dirty: true, missing: true, error: folderGoneMessage("/n") });
    }
  });
});

describe("typing without copying the text", () => {
  afterEach(() => vi.useRealTimers());

  /** An editor holding `text`: each edit notice hands over a reader, counted when read. */
  async function typingIn(initial = "one") {
    const fixture = createControllerFixture();
    fixture.host.put("/n/a.md", initial);
    await fixture.controller.openPathInWorkspace("/n/a.md");
    const editor = { text: initial, reads: 0 };
    const read = () => {
      editor.reads += 1;
      return { text: editor.text, version: nextTextVersion() };
    };
    const type = (more: string, options?: { dirty?: boolean }) => {
      editor.text += more;
      fixture.controller.noteDocumentEdit("/n/a.md", read, options);
    };
    return { ...fixture, tabId: fixture.controller.state.activeTabId!, editor, type };
  }

  it("marks the tab edited once, then changes nothing per keystroke; autosave reads the text 700 ms after the last key", async () => {
    vi.useFakeTimers();
    const { controller, host, editor, type, store } = await typingIn();
    const changes: unknown[] = [];
    store.sub(tabsStateAtom, () => changes.push(store.get(tabsStateAtom)));
    const timers = vi.spyOn(globalThis, "setTimeout");
    for (let key = 0; key < 20; key += 1) {
      type("x");
      await vi.advanceTimersByTimeAsync(100);
    }
    expect(changes).toHaveLength(1);
    expect(getActiveDocument(controller.state)).toMatchObject({ dirty: true, text: "one" });
    expect(editor.reads).toBe(0);
    expect(host.writes).toHaveLength(0);
    // One timer, woken early now and then, not one per keystroke.
    expect(timers.mock.calls.length).toBeLessThan(8);
    await vi.advanceTimersByTimeAsync(599);
    expect(host.writes).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    await vi.runOnlyPendingTimersAsync();
    expect(host.writes.map((write) => write.text)).toEqual([`one${"x".repeat(20)}`]);
    expect(editor.reads).toBe(1);
    expect(getActiveDocument(controller.state)).toMatchObject({ dirty: false, text: `one${"x".repeat(20)}` });
  });

  it("keeps the tab dirty when keys come during the write, and saves them next", async () => {
    const { controller, host, tabId, type } = await typingIn();
    type(" two");
    const release = host.hold("write");
    const saving = controller.flushSaveTab(tabId);
    type(" three");
    release();
    await saving;
    expect(host.writes[0]!.text).toBe("one two");
    expect(getActiveDocument(controller.state)).toMatchObject({ dirty: true, saving: false });
    await controller.flushSaveTab(tabId);
    expect(host.files.get("/n/a.md")!.text).toBe("one two three");
    expect(getActiveDocument(controller.state)!.dirty).toBe(false);
  });

  it("keeps keys typed while a reload was reading, and reads no text for a dirty tab whose file is unchanged", async () => {
    const { controller, host, tabId, type, editor } = await typingIn();
    const handlers = { onReload: () => {}, onConflict: (id: string) => controller.markTabDiskConflict(id), onRefreshBaseline: () => {} };
    type("!");
    await controller.pollDiskOnce(handlers);
    expect(editor.reads).toBe(0);
    host.put("/n/a.md", "changed outside");
    const releaseRead = host.hold("read");
    const reloading = controller.loadFileIntoTab(tabId, "/n/a.md");
    type(" typed during the read");
    releaseRead();
    await reloading;
    expect(getActiveDocument(controller.state)).toMatchObject({ text: "one! typed during the read", dirty: true, conflict: true });
  });

  it("brings a tab's text in when another tab is shown, also when the tab cannot be saved", async () => {
    const { controller, host, tabId, type, store } = await typingIn();
    controller.markTabDiskConflict(tabId);
    type(" kept");
    host.put("/n/b.md", "bee");
    await controller.openPathInWorkspace("/n/b.md");
    const left = store.get(tabsStateAtom).tabs.find((tab) => tab.id === tabId)!.document;
    expect(left).toMatchObject({ text: "one kept", dirty: true, conflict: true });
    expect(host.writes).toHaveLength(0);
  });

  it("takes an unchanged edit without making a clean tab dirty, and lets a whole text replace pending keys", async () => {
    const { controller, type, editor } = await typingIn();
    type("", { dirty: false });
    expect(getActiveDocument(controller.state)!.dirty).toBe(false);
    type("?");
    controller.updateActiveDocument("from the properties");
    controller.syncTexts();
    expect(editor.reads).toBe(0);
    expect(getActiveDocument(controller.state)).toMatchObject({ text: "from the properties", dirty: true });
  });
});

describe("closing", () => {
  async function twoNotes() {
    const fixture = createControllerFixture();
    fixture.host.put("/n/a.md", "a");
    fixture.host.put("/n/b.md", "b");
    await fixture.controller.openPathInWorkspace("/n/a.md");
    await fixture.controller.openPathInWorkspace("/n/b.md");
    return fixture;
  }

  it("saves a dirty tab before it goes and activates its neighbour", async () => {
    const { controller, host } = await twoNotes();
    const [first, second] = controller.state.tabs;
    await controller.activateTab(first!.id);
    controller.updateActiveDocument("a2");
    await controller.closeTab(first!.id);
    expect(host.files.get("/n/a.md")!.text).toBe("a2");
    expect(controller.state).toEqual({ tabs: [second], activeTabId: second!.id });
  });

  it.each([
    ["cancel", 2, "b"],
    ["discard", 1, "b"],
    ["overwrite", 1, "mine"],
  ] as const)("asks before closing a conflicted dirty tab: %s", async (answer, tabsLeft, onDisk) => {
    const fixture = await twoNotes();
    const { controller, host } = fixture;
    fixture.answer = answer;
    host.put("/n/b.md", "b");
    controller.updateActiveDocument("mine");
    controller.markTabDiskConflict(controller.state.activeTabId!);
    await controller.closeTab(controller.state.activeTabId!);
    expect(fixture.questions).toHaveLength(1);
    expect(fixture.questions[0]!.documents[0]).toMatchObject({ conflict: true, text: "mine" });
    expect(controller.state.tabs).toHaveLength(tabsLeft);
    expect(host.files.get("/n/b.md")!.text).toBe(onDisk);
  });

  it("waits for a save in flight and saves what was typed meanwhile", async () => {
    const { controller, host } = await twoNotes();
    const tabId = controller.state.activeTabId!;
    controller.updateActiveDocument("first");
    const release = host.hold("write");
    const saving = controller.flushSaveTab(tabId);
    controller.updateActiveDocument("second");
    const closing = controller.closeTab(tabId);
    release();
    await Promise.all([saving, closing]);
    expect(host.files.get("/n/b.md")!.text).toBe("second");
    expect(controller.state.tabs).toHaveLength(1);
  });

  it.each([
    ["cancel", false, "outside"],
    ["discard", true, "outside"],
    ["overwrite", true, "mine"],
  ] as const)("asks about edits that cannot be saved before the window closes or the program quits: %s", async (answer, closes, onDisk) => {
    const fixture = await twoNotes();
    const { controller, host } = fixture;
    fixture.answer = answer;
    host.put("/n/a.md", "outside");
    await controller.activateTab(controller.state.tabs[0]!.id);
    controller.updateActiveDocument("mine");
    await controller.flushSaveActive();
    for (const quitting of [false, true]) {
      let held = 0;
      const closing = await controller.prepareWindowClose({ quitting, holdExit: async () => void (held += 1) });
      expect(closing).toBe(closes);
      expect(held).toBe(quitting && !closes ? 1 : 0);
      if (closes) break;
    }
    expect(fixture.questions[0]!.documents.map((document) => document.text)).toEqual(["mine"]);
    expect(host.files.get("/n/a.md")!.text).toBe(onDisk);
    if (closes) expect(readWindowSession("main")!.openPaths).toEqual(["/n/a.md", "/n/b.md"]);
  });

  it("saves dirty tabs and the session when the window closes", async () => {
    const { controller, host } = await twoNotes();
    controller.updateActiveDocument("b2");
    expect(await controller.prepareWindowClose()).toBe(true);
    expect(host.files.get("/n/b.md")!.text).toBe("b2");
    expect(readWindowSession("main")).toMatchObject({ openPaths: ["/n/a.md", "/n/b.md"], activePath: "/n/b.md" });
  });

  // A table cell being typed in holds its text outside the note until a pause in typing.
  it.each([
    ["the window closes", false],
    ["the program quits", true],
    ["its tab closes", null],
  ] as const)("writes text held outside the note into it and saves it when %s", async (_when, quitting) => {
    const { controller, host } = await twoNotes();
    const tabId = controller.state.activeTabId!;
    const release = holdPendingEdits(() => controller.noteDocumentEdit("/n/b.md", () => ({ text: "b and the cell", version: nextTextVersion() })));
    try {
      let held = 0;
      if (quitting === null) await controller.closeTab(tabId);
      else expect(await controller.prepareWindowClose({ quitting, holdExit: async () => void (held += 1) })).toBe(true);
      expect(host.files.get("/n/b.md")!.text).toBe("b and the cell");
      expect(held).toBe(quitting ? 1 : 0);
    } finally {
      release();
    }
  });
});

describe("window session", () => {
  it("restores the saved tabs, skipping missing files, and the active one", async () => {
    localStorage.setItem(
      WINDOW_SESSION_KEY,
      JSON.stringify({
        main: { version: 1, openPaths: ["/n/a.md", "/n/gone.md", "/n/b.md"], activePath: "/n/a.md", updatedAt: 5 },
        "editor-2": { version: 1, openPaths: ["/n/c.md"], activePath: null, updatedAt: 1 },
      }),
    );
    const { controller, host } = createControllerFixture("main");
    host.put("/n/a.md", "a");
    host.put("/n/b.md", "b");
    await controller.restoreWindowSession();
    expect(controller.state.tabs.map((tab) => tab.document.path)).toEqual(["/n/a.md", "/n/b.md"]);
    expect(getActiveDocument(controller.state)!.path).toBe("/n/a.md");
  });

  it("drops the window's entry when its last tab closes, and the key with the last entry", async () => {
    const { controller, host } = createControllerFixture("main");
    host.put("/n/a.md", "a");
    await controller.openPathInWorkspace("/n/a.md");
    controller.persistWindowSession();
    expect(readWindowSessions()).toHaveProperty("main");
    await controller.closeTab(controller.state.activeTabId!);
    controller.persistWindowSession();
    expect(localStorage.getItem(WINDOW_SESSION_KEY)).toBeNull();
  });

  it("restores nothing from a corrupt value and replaces it on the next write", async () => {
    localStorage.setItem(WINDOW_SESSION_KEY, "{not json");
    const { controller, host } = createControllerFixture("main");
    await controller.restoreWindowSession();
    expect(controller.state.tabs).toHaveLength(0);
    host.put("/n/a.md", "a");
    await controller.openPathInWorkspace("/n/a.md");
    controller.persistWindowSession();
    expect(Object.keys(JSON.parse(localStorage.getItem(WINDOW_SESSION_KEY)!))).toEqual(["main"]);
  });

  it.each([
    [null, null],
    [[], null],
    [{}, { version: 1, openPaths: [], activePath: null, updatedAt: 0 }],
    [{ openPaths: ["/a", "", 3, "/b"], activePath: "/c", updatedAt: "x" }, { version: 1, openPaths: ["/a", "/b"], activePath: "/a", updatedAt: 0 }],
    [{ version: 7, openPaths: ["/a", "/b"], activePath: "/b", updatedAt: 9 }, { version: 1, openPaths: ["/a", "/b"], activePath: "/b", updatedAt: 9 }],
  ])("parseWindowSession(%j)", (value, expected) => {
    expect(parseWindowSession(value)).toEqual(expected);
  });
});
