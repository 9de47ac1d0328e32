import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { BridgeFolderNode, BridgePermissions, BridgeStatus } from "../shell/hostTypes";
import { installFakeIpc, type FakeIpc } from "../test/fakeIpc";
import { BridgeFolderTree } from "./BridgeFolderTree";
import { BridgeSettingsPage } from "./BridgeSettingsPage";
import { flattenFolderTree, remapSelectionByFolderName } from "./bridgeModel";

const MAC = "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15";

const node = (id: string, name: string, children: BridgeFolderNode[] = [], parentId: string | null = null) => ({
  id,
  name,
  parentId,
  children,
});

interface Host {
  ipc: FakeIpc;
  status: BridgeStatus;
  permissions: BridgePermissions;
  folders: BridgeFolderNode[];
  fail: Record<string, string>;
}

function installHost(status: Partial<BridgeStatus> = {}, permissions: Partial<BridgePermissions> = {}): Host {
  const ipc = installFakeIpc("settings");
  const host: Host = {
    ipc,
    status: {
      enabled: false,
      appleNotesEnabled: true,
      extensionInstalled: true,
      mappedFolderIds: [],
      noteCount: 0,
      lastSyncAt: null,
      lastError: null,
      syncing: false,
      mountDisplayName: "Orvex - Apple Notes",
      ...status,
    },
    permissions: {
      fullDiskAccess: true,
      appBundlePath: "/Applications/Orvex.app",
      notesDatabasePath: "/home/u/Library/Group Containers/group.com.apple.notes/NoteStore.sqlite",
      notesDatabaseExists: true,
      notesAccessError: null,
      sandboxed: false,
      ...permissions,
    },
    folders: [node("w", "Work", [node("p", "Projects", [node("d", "Deep", [node("e", "Deeper", [], "d")], "p")], "w")]), node("h", "Home")],
    fail: {},
  };
  const answer = (cmd: string, value: () => unknown) =>
    ipc.handle(cmd, () => {
      if (host.fail[cmd] !== undefined) throw host.fail[cmd];
      return value();
    });
  answer("bridge_apple_notes_get_status_cmd", () => ({ ...host.status }));
  answer("bridge_apple_notes_probe_permissions_cmd", () => ({ ...host.permissions }));
  answer("bridge_apple_notes_list_folders_cmd", () => host.folders);
  answer("bridge_apple_notes_set_mappings_cmd", () => null);
  answer("bridge_apple_notes_enable_cmd", () => {
    host.status.enabled = true;
    return null;
  });
  answer("bridge_apple_notes_disable_cmd", () => {
    host.status.enabled = false;
    return null;
  });
  answer("bridge_apple_notes_resync_cmd", () => null);
  answer("bridge_apple_notes_open_in_finder_cmd", () => null);
  answer("bridge_open_full_disk_access_settings_cmd", () => null);
  answer("bridge_apple_notes_set_source_enabled_cmd", () => null);
  return host;
}

async function settle() {
  for (let i = 0; i < 10; i++) await act(async () => {});
}

const count = (host: Host, cmd: string) => host.ipc.calls.filter((c) => c.cmd === cmd).length;
const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;
const switchOf = (label: string) => screen.getByRole("switch", { name: label });

// Rendering the whole page is slow on a loaded machine: each test may take longer than the default.
describe("BridgeSettingsPage", { timeout: 30000 }, () => {
  beforeEach(() => {
    vi.spyOn(navigator, "userAgent", "get").mockReturnValue(MAC);
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it("offers nothing but a note outside macOS", () => {
    vi.spyOn(navigator, "userAgent", "get").mockReturnValue("Mozilla/5.0 (X11; Linux x86_64)");
    const host = installHost();
    render(<BridgeSettingsPage />);
    expect(screen.getByText("Apple Notes bridge is available on macOS only.")).toBeTruthy();
    expect(host.ipc.calls).toHaveLength(0);
  });

  it("loads status, permissions and folders, and a failed probe on the first load stays silent", async () => {
    const host = installHost({ mappedFolderIds: ["p"] });
    host.fail.bridge_apple_notes_probe_permissions_cmd = "probe failed";
    render(<BridgeSettingsPage />);
    await settle();
    expect(count(host, "bridge_apple_notes_list_folders_cmd")).toBe(1);
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByText("Permissions are checked when you turn on Apple Notes or tap Check permissions.")).toBeTruthy();
    expect((screen.getByRole("checkbox", { name: "Projects" }) as HTMLInputElement).checked).toBe(true);
    // Depth 2 starts closed.
    expect(screen.getByRole("button", { name: "Collapse Projects" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Expand Deep" })).toBeTruthy();
    expect(screen.queryByRole("checkbox", { name: "Deeper" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Expand Deep" }));
    expect(screen.getByRole("checkbox", { name: "Deeper" })).toBeTruthy();
    expect(button("Refresh folders").disabled).toBe(true);
  });

  it("shows what is missing when access is not granted", async () => {
    installHost({}, { fullDiskAccess: false, notesAccessError: "open(NoteStore.sqlite) denied", sandboxed: true, appBundlePath: "", notesDatabaseExists: false });
    render(<BridgeSettingsPage />);
    await settle();
    expect(screen.getByText("Required")).toBeTruthy();
    expect(screen.getByText("Cannot read NoteStore.sqlite")).toBeTruthy();
    expect(screen.getByText("open(NoteStore.sqlite) denied")).toBeTruthy();
    expect(screen.getByText(/This build is running sandboxed/)).toBeTruthy();
    expect(screen.getByText("/Applications/Orvex.app").className).toBe("bridge-code");
    expect(screen.getByText("Quit Orvex completely (⌘Q), then reopen it from /Applications.")).toBeTruthy();
    expect(screen.getByText(/Apple Notes database was not found/)).toBeTruthy();
    expect(switchOf("Mirror in Finder").hasAttribute("data-disabled")).toBe(true);
  });

  it("saves the ticked folders, then turns the mirror on and polls while it syncs", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: false });
    const host = installHost();
    render(<BridgeSettingsPage />);
    await settle();
    expect(button("Save selection").disabled).toBe(true);
    fireEvent.click(screen.getByRole("checkbox", { name: "Home" }));
    fireEvent.click(screen.getByRole("checkbox", { name: "Work" }));
    await settle();
    fireEvent.click(button("Save selection"));
    await settle();
    expect(host.ipc.argsOf("bridge_apple_notes_set_mappings_cmd")).toEqual([{ folderIds: ["h", "w"] }]);
    // The refresh after saving replaces the ticks with what is stored (nothing, here).
    expect((screen.getByRole("checkbox", { name: "Home" }) as HTMLInputElement).checked).toBe(false);

    host.status.mappedFolderIds = ["w"];
    fireEvent.click(screen.getByRole("checkbox", { name: "Work" }));
    await settle();
    host.status.syncing = true;
    fireEvent.click(switchOf("Mirror in Finder"));
    await settle();
    expect(host.ipc.argsOf("bridge_apple_notes_set_mappings_cmd").at(-1)).toEqual({ folderIds: ["w"] });
    expect(count(host, "bridge_apple_notes_enable_cmd")).toBe(1);
    expect(screen.getByText("Syncing…")).toBeTruthy();

    const before = count(host, "bridge_apple_notes_get_status_cmd");
    await act(async () => void vi.advanceTimersByTime(2000));
    await settle();
    expect(count(host, "bridge_apple_notes_get_status_cmd")).toBe(before + 1);
    host.status = { ...host.status, syncing: false, noteCount: 12, lastError: "failed to write note file: Is a directory" };
    await act(async () => void vi.advanceTimersByTime(2000));
    await settle();
    expect(screen.getByText("Idle")).toBeTruthy();
    expect(screen.getByText("12")).toBeTruthy();
    expect(screen.getByRole("alert").textContent).toBe("failed to write note file: Is a directory");
    const after = count(host, "bridge_apple_notes_get_status_cmd");
    await act(async () => void vi.advanceTimersByTime(6000));
    expect(count(host, "bridge_apple_notes_get_status_cmd")).toBe(after);

    // Mirroring: resync and open work; open stays available while busy.
    expect(button("Resync now").disabled).toBe(false);
    fireEvent.click(button("Open in Finder"));
    await settle();
    expect(count(host, "bridge_apple_notes_open_in_finder_cmd")).toBe(1);
  });

  it("shows host messages word for word, and the fallback for a blank rejection", async () => {
    const host = installHost({ enabled: true, mappedFolderIds: ["w"] });
    render(<BridgeSettingsPage />);
    await settle();
    host.fail.bridge_apple_notes_resync_cmd = "failed to spawn thread";
    fireEvent.click(button("Resync now"));
    await settle();
    expect(screen.getByRole("alert").textContent).toBe("failed to spawn thread");
    host.fail.bridge_apple_notes_disable_cmd = "  ";
    fireEvent.click(switchOf("Mirror in Finder"));
    await settle();
    expect(screen.getByRole("alert").textContent).toBe("Could not update Finder mirror.");
    expect(count(host, "bridge_apple_notes_get_status_cmd")).toBe(1);  // failed steps sent nothing after their failure
  });

  it("checks permissions once when the window comes back from System Settings, keeping ticks by name", async () => {
    const host = installHost({ mappedFolderIds: ["p"] });
    render(<BridgeSettingsPage />);
    await settle();
    host.ipc.emit("shell://focus-changed", { focused: true });
    await settle();
    expect(count(host, "bridge_apple_notes_probe_permissions_cmd")).toBe(1);

    fireEvent.click(button("Open Full Disk Access"));
    await settle();
    expect(count(host, "bridge_open_full_disk_access_settings_cmd")).toBe(1);
    host.folders = [node("w2", "Work", [node("p2", "Projects", [], "w2")])];
    host.ipc.emit("shell://focus-changed", { focused: false });
    host.ipc.emit("shell://focus-changed", { focused: true });
    await settle();
    host.ipc.emit("shell://focus-changed", { focused: true });
    await settle();
    expect(count(host, "bridge_apple_notes_probe_permissions_cmd")).toBe(2);
    expect((screen.getByRole("checkbox", { name: "Projects" }) as HTMLInputElement).checked).toBe(true);
  });

  it("turning the source off clears permissions and folders", async () => {
    const host = installHost();
    render(<BridgeSettingsPage />);
    await settle();
    host.status.appleNotesEnabled = false;
    fireEvent.click(switchOf("Apple Notes"));
    await settle();
    expect(host.ipc.argsOf("bridge_apple_notes_set_source_enabled_cmd")).toEqual([{ enabled: false }]);
    expect(screen.queryByText("Permissions")).toBeNull();
    expect(screen.getByText("Turn on Apple Notes when you are ready to grant Full Disk Access and choose folders.")).toBeTruthy();
  });
});

describe("bridge page helpers", () => {
  it("flattens in pre-order and remaps a selection by folder name", () => {
    const oldTree = [node("1", "A", [node("2", "B")]), node("3", "C")];
    const newTree = [node("x", "A", [node("y", "A")]), node("z", "B")];
    expect(flattenFolderTree(oldTree).map((n) => n.id)).toEqual(["1", "2", "3"]);
    expect([...remapSelectionByFolderName(["1", "2", "3", "unknown"], oldTree, newTree)]).toEqual(["y", "z"]);
  });

  it("tells how many folders are selected while none are loaded", () => {
    const { rerender } = render(<BridgeFolderTree nodes={[]} selectedIds={new Set(["a"])} onToggle={() => {}} />);
    expect(screen.getByText("1 folder selected. Refresh folders to show the tree and verify names.")).toBeTruthy();
    rerender(<BridgeFolderTree nodes={[]} selectedIds={new Set(["a", "b", "c"])} onToggle={() => {}} />);
    expect(screen.getByText("3 folders selected. Refresh folders to show the tree and verify names.")).toBeTruthy();
    rerender(<BridgeFolderTree nodes={[]} selectedIds={new Set()} onToggle={() => {}} />);
    const empty = screen.getByText("No folders loaded yet. Grant Full Disk Access, then refresh folders.");
    expect(within(empty.parentElement!).getAllByText(/./)).toHaveLength(1);
  });
});
