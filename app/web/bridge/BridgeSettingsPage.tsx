// The settings page of the notes bridge: the Notes source, Full Disk Access, the folders to
// mirror, the mirror itself and the state of its sync.

import { CircleAlert, CircleCheck, ExternalLink, FolderOpen, RefreshCw, ShieldAlert } from "lucide-react";
import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import {
  bridgeAppleNotesDisableCmd,
  bridgeAppleNotesEnableCmd,
  bridgeAppleNotesGetStatusCmd,
  bridgeAppleNotesListFoldersCmd,
  bridgeAppleNotesOpenInFinderCmd,
  bridgeAppleNotesProbePermissionsCmd,
  bridgeAppleNotesResyncCmd,
  bridgeAppleNotesSetMappingsCmd,
  bridgeAppleNotesSetSourceEnabledCmd,
  bridgeOpenFullDiskAccessSettingsCmd,
} from "../shell/commands";
import { isMacOS } from "../shell/environment";
import { reportTo } from "../shell/errorSink";
import type { BridgeFolderNode, BridgePermissions, BridgeStatus } from "../shell/hostTypes";
import { getCurrentWindow } from "../shell/platform";
import { Button } from "../shell/ui";
import { BridgeFolderTree } from "./BridgeFolderTree";
import { formatBridgeDate, remapSelectionByFolderName } from "./bridgeModel";
import { SettingsRow, SettingsSection, SettingsSwitchRow, settingsErrorText } from "../appearance/settingsLayout";
import "./bridge.css";

const STATUS_POLL_MS = 2000;
const DEFAULT_MOUNT_NAME = "Orvex - Apple Notes";

/** The shell's focus listener for the page's own window: true when it gained focus. */
export function listenWindowFocus(handler: (focused: boolean) => void): Promise<() => void> {
  return getCurrentWindow().onFocusChanged((payload) => handler(Boolean(payload?.focused)));
}

export function BridgeCallout({
  tone,
  icon,
  children,
}: {
  tone: "warning" | "error";
  icon: ReactNode;
  children: ReactNode;
}) {
  return (
    <div className={`bridge-callout bridge-callout-${tone}`} role={tone === "error" ? "alert" : "status"}>
      {icon}
      <div className="bridge-callout-body">{children}</div>
    </div>
  );
}

const calloutIcon = <CircleAlert className="bridge-callout-icon size-4 shrink-0" aria-hidden="true" />;

function PageButton(props: { onClick: () => void; disabled?: boolean; children: ReactNode }) {
  return (
    <Button type="button" variant="secondary" size="sm" disabled={props.disabled} onClick={props.onClick}>
      {props.children}
    </Button>
  );
}

export function BridgeSettingsPage() {
  if (!isMacOS()) return <p className="bridge-empty-state">Apple Notes bridge is available on macOS only.</p>;
  return <BridgeSettingsPanel />;
}

function BridgeSettingsPanel() {
  const [status, setStatus] = useState<BridgeStatus | null>(null);
  const [permissions, setPermissions] = useState<BridgePermissions | null>(null);
  const [folders, setFolders] = useState<BridgeFolderNode[]>([]);
  const [selectedIds, setSelectedIds] = useState<Set<string>>(() => new Set());
  const [loading, setLoading] = useState(true);
  const [busy, setBusy] = useState(false);
  const [errorText, setErrorText] = useState<string | null>(null);
  const awaitingSystemSettings = useRef(false);
  // The latest values, for steps that read them after awaiting the host.
  const selectedRef = useRef(selectedIds);
  selectedRef.current = selectedIds;
  const foldersRef = useRef(folders);
  foldersRef.current = folders;

  const refreshStatus = useCallback(async (): Promise<BridgeStatus | null> => {
    setErrorText(null);
    try {
      const next = await bridgeAppleNotesGetStatusCmd();
      setStatus(next);
      const mapped = new Set(next.mappedFolderIds);
      selectedRef.current = mapped;
      setSelectedIds(mapped);
      return next;
    } catch (error) {
      setErrorText(settingsErrorText(error, "Could not load bridge status."));
      return null;
    }
  }, []);

  const loadFolders = useCallback(async (previousTree?: BridgeFolderNode[]) => {
    setErrorText(null);
    try {
      const next = await bridgeAppleNotesListFoldersCmd();
      setFolders(next);
      foldersRef.current = next;
      if (previousTree && previousTree.length > 0) {
        const remapped = remapSelectionByFolderName(selectedRef.current, previousTree, next);
        selectedRef.current = remapped;
        setSelectedIds(remapped);
      }
    } catch (error) {
      setErrorText(settingsErrorText(error, "Could not load Apple Notes folders."));
    }
  }, []);

  const checkPermissions = useCallback(async (): Promise<BridgePermissions | null> => {
    setBusy(true);
    setErrorText(null);
    const remembered = foldersRef.current;
    try {
      const next = await bridgeAppleNotesProbePermissionsCmd();
      setPermissions(next);
      await loadFolders(remembered.length > 0 ? remembered : undefined);
      return next;
    } catch (error) {
      setErrorText(settingsErrorText(error, "Could not check permissions."));
      return null;
    } finally {
      setBusy(false);
    }
  }, [loadFolders]);

  const toggleFolder = useCallback((id: string, checked: boolean) => {
    const next = new Set(selectedRef.current);
    if (checked) next.add(id);
    else next.delete(id);
    selectedRef.current = next;
    setSelectedIds(next);
  }, []);

  // Runs one step: busy while it runs (unless told otherwise), its failure shown with its fallback text.
  const runStep = useCallback(async (fallback: string, body: () => Promise<void>, marksBusy = true) => {
    if (marksBusy) setBusy(true);
    setErrorText(null);
    try {
      await body();
    } catch (error) {
      setErrorText(settingsErrorText(error, fallback));
    } finally {
      if (marksBusy) setBusy(false);
    }
  }, []);

  const saveSelection = () =>
    runStep("Could not save folder mappings.", async () => {
      await bridgeAppleNotesSetMappingsCmd([...selectedRef.current]);
      await refreshStatus();
    });

  const changeSource = (on: boolean) =>
    runStep("Could not update Apple Notes bridge.", async () => {
      await bridgeAppleNotesSetSourceEnabledCmd(on);
      await refreshStatus();
      if (on) {
        await checkPermissions();
      } else {
        setPermissions(null);
        setFolders([]);
        foldersRef.current = [];
      }
    });

  const changeMirror = (on: boolean) =>
    runStep("Could not update Finder mirror.", async () => {
      if (on) {
        await bridgeAppleNotesSetMappingsCmd([...selectedRef.current]);
        await bridgeAppleNotesEnableCmd();
      } else {
        await bridgeAppleNotesDisableCmd();
      }
      await refreshStatus();
    });

  const resyncNow = () =>
    runStep("Resync failed.", async () => {
      await bridgeAppleNotesResyncCmd();
      await refreshStatus();
    });

  const openMirror = () => runStep("Could not open bridge folder.", () => bridgeAppleNotesOpenInFinderCmd(), false);

  const openFullDiskAccess = () =>
    runStep(
      "Could not open System Settings.",
      async () => {
        awaitingSystemSettings.current = true;
        await bridgeOpenFullDiskAccessSettingsCmd();
      },
      false,
    );

  // The first load.
  useEffect(() => {
    let live = true;
    void (async () => {
      setLoading(true);
      const first = await refreshStatus();
      if (first?.appleNotesEnabled) {
        try {
          const probed = await bridgeAppleNotesProbePermissionsCmd();
          if (live) setPermissions(probed);
        } catch {
          // The first load says nothing of a failed probe.
        }
        await loadFolders();
      }
      if (live) setLoading(false);
    })();
    return () => {
      live = false;
    };
  }, [refreshStatus, loadFolders]);

  // While a pass runs, the status is read again every two seconds.
  const syncing = status?.syncing ?? false;
  useEffect(() => {
    if (!syncing) return;
    const timer = setInterval(() => void refreshStatus(), STATUS_POLL_MS);
    return () => clearInterval(timer);
  }, [syncing, refreshStatus]);

  // Coming back from System Settings checks the permissions once.
  useEffect(() => {
    let removed = false;
    let remove: (() => void) | null = null;
    void listenWindowFocus((focused) => {
      if (!focused || !awaitingSystemSettings.current) return;
      awaitingSystemSettings.current = false;
      void checkPermissions();
    })
      .then((unlisten) => {
        if (removed) unlisten();
        else remove = unlisten;
      })
      .catch(reportTo("follow the window's focus"));
    return () => {
      removed = true;
      remove?.();
    };
  }, [checkPermissions]);

  const sourceOn = status?.appleNotesEnabled ?? false;
  const accessGranted = permissions?.fullDiskAccess ?? false;
  const mirrorOn = status?.enabled ?? false;
  const mountName = status?.mountDisplayName ?? DEFAULT_MOUNT_NAME;

  return (
    <div className="bridge-settings-panel">
      <SettingsSection title="Source" lead="Read Apple Notes from NoteStore.sqlite and mirror selected folders as Markdown.">
        <SettingsRow label="Apple Notes">
          {(titleId) => (
            <SettingsSwitchRow
              checked={sourceOn}
              disabled={loading || busy}
              onCheckedChange={(on) => void changeSource(on)}
              aria-labelledby={titleId}
            />
          )}
        </SettingsRow>
        {!sourceOn ? (
          <p className="bridge-empty-state">Turn on Apple Notes when you are ready to grant Full Disk Access and choose folders.</p>
        ) : null}
      </SettingsSection>

      {sourceOn ? (
        <>
          <SettingsSection title="Permissions" lead="Full Disk Access lets Orvex read Apple Notes' database in your Library folder.">
            <div className="bridge-card">
              {permissions ? (
                <PermissionsReport permissions={permissions} />
              ) : (
                <p className="bridge-empty-state">Permissions are checked when you turn on Apple Notes or tap Check permissions.</p>
              )}
              <div className="bridge-actions">
                <PageButton disabled={busy} onClick={() => void checkPermissions()}>
                  Check permissions
                </PageButton>
                <PageButton disabled={busy} onClick={() => void openFullDiskAccess()}>
                  <ExternalLink className="size-3.5" aria-hidden="true" />
                  Open Full Disk Access
                </PageButton>
              </div>
            </div>
          </SettingsSection>

          <SettingsSection title="Folders" lead="Only notes inside selected folders and their subfolders are mirrored.">
            <div className="bridge-card bridge-folder-card">
              <BridgeFolderTree nodes={folders} selectedIds={selectedIds} onToggle={toggleFolder} />
              <div className="bridge-actions">
                <PageButton disabled={busy || !accessGranted} onClick={() => void loadFolders()}>
                  <RefreshCw className="size-3.5" aria-hidden="true" />
                  Refresh folders
                </PageButton>
                <PageButton disabled={busy || selectedIds.size === 0} onClick={() => void saveSelection()}>
                  Save selection
                </PageButton>
              </div>
            </div>
          </SettingsSection>

          <SettingsSection title="Finder mirror" lead={`Write read-only Markdown to ~/Library/CloudStorage/${mountName}.`}>
            <SettingsRow label="Mirror in Finder">
              {(titleId) => (
                <SettingsSwitchRow
                  checked={mirrorOn}
                  disabled={loading || busy || !accessGranted || (!mirrorOn && selectedIds.size === 0)}
                  onCheckedChange={(on) => void changeMirror(on)}
                  aria-labelledby={titleId}
                />
              )}
            </SettingsRow>
          </SettingsSection>

          <SettingsSection title="Sync" lead="Mirrored files update when Apple Notes changes.">
            <div className="bridge-card">
              <dl className="bridge-stats">
                <div className="bridge-stat">
                  <dt>Status</dt>
                  <dd>{status?.syncing ? "Syncing…" : "Idle"}</dd>
                </div>
                <div className="bridge-stat">
                  <dt>Mirrored notes</dt>
                  <dd>{status?.noteCount ?? 0}</dd>
                </div>
                <div className="bridge-stat">
                  <dt>Last sync</dt>
                  <dd>{status?.lastSyncAt ? formatBridgeDate(status.lastSyncAt) : "—"}</dd>
                </div>
              </dl>
              {status?.lastError ? (
                <BridgeCallout tone="error" icon={calloutIcon}>
                  <p className="bridge-callout-text">{status.lastError}</p>
                </BridgeCallout>
              ) : null}
              <div className="bridge-actions">
                <PageButton disabled={busy || !mirrorOn} onClick={() => void resyncNow()}>
                  <RefreshCw className="size-3.5" aria-hidden="true" />
                  Resync now
                </PageButton>
                <PageButton disabled={!mirrorOn} onClick={() => void openMirror()}>
                  <FolderOpen className="size-3.5" aria-hidden="true" />
                  Open in Finder
                </PageButton>
              </div>
            </div>
          </SettingsSection>
        </>
      ) : null}

      {errorText ? (
        <BridgeCallout tone="error" icon={calloutIcon}>
          <p className="bridge-callout-text">{errorText}</p>
        </BridgeCallout>
      ) : null}
    </div>
  );
}

function PermissionsReport({ permissions }: { permissions: BridgePermissions }) {
  const granted = permissions.fullDiskAccess;
  return (
    <>
      <span className={`bridge-status-pill ${granted ? "bridge-status-pill-ok" : "bridge-status-pill-warn"}`}>
        {granted ? (
          <CircleCheck className="size-3.5" aria-hidden="true" />
        ) : (
          <ShieldAlert className="size-3.5" aria-hidden="true" />
        )}
        Full Disk Access
        <span className="bridge-status-pill-value">{granted ? "Granted" : "Required"}</span>
      </span>
      {!granted ? (
        <>
          {permissions.notesAccessError ? (
            <BridgeCallout tone="warning" icon={calloutIcon}>
              <p className="bridge-callout-title">Cannot read NoteStore.sqlite</p>
              <p className="bridge-callout-text">{permissions.notesAccessError}</p>
              {permissions.sandboxed ? (
                <p className="bridge-callout-text">
                  This build is running sandboxed. The App Sandbox blocks reads of Apple Notes even with Full Disk Access.
                </p>
              ) : null}
            </BridgeCallout>
          ) : null}
          <ol className="bridge-steps">
            <li>
              In System Settings → Privacy &amp; Security → Full Disk Access, enable{" "}
              <code className="bridge-code">{permissions.appBundlePath || "/Applications/Orvex.app"}</code>.
            </li>
            <li>Quit Orvex completely (⌘Q), then reopen it from /Applications.</li>
            <li>Return here and tap Check permissions.</li>
          </ol>
        </>
      ) : null}
      {!permissions.notesDatabaseExists ? (
        <BridgeCallout tone="warning" icon={calloutIcon}>
          <p className="bridge-callout-text">
            Apple Notes database was not found. Open Notes.app at least once, then check permissions again.
          </p>
        </BridgeCallout>
      ) : null}
    </>
  );
}
