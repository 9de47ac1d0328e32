import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it, vi } from "vitest";
import { flushPromises, installFakeIpc } from "../test/fakeIpc";
import { DEFAULT_APP_SETTINGS } from "../lib/appSettings";
import * as commands from "./commands";
import { base64Of, hostApi } from "./hostApi";
import { closeCurrentWindow, currentWindowLabel, getWindowAdapter, interceptWindowClose } from "./windowAdapter";

type Call = () => Promise<unknown>;

// What each wrapper sends: [call, command, argument object].
const wrapperCases: Array<[string, Call, string, Record<string, unknown>]> = [
  ["openMarkdownDialog()", () => commands.openMarkdownDialog(), "open_markdown_dialog", { defaultFolder: null }],
  ["openMarkdownDialog(folder)", () => commands.openMarkdownDialog("/n"), "open_markdown_dialog", { defaultFolder: "/n" }],
  ["canvasPickFileDialog(mode)", () => commands.canvasPickFileDialog("image"), "canvas_pick_file_dialog", { mode: "image", defaultFolder: null }],
  ["canvasPickFileDialog(mode, folder)", () => commands.canvasPickFileDialog("note", "/n"), "canvas_pick_file_dialog", { mode: "note", defaultFolder: "/n" }],
  ["pickFolderDialog()", () => commands.pickFolderDialog(), "pick_folder_dialog", {}],
  ["markdownDropResolve(paths)", () => commands.markdownDropResolve(["/a.md"]), "markdown_drop_resolve", { paths: ["/a.md"] }],
  ["newMarkdownFileDialog()", () => commands.newMarkdownFileDialog(), "new_markdown_file_dialog", { defaultFolder: null }],
  ["newCanvasFileDialog(folder)", () => commands.newCanvasFileDialog("/n"), "new_canvas_file_dialog", { defaultFolder: "/n" }],
  ["readFileDataUrl(path)", () => commands.readFileDataUrl("/a.png"), "read_file_data_url", { path: "/a.png" }],
  ["listFolderEntries(folder)", () => commands.listFolderEntries("/n"), "list_folder_entries", { folderPath: "/n", dirRelPath: null }],
  ["listFolderEntries(folder, rel)", () => commands.listFolderEntries("/n", "sub"), "list_folder_entries", { folderPath: "/n", dirRelPath: "sub" }],
  ["readMarkdownFile(path)", () => commands.readMarkdownFile("/a.md"), "read_markdown_file", { path: "/a.md" }],
  [
    "files.readTextStart",
    () => hostApi.files.readTextStart("/a.md", 4096, 17),
    "read_markdown_file_start",
    { path: "/a.md", maxBytes: 4096, knownModified: 17 },
  ],
  [
    "writeMarkdownFile(args)",
    () => commands.writeMarkdownFile({ path: "/a.md", text: "x", expectedModified: 5, overwrite: false }),
    "write_markdown_file",
    { args: { path: "/a.md", text: "x", expectedModified: 5, overwrite: false } },
  ],
  [
    "writeAttachmentFile(args)",
    () => commands.writeAttachmentFile({ directory: "/n/assets", fileName: "a.png", bytes: [1] }),
    "write_attachment_file",
    { args: { directory: "/n/assets", fileName: "a.png", bytes: [1] } },
  ],
  ["takePendingOpenFile()", () => commands.takePendingOpenFile(), "take_pending_open_file", {}],
  ["updatesCheck()", () => commands.updatesCheck(), "updates_check", {}],
  ["updatesDownloadAndInstall()", () => commands.updatesDownloadAndInstall(), "updates_download_and_install", {}],
  ["appRelaunch()", () => commands.appRelaunch(), "app_relaunch", {}],
  ["quickOpenSetScope(paths)", () => commands.quickOpenSetScope(["/n"]), "quick_open_set_scope", { paths: ["/n"] }],
  ["quickOpenSearch(query)", () => commands.quickOpenSearch("da"), "quick_open_search", { query: "da", folderFilter: null, limit: null }],
  ["quickOpenSearch(query, filter, limit)", () => commands.quickOpenSearch("da", "/n", 20), "quick_open_search", { query: "da", folderFilter: "/n", limit: 20 }],
  ["quickOpenRecordOpen(path)", () => commands.quickOpenRecordOpen("/a.md"), "quick_open_record_open", { path: "/a.md" }],
  ["linksTargets(folder)", () => commands.linksTargets("/n"), "links_targets", { folderPath: "/n" }],
  ["linksResolve(folder, target)", () => commands.linksResolve("/n", "a"), "links_resolve", { folderPath: "/n", target: "a", fromRelPath: null }],
  ["createMarkdownFile(path, text)", () => commands.createMarkdownFile("/a.md", "# A"), "create_markdown_file", { path: "/a.md", text: "# A" }],
  ["dailyNotesDetectSetup(folder)", () => commands.dailyNotesDetectSetup("/n"), "daily_notes_detect_setup", { folderPath: "/n" }],
  [
    "dailyNotesOpenToday({folder, pattern})",
    () => commands.dailyNotesOpenToday({ folderPath: "/n", pattern: "YYYY-MM-DD" }),
    "daily_notes_open_today",
    { folderPath: "/n", pattern: "YYYY-MM-DD", localDate: null },
  ],
  ["appRevealInFinder(path)", () => commands.appRevealInFinder("/a.md"), "app_reveal_in_finder", { filePath: "/a.md" }],
  ["appOpenPath(path)", () => commands.appOpenPath("/a.pdf"), "app_open_path", { filePath: "/a.pdf" }],
  ["createEditorWindow()", () => commands.createEditorWindow(), "create_editor_window", { path: null }],
  ["appOpenSettings()", () => commands.appOpenSettings(), "app_open_settings", { category: null }],
  ["appOpenSettings(category)", () => commands.appOpenSettings("appearance"), "app_open_settings", { category: "appearance" }],
  ["settingsListSystemFonts()", () => commands.settingsListSystemFonts(), "settings_list_system_fonts", {}],
  ["appSetWindowTitle(title)", () => commands.appSetWindowTitle("a.md"), "app_set_window_title", { title: "a.md" }],
  ["appOpenExternal(url)", () => commands.appOpenExternal("https://example.org"), "app_open_external", { url: "https://example.org" }],
  ["settingsSet(partial)", () => commands.settingsSet({ fontSize: 16 }), "settings_set", { partial: { fontSize: 16 } }],
  ["links.resolve", () => hostApi.links.resolve("/n", "a", "x.md"), "links_resolve", { folderPath: "/n", target: "a", fromRelPath: "x.md" }],
  ["files.createFile", () => hostApi.files.createFile("/a.canvas", "{}"), "create_markdown_file", { path: "/a.canvas", text: "{}" }],
  ["files.createLinkedNote", () => hostApi.files.createLinkedNote("/n/a.md", "# a", "/n"), "create_markdown_file", { path: "/n/a.md", text: "# a", within: "/n" }],
  [
    "files.writeAttachment",
    () => hostApi.files.writeAttachment("/n/assets", "a.bin", new Uint8Array([1, 2, 255])),
    "write_attachment_file",
    { args: { directory: "/n/assets", fileName: "a.bin", bytes: [1, 2, 255] } },
  ],
  [
    "files.writeAttachment(file)",
    () => hostApi.files.writeAttachment("/n/assets", "a.png", new File([new Uint8Array([1, 2, 255])], "a.png", { type: "image/png" })),
    "write_attachment_file",
    { args: { directory: "/n/assets", fileName: "a.png", bytesBase64: "AQL/" } },
  ],
  ["files.listFolder", () => hostApi.files.listFolder("/n", null), "list_folder_entries", { folderPath: "/n", dirRelPath: null }],
  ["theme.readStylesheets()", () => hostApi.theme.readStylesheets(), "theme_read_stylesheets", { input: { expandThemeAssets: false } }],
  [
    "theme.readStylesheets({expand})",
    () => hostApi.theme.readStylesheets({ expandThemeAssets: true }),
    "theme_read_stylesheets",
    { input: { expandThemeAssets: true } },
  ],
  ["theme.writeStylesheets", () => hostApi.theme.writeStylesheets("a", "b"), "theme_write_stylesheets", { colorsCss: "a", typographyCss: "b" }],
  [
    "theme.writeGeneratedStylesheets",
    () => hostApi.theme.writeGeneratedStylesheets("a", "b"),
    "theme_write_generated_stylesheets",
    { colorsCss: "a", typographyCss: "b" },
  ],
  ["theme.listProfiles", () => hostApi.theme.listProfiles(), "theme_list_profiles", {}],
  ["theme.createUserProfile", () => hostApi.theme.createUserProfile("Mine"), "theme_create_user_profile", { displayName: "Mine" }],
  ["theme.supportFiles", () => hostApi.theme.supportFiles(), "theme_support_files", {}],
  ["theme.readBackgroundVideo", () => hostApi.theme.readBackgroundVideo(), "theme_read_background_video", {}],
];

// The host's commands and their argument keys, as the host's own test reads them too.
const hostCommandsFixture = JSON.parse(
  readFileSync(join(__dirname, "../../../tests/fixtures/host-commands.json"), "utf8"),
) as Record<string, string[]>;

describe("command declarations", () => {
  it("names the host's commands with the host's argument keys", () => {
    expect(commands.HOST_COMMANDS).toEqual(hostCommandsFixture);
  });

  it("sends each command only argument keys the host reads", async () => {
    for (const [name, call, cmd] of wrapperCases) {
      const ipc = installFakeIpc();
      ipc.handle(cmd, () => ({ settings: {} }));
      await call();
      for (const sent of ipc.calls) {
        expect(hostCommandsFixture[sent.cmd], `${name} sends ${sent.cmd}`).toBeDefined();
        const extra = Object.keys(sent.args as Record<string, unknown>).filter((key) => !hostCommandsFixture[sent.cmd].includes(key));
        expect(extra, `${name}: keys ${sent.cmd} does not read`).toEqual([]);
      }
    }
  });
});

describe("command wrappers", () => {
  it.each(wrapperCases)("%s sends %s with its arguments", async (_name, call, cmd, args) => {
    const ipc = installFakeIpc();
    ipc.handle(cmd, () => ({ settings: {} }));
    await call();
    expect(ipc.calls).toEqual([{ cmd, args }]);
  });

  it("hands the host's error string back unchanged", async () => {
    const ipc = installFakeIpc();
    ipc.handle("write_markdown_file", () => {
      throw "file changed on disk";
    });
    await expect(commands.writeMarkdownFile({ path: "/a", text: "", expectedModified: 1, overwrite: false })).rejects.toBe(
      "file changed on disk",
    );
    await expect(commands.pickFolderDialog()).rejects.toBe("command pick_folder_dialog not found");
  });

  it("fills settings answers from the defaults and normalises them", async () => {
    const ipc = installFakeIpc();
    ipc.handle("settings_get", () => ({ settings: { fontSize: 18, lightTheme: "nord", themeEditorMode: "bogus" } }));
    const { settings } = await commands.settingsGet();
    expect(Object.keys(settings).sort()).toEqual(Object.keys(DEFAULT_APP_SETTINGS).sort());
    expect(settings).toMatchObject({ fontSize: 18, lightTheme: "orvex-light", themeEditorMode: "ui", diskThemeProfile: "generated" });
    ipc.handle("settings_get", () => null);
    expect((await commands.settingsGet()).settings).toEqual(DEFAULT_APP_SETTINGS);
  });
});

describe("host API", () => {
  it("reads only the text of a file", async () => {
    const ipc = installFakeIpc();
    ipc.handle("read_markdown_file", () => ({ path: "/a.md", text: "hello", modified: 1, readOnly: false }));
    await expect(hostApi.files.readText("/a.md")).resolves.toEqual({ text: "hello" });
  });

  it("answers {ok} from openExternal and never rejects", async () => {
    const ipc = installFakeIpc();
    ipc.handle("app_open_external", (args) => {
      if (String(args.url).startsWith("javascript:")) throw "failed to open url: refused";
      return null;
    });
    await expect(hostApi.app.openExternal("https://example.org")).resolves.toEqual({ ok: true });
    await expect(hostApi.app.openExternal("javascript:alert(1)")).resolves.toEqual({ ok: false });
    delete window.__ORVEX_IPC__;
    await expect(hostApi.app.openExternal("https://example.org")).resolves.toEqual({ ok: false });
  });

  it("keeps the context-menu members as operations that resolve at once", async () => {
    const ipc = installFakeIpc();
    await expect(hostApi.properties.openContextMenu(1, 2, "text")).resolves.toBeUndefined();
    await expect(hostApi.table.openContextMenu(1, 2)).resolves.toBeUndefined();
    expect(ipc.calls).toEqual([]);
  });
});

describe("event subscriptions", () => {
  it("passes normalised settings of settings_changed", async () => {
    const ipc = installFakeIpc();
    const callback = vi.fn();
    commands.onSettingsChanged(callback);
    await flushPromises();
    ipc.emit("settings_changed", { settings: { fontSize: 20 } });
    expect(callback).toHaveBeenCalledWith({ ...DEFAULT_APP_SETTINGS, fontSize: 20 });
  });

  it("stops a menu callback unsubscribed before the shell confirmed the listener", async () => {
    const ipc = installFakeIpc();
    let confirm: (id: number) => void = () => {};
    ipc.handle("plugin:event|listen", () => new Promise<number>((resolve) => (confirm = resolve)));
    ipc.handle("plugin:event|unlisten", () => new Promise(() => {}));
    const callback = vi.fn();
    const unsubscribe = commands.onMenuAction(callback);
    unsubscribe();
    confirm(1);
    await flushPromises(10);
    expect(ipc.emit("orvex://menu", { action: "save" })).toBe(true);
    expect(callback).not.toHaveBeenCalled();
  });

  it("passes the menu action", async () => {
    const ipc = installFakeIpc();
    const callback = vi.fn();
    commands.onMenuAction(callback);
    await flushPromises();
    ipc.emit("orvex://menu", { action: "togglePreview" });
    ipc.emit("orvex://menu", {});
    expect(callback.mock.calls).toEqual([["togglePreview"]]);
  });

  it("shares one theme_stylesheets_changed listener and calls back without arguments", async () => {
    const ipc = installFakeIpc();
    commands.installThemeStylesheetsListener();
    const first = vi.fn();
    const second = vi.fn();
    const unsubscribeFirst = commands.onThemeStylesheetsChanged(first);
    commands.onThemeStylesheetsChanged(second);
    await flushPromises();
    expect(ipc.argsOf("plugin:event|listen")).toEqual([{ event: "theme_stylesheets_changed" }]);
    ipc.emit("theme_stylesheets_changed", { profile: "dark" });
    unsubscribeFirst();
    ipc.emit("theme_stylesheets_changed", { profile: "dark" });
    expect(first.mock.calls).toEqual([[]]);
    expect(second.mock.calls).toEqual([[], []]);
  });

  it("listenAppEvent delivers payloads and stays silent when registration fails", async () => {
    const ipc = installFakeIpc();
    const handler = vi.fn();
    const unlisten = await commands.listenAppEvent("orvex://open-file", handler);
    ipc.emit("orvex://open-file", { path: "/a.md" });
    unlisten();
    expect(handler).toHaveBeenCalledWith({ path: "/a.md" });
    vi.spyOn(console, "warn").mockImplementation(() => {});
    ipc.handle("plugin:event|listen", () => {
      throw "denied";
    });
    const silent = await commands.listenAppEvent("orvex://menu", handler);
    expect(silent).toBeTypeOf("function");
  });
});

describe("window adapter", () => {
  it("sets the title through the window facility on Linux and reads the label", async () => {
    const ipc = installFakeIpc("editor-4");
    ipc.handle("plugin:window|set_title", () => null);
    ipc.handle("plugin:window|close", () => null);
    await getWindowAdapter().setTitle("a.md");
    await closeCurrentWindow();
    expect(ipc.calls.map((call) => [call.cmd, call.args])).toEqual([
      ["plugin:window|set_title", { title: "a.md" }],
      ["plugin:window|close", {}],
    ]);
    expect(currentWindowLabel()).toBe("editor-4");
  });

  it("uses the host's title command on macOS", async () => {
    vi.spyOn(navigator, "userAgent", "get").mockReturnValue("Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)");
    const ipc = installFakeIpc();
    ipc.handle("app_set_window_title", () => null);
    await getWindowAdapter().setTitle("a.md");
    expect(ipc.calls).toEqual([{ cmd: "app_set_window_title", args: { title: "a.md" } }]);
  });

  it("intercepts a close request: waits for the callback, then destroys", async () => {
    const ipc = installFakeIpc();
    ipc.handle("plugin:window|destroy", () => null);
    const order: string[] = [];
    let finish: () => void = () => {};
    await interceptWindowClose(
      () =>
        new Promise<void>((resolve) => {
          order.push("flush started");
          finish = () => {
            order.push("flush done");
            resolve();
          };
        }),
    );
    ipc.emit("shell://close-requested", {});
    ipc.emit("shell://close-requested", {});
    await flushPromises();
    expect(ipc.argsOf("plugin:window|destroy")).toHaveLength(0);
    finish();
    await flushPromises();
    expect(order).toEqual(["flush started", "flush done"]);
    expect(ipc.argsOf("plugin:window|destroy")).toHaveLength(1);
  });

  it("calls a quit off when the window stays open, and holds the quit that arrives while a close is being decided", async () => {
    const ipc = installFakeIpc();
    for (const op of ["destroy", "hold_exit", "cancel_exit"]) ipc.handle(`plugin:window|${op}`, () => null);
    let decide: (keep: boolean) => void = () => {};
    const seen: boolean[] = [];
    await interceptWindowClose(
      (_request, control) =>
        new Promise<boolean>((resolve) => {
          seen.push(control.quitting);
          decide = (keep) => resolve(!keep);
        }),
    );
    ipc.emit("shell://close-requested", { reason: "close" });
    await flushPromises();
    ipc.emit("shell://close-requested", { reason: "quit" });
    await flushPromises();
    expect(ipc.argsOf("plugin:window|hold_exit")).toHaveLength(1);
    decide(true);
    await flushPromises();
    expect(ipc.argsOf("plugin:window|cancel_exit")).toHaveLength(1);
    expect(ipc.argsOf("plugin:window|destroy")).toHaveLength(0);

    // A plain close kept open does not touch the quit; a quit let through destroys the window.
    ipc.emit("shell://close-requested", { reason: "close" });
    await flushPromises();
    decide(true);
    await flushPromises();
    expect(ipc.argsOf("plugin:window|cancel_exit")).toHaveLength(1);
    ipc.emit("shell://close-requested", { reason: "quit" });
    await flushPromises();
    decide(false);
    await flushPromises();
    expect(seen).toEqual([false, false, true]);
    expect(ipc.argsOf("plugin:window|destroy")).toHaveLength(1);
  });

  it("keeps the window open when the callback answers false", async () => {
    const ipc = installFakeIpc();
    ipc.handle("plugin:window|destroy", () => null);
    await interceptWindowClose(() => false);
    ipc.emit("shell://close-requested", {});
    await flushPromises();
    expect(ipc.argsOf("plugin:window|destroy")).toHaveLength(0);
  });
});

describe("base64Of", () => {
  const every = Uint8Array.from({ length: 256 }, (_, i) => i);
  // A pasted photo is megabytes of bytes that do not compress.
  const large = Uint8Array.from({ length: 3 * 1024 * 1024 + 1 }, (_, i) => (i * 2654435761) >>> 24);
  it.each([
    ["an empty file", new Uint8Array([])],
    ["one byte", new Uint8Array([255])],
    ["two bytes", new Uint8Array([1, 2])],
    ["every byte value", every],
    ["3 MB and one byte", large],
  ])("reads %s as the Base64 text of its bytes", async (_name, bytes) => {
    expect(await base64Of(new Blob([bytes], { type: "image/png" }))).toBe(Buffer.from(bytes).toString("base64"));
  });

  // What the engine's reader may hand back: WebKit answers an empty file with "data:" alone.
  it.each([
    ["data:", ""],
    ["data:image/png;base64,AQL/", "AQL/"],
    ["data:;base64,", ""],
    ["data:text/plain,abc", null],
    ["AQL/", null],
    [null, null],
  ])("a reader result %j gives %j", async (result, expected) => {
    class FakeReader {
      result: string | null = null;
      error: DOMException | null = null;
      onload: (() => void) | null = null;
      onerror: (() => void) | null = null;
      readAsDataURL() {
        this.result = result;
        queueMicrotask(() => this.onload?.());
      }
    }
    vi.stubGlobal("FileReader", FakeReader);
    try {
      const read = base64Of(new Blob([]));
      if (expected === null) await expect(read).rejects.toBe("could not read the file: the engine gave no Base64 data URL");
      else expect(await read).toBe(expected);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it("rejects with a plain message when the file cannot be read", async () => {
    class FailingReader {
      result = null;
      error = new DOMException("The file was removed", "NotFoundError");
      onload: (() => void) | null = null;
      onerror: (() => void) | null = null;
      readAsDataURL() {
        queueMicrotask(() => this.onerror?.());
      }
    }
    vi.stubGlobal("FileReader", FailingReader);
    try {
      await expect(base64Of(new Blob([new Uint8Array([1])]))).rejects.toBe("could not read the file: The file was removed");
    } finally {
      vi.unstubAllGlobals();
    }
  });
});
