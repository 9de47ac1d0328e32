import { describe, expect, it, vi } from "vitest";
import { createFakeIpc, flushPromises, installFakeIpc } from "../../test/fakeIpc";
import {
  convertFileSrc,
  getCurrentWindow,
  homeDir,
  installDragRegions,
  invoke,
  isInsideShell,
  listen,
  openUrl,
  subscribe,
  windowLabel,
  type OrvexIpc,
} from "./index";

function ipcAnswering(reply: () => Promise<unknown>): OrvexIpc {
  return { label: "main", invoke: reply, setEventSink: () => {} };
}

async function rejectionOf(promise: Promise<unknown>): Promise<unknown> {
  try {
    await promise;
  } catch (error) {
    return error;
  }
  throw new Error("expected a rejection");
}

describe("invoke", () => {
  it("sends the command and its arguments and resolves with the answer's value", async () => {
    const ipc = installFakeIpc();
    ipc.handle("read_markdown_file", (args) => ({ path: args.path, text: "# hi" }));
    await expect(invoke("read_markdown_file", { path: "/n/a.md" })).resolves.toEqual({ path: "/n/a.md", text: "# hi" });
    expect(ipc.calls).toEqual([{ cmd: "read_markdown_file", args: { path: "/n/a.md" } }]);
  });

  it("rejects with the host's error string itself", async () => {
    const ipc = installFakeIpc();
    ipc.handle("write_markdown_file", () => {
      throw "file changed on disk";
    });
    expect(await rejectionOf(invoke("write_markdown_file", {}))).toBe("file changed on disk");
    expect(await rejectionOf(invoke("no_such_command"))).toBe("command no_such_command not found");
  });

  it.each([
    ["undefined reply", () => Promise.resolve(undefined)],
    ["non-JSON text", () => Promise.resolve("<html>")],
    ["JSON that is no envelope", () => Promise.resolve('{"value":1}')],
    ["error without text", () => Promise.resolve('{"ok":false,"error":3}')],
    ["an array", () => Promise.resolve("[true]")],
    ["an Error from WebKit", () => Promise.reject(new Error("handler failed"))],
    ["a thrown bridge", () => { throw new TypeError("boom"); }],
  ])("rejects with a string for %s", async (_name, reply) => {
    window.__ORVEX_IPC__ = ipcAnswering(reply as () => Promise<unknown>);
    const error = await rejectionOf(invoke("settings_get"));
    expect(typeof error).toBe("string");
    expect(error).toMatch(/^the host gave no answer to settings_get/);
  });

  it("accepts an envelope that arrives already parsed, and a missing value as null", async () => {
    window.__ORVEX_IPC__ = ipcAnswering(() => Promise.resolve({ ok: true, value: [1, 2] }));
    await expect(invoke("x")).resolves.toEqual([1, 2]);
    window.__ORVEX_IPC__ = ipcAnswering(() => Promise.resolve('{"ok":true}'));
    await expect(invoke("x")).resolves.toBeNull();
  });

  it("rejects with a clear string outside the shell", async () => {
    expect(isInsideShell()).toBe(false);
    expect(windowLabel()).toBeNull();
    expect(await rejectionOf(invoke("settings_get"))).toBe("settings_get: not running inside the Orvex shell");
    expect(typeof (await rejectionOf(listen("settings_changed", () => {})))).toBe("string");
    expect(typeof (await rejectionOf(getCurrentWindow().close()))).toBe("string");
    expect(subscribe("x", () => {})).toBeTypeOf("function");
  });
});

describe("events", () => {
  it("delivers parsed payloads of the events listened for, once per handler", async () => {
    const ipc = installFakeIpc();
    const first = vi.fn();
    const second = vi.fn();
    const unlistenFirst = await listen("settings_changed", first);
    await listen("settings_changed", second);
    expect(ipc.listenerCount("settings_changed")).toBe(1);

    ipc.emit("settings_changed", { settings: { fontSize: 16 } });
    expect(first).toHaveBeenCalledWith({ settings: { fontSize: 16 } });
    expect(second).toHaveBeenCalledTimes(1);

    unlistenFirst();
    unlistenFirst();
    ipc.emit("settings_changed", { settings: {} });
    expect(first).toHaveBeenCalledTimes(1);
    expect(second).toHaveBeenCalledTimes(2);
    expect(ipc.emit("orvex://menu", { action: "save" })).toBe(false);
  });

  it("drops the host registration when the last handler goes", async () => {
    const ipc = installFakeIpc();
    const unlisten = await listen("orvex://menu", () => {});
    unlisten();
    await flushPromises();
    expect(ipc.argsOf("plugin:event|unlisten")).toEqual([{ event: "orvex://menu", eventId: 1 }]);
    expect(ipc.listenerCount("orvex://menu")).toBe(0);
  });

  it("keeps an unsubscribed handler silent even before the host confirmed the registration", async () => {
    const ipc = installFakeIpc();
    let confirm: (id: number) => void = () => {};
    ipc.handle("plugin:event|listen", () => new Promise<number>((resolve) => (confirm = resolve)));
    // The host keeps its registration until the unlisten is answered, which here never happens.
    let unlistened = false;
    ipc.handle("plugin:event|unlisten", () => {
      unlistened = true;
      return new Promise(() => {});
    });
    const handler = vi.fn();
    const unsubscribe = subscribe("orvex://menu", handler);
    unsubscribe();
    confirm(7);
    await flushPromises(10);
    expect(unlistened).toBe(true);
    expect(ipc.argsOf("plugin:event|unlisten")).toEqual([{ event: "orvex://menu", eventId: 7 }]);
    expect(ipc.emit("orvex://menu", { action: "save" })).toBe(true);
    expect(handler).not.toHaveBeenCalled();
  });

  it("rejects listen with the host's string and lets a later listener try again", async () => {
    const ipc = installFakeIpc("settings");
    ipc.handle("plugin:event|listen", () => {
      throw 'plugin:event|listen not allowed on window "settings"';
    });
    expect(await rejectionOf(listen("settings_changed", () => {}))).toBe('plugin:event|listen not allowed on window "settings"');
    ipc.handle("plugin:event|listen", () => 3);
    const handler = vi.fn();
    await listen("settings_changed", handler);
    ipc.emit("settings_changed", { settings: {} });
    expect(handler).toHaveBeenCalledTimes(1);
    expect(ipc.argsOf("plugin:event|listen")).toHaveLength(2);
  });

  it("survives a payload that is not JSON and a handler that throws", async () => {
    let sink: (event: string, payload: string) => void = () => {};
    const fake = createFakeIpc();
    window.__ORVEX_IPC__ = { ...fake, setEventSink: (next) => (sink = next), invoke: fake.invoke };
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const good = vi.fn();
    await listen("x", () => {
      throw new Error("bad handler");
    });
    await listen("x", good);
    sink("x", "{not json");
    expect(good).not.toHaveBeenCalled();
    sink("x", "[1]");
    expect(good).toHaveBeenCalledWith([1]);
    expect(error).toHaveBeenCalledTimes(2);
  });
});

describe("window, opener and local files", () => {
  it("sends each window operation to the window facility", async () => {
    const ipc = installFakeIpc("editor-2");
    for (const op of ["close", "destroy", "start_dragging", "set_title", "toggle_maximize"]) {
      ipc.handle(`plugin:window|${op}`, () => null);
    }
    const current = getCurrentWindow();
    expect(current.label).toBe("editor-2");
    await current.close();
    await current.destroy();
    await current.startDragging();
    await current.setTitle("notes.md");
    await current.toggleMaximize();
    expect(ipc.calls.map((call) => [call.cmd, call.args])).toEqual([
      ["plugin:window|close", {}],
      ["plugin:window|destroy", {}],
      ["plugin:window|start_dragging", {}],
      ["plugin:window|set_title", { title: "notes.md" }],
      ["plugin:window|toggle_maximize", {}],
    ]);
  });

  it("hands the window's own events to their handlers", async () => {
    const ipc = installFakeIpc();
    const closeRequested = vi.fn();
    const dropped = vi.fn();
    const focus = vi.fn();
    const current = getCurrentWindow();
    await current.onCloseRequested(closeRequested);
    await current.onDragDrop(dropped);
    await current.onFocusChanged(focus);
    ipc.emit("shell://close-requested", { reason: "quit" });
    ipc.emit("shell://drag-drop", { type: "drop", paths: ["/a.md"], position: { x: 1, y: 2 } });
    ipc.emit("shell://focus-changed", { focused: false });
    expect(closeRequested).toHaveBeenCalledWith({ reason: "quit" });
    expect(dropped).toHaveBeenCalledWith({ type: "drop", paths: ["/a.md"], position: { x: 1, y: 2 } });
    expect(focus).toHaveBeenCalledWith({ focused: false });
  });

  it("opens URLs through the opener and asks for the home folder", async () => {
    const ipc = installFakeIpc();
    ipc.handle("plugin:opener|open_url", (args) => {
      if (!String(args.url).startsWith("https:")) throw "url not allowed";
      return null;
    });
    ipc.handle("plugin:path|resolve_directory", () => "/home/me");
    await openUrl("https://example.org/");
    expect(await rejectionOf(openUrl("file:///etc/passwd"))).toBe("url not allowed");
    expect(ipc.argsOf("plugin:opener|open_url")[0]).toEqual({ url: "https://example.org/" });
    await expect(homeDir()).resolves.toBe("/home/me");
    expect(ipc.argsOf("plugin:path|resolve_directory")).toEqual([{ directory: "home" }]);
  });

  it.each([
    ["/home/me/notes/a b.png", "asset://localhost/%2Fhome%2Fme%2Fnotes%2Fa%20b.png"],
    ["/tmp/#1?x=%.mp4", "asset://localhost/%2Ftmp%2F%231%3Fx%3D%25.mp4"],
    ["/home/me/café.jpg", "asset://localhost/%2Fhome%2Fme%2Fcaf%C3%A9.jpg"],
  ])("convertFileSrc(%j)", (path, url) => {
    expect(convertFileSrc(path)).toBe(url);
  });
});

describe("drag regions", () => {
  function setUp() {
    document.body.innerHTML = `
      <header data-orvex-drag-region><span id="title">Notes</span><button id="btn"><i id="icon"></i></button>
        <div data-orvex-no-drag><span id="nodrag">x</span></div><a id="link" href="#">l</a></header>
      <main id="outside">body</main>`;
    const ipc = installFakeIpc();
    ipc.handle("plugin:window|start_dragging", () => null);
    ipc.handle("plugin:window|toggle_maximize", () => null);
    const remove = installDragRegions(document);
    return { ipc, remove };
  }

  function press(id: string, init: MouseEventInit = {}) {
    const event = new MouseEvent("mousedown", { bubbles: true, cancelable: true, button: 0, detail: 1, ...init });
    document.getElementById(id)!.dispatchEvent(event);
    return event;
  }

  it.each([
    ["title", { detail: 1 }, "plugin:window|start_dragging"],
    ["title", { detail: 2 }, "plugin:window|toggle_maximize"],
    ["title", { button: 2 }, null],
    ["btn", {}, null],
    ["icon", {}, null],
    ["nodrag", {}, null],
    ["link", {}, null],
    ["outside", {}, null],
  ] as const)("press on #%s %j → %s", async (id, init, expected) => {
    const { ipc, remove } = setUp();
    const event = press(id, init);
    await flushPromises();
    expect(ipc.calls.map((call) => call.cmd)).toEqual(expected ? [expected] : []);
    expect(event.defaultPrevented).toBe(expected !== null);
    remove();
  });

  it("does nothing outside the shell or once removed", async () => {
    const { ipc, remove } = setUp();
    remove();
    press("title");
    delete window.__ORVEX_IPC__;
    installDragRegions(document)();
    press("title");
    await flushPromises();
    expect(ipc.calls).toEqual([]);
  });
});
