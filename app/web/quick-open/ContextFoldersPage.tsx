// The settings window's Context folders page: the daily-notes folder and its structure, and the
// folders quick open searches (pinned and recent), with pin, unpin, remove, block and unblock.
// Everything it changes is written as settings; the lists it shows derive from the live settings.

import { ChevronDown, ChevronRight, EllipsisVertical } from "lucide-react";
import { useCallback, useEffect, useMemo, useState } from "react";
import { DAILY_NOTE_PATTERNS, isDailyNotePattern } from "../daily-notes/dates";
import { useAppSettings } from "../settings/AppSettingsProvider";
import type { AppSettings } from "../lib/appSettings";
import { dailyNotesDetectSetup, pickFolderDialog } from "../shell/commands";
import { reportTo } from "../shell/errorSink";
import { homeDir } from "../shell/platform";
import { DropdownMenu, DropdownMenuContent, DropdownMenuGroup, DropdownMenuItem, DropdownMenuLabel, DropdownMenuSeparator, DropdownMenuTrigger } from "../shell/ui";
import { contextFolderActionPatch, dailyNotesFolderPatch, type ContextFolderAction } from "./contextFolderActions";
import {
  contextFolderEntries,
  displayWithHome,
  folderName,
  MAX_PINNED_CONTEXT_FOLDERS,
  normalizeFolderKey,
  pinContextFolderPatch,
  splitContextFolderEntries,
  uniqueFolders,
  type ContextFolderEntry,
} from "../lib/contextFolders";
import { readRecentFiles } from "../lib/recentFiles";
import "./contextFoldersPage.css";

const noDrag = { "data-orvex-no-drag": "" };

type RowAction = (entry: ContextFolderEntry) => void;

interface RowContext {
  home: string | null;
  atCap: boolean;
  onPin: RowAction;
  onUnpin: RowAction;
  onRemove: RowAction;
  onBlock: RowAction;
}

/** The folder's name and, below it, its path (the home folder shortened to "~"). */
function FolderLines({ path, home }: { path: string; home: string | null }) {
  return (
    <div className="context-folders-row-main">
      <div className="context-folders-row-title">{folderName(path)}</div>
      <div className="context-folders-row-path" title={path}>
        {displayWithHome(path, home)}
      </div>
    </div>
  );
}

export function ContextFolderRow({ entry, atCap, onPin, onUnpin, onRemove, onBlock, home }: RowContext & { entry: ContextFolderEntry }) {
  const name = folderName(entry.path);
  const pinned = entry.source === "pinned";
  return (
    <li className="context-folders-row" aria-label={`${name}, ${pinned ? "pinned" : "recent"}`}>
      <FolderLines path={entry.path} home={home} />
      <div className="context-folders-row-actions">
        {!pinned && (
          <button type="button" className="context-folders-inline-action" disabled={atCap} onClick={() => onPin(entry)} {...noDrag}>
            pin
          </button>
        )}
        <DropdownMenu>
          <DropdownMenuTrigger className="context-folders-row-menu" aria-label={`Actions for ${name}`} {...noDrag}>
            <EllipsisVertical size={14} aria-hidden="true" />
          </DropdownMenuTrigger>
          <DropdownMenuContent align="end" className="min-w-[14rem]">
            <DropdownMenuGroup>
              <DropdownMenuLabel>folder</DropdownMenuLabel>
              {pinned && (
                <>
                  <DropdownMenuItem onClick={() => onUnpin(entry)}>unpin</DropdownMenuItem>
                  <DropdownMenuSeparator />
                </>
              )}
              <DropdownMenuItem onClick={() => onRemove(entry)}>
                <span className="flex flex-col">
                  <span>remove</span>
                  <span className="text-[11px] text-muted-foreground">hide for now; returns if you open a file here again</span>
                </span>
              </DropdownMenuItem>
              <DropdownMenuSeparator />
              <DropdownMenuItem onClick={() => onBlock(entry)}>
                <span className="flex flex-col">
                  <span>block</span>
                  <span className="text-[11px] text-muted-foreground">won&apos;t return automatically</span>
                </span>
              </DropdownMenuItem>
            </DropdownMenuGroup>
          </DropdownMenuContent>
        </DropdownMenu>
      </div>
    </li>
  );
}

export function ContextFolderGroup({ label, entries, ...row }: RowContext & { label: string; entries: ContextFolderEntry[] }) {
  if (entries.length === 0) return null;
  return (
    <div className="context-folders-group">
      <div className="context-folders-group-heading">
        <span className="context-folders-group-label">{label}</span> <span className="context-folders-group-count">{entries.length}</span>
      </div>
      <ul className="context-folders-list" aria-label={label}>
        {entries.map((entry) => (
          <ContextFolderRow key={normalizeFolderKey(entry.path)} entry={entry} {...row} />
        ))}
      </ul>
    </div>
  );
}

export function BlockedFolderRow({ path, home, onUnblock }: { path: string; home: string | null; onUnblock: (path: string) => void }) {
  return (
    <li className="context-folders-row">
      <FolderLines path={path} home={home} />
      <div className="context-folders-row-actions">
        <button type="button" className="context-folders-inline-action" onClick={() => onUnblock(path)} {...noDrag}>
          unblock
        </button>
      </div>
    </li>
  );
}

function useRecentPaths(): string[] {
  const read = () => readRecentFiles().map((file) => file.path);
  const [paths, setPaths] = useState<string[]>(read);
  useEffect(() => {
    const onFocus = () => setPaths(read());
    window.addEventListener("focus", onFocus);
    return () => window.removeEventListener("focus", onFocus);
  }, []);
  return paths;
}

export default function ContextFoldersPage() {
  const { settings, updateSettings } = useAppSettings();
  const recentPaths = useRecentPaths();
  const [home, setHome] = useState<string | null>(null);
  const [blockedOpen, setBlockedOpen] = useState(false);
  const [detecting, setDetecting] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let alive = true;
    homeDir().then(
      (path) => alive && setHome(path),
      () => alive && setHome(null),
    );
    return () => {
      alive = false;
    };
  }, []);

  const write = useCallback((patch: Partial<AppSettings> | null) => {
    if (patch) void updateSettings(patch).catch(reportTo("save the context folders"));
  }, [updateSettings]);

  const pinned = settings.quickOpenContextFolders;
  const dismissals = settings.quickOpenContextFolderDismissals;
  const suppressions = settings.quickOpenContextFolderSuppressions;
  const entries = useMemo(() => contextFolderEntries(pinned, recentPaths, dismissals, suppressions), [pinned, recentPaths, dismissals, suppressions]);
  const groups = splitContextFolderEntries(entries);
  const blocked = uniqueFolders(suppressions);
  const atCap = groups.pinned.length >= MAX_PINNED_CONTEXT_FOLDERS;

  const act = (action: ContextFolderAction) => (entry: ContextFolderEntry) => write(contextFolderActionPatch(action, settings, entry.path));
  const onRemove = (entry: ContextFolderEntry) =>
    write(contextFolderActionPatch(entry.source === "pinned" ? "remove-pinned" : "remove-automatic", settings, entry.path));

  const addFolder = async () => {
    const { path } = await pickFolderDialog();
    if (!path) return;
    write(pinContextFolderPatch(settings, path));
  };

  const chooseDailyFolder = async () => {
    setError(null);
    const { path } = await pickFolderDialog();
    if (!path) return;
    setDetecting(true);
    try {
      const detection = await dailyNotesDetectSetup(path);
      const pattern = isDailyNotePattern(detection?.pattern) ? detection.pattern : settings.dailyNotesPattern;
      write(dailyNotesFolderPatch(settings, path, pattern));
    } catch (failure) {
      setError(failure instanceof Error ? failure.message : "could not inspect daily notes folder");
    } finally {
      setDetecting(false);
    }
  };

  const folder = settings.dailyNotesFolder;
  return (
    <div className="context-folders-panel">
      <section className="context-folders-daily" aria-label="Daily notes">
        <div className="context-folders-section-heading">
          <div className="context-folders-section-title-line">
            <span className="context-folders-section-title">daily notes</span>
            <span className="context-folders-section-meta">{folder ? "pinned" : "off"}</span>
          </div>
          <div className="context-folders-daily-actions">
            <button type="button" className="context-folders-inline-action" disabled={detecting} onClick={() => void chooseDailyFolder()} {...noDrag}>
              {folder ? "change folder" : "choose folder"}
            </button>
            {folder && (
              <button
                type="button"
                className="context-folders-inline-action"
                onClick={() => write({ dailyNotesFolder: null, dailyNotesOnboardingCompleted: false })}
                {...noDrag}
              >
                clear
              </button>
            )}
          </div>
        </div>
        <div className="context-folders-setting-row">
          <span className="context-folders-setting-label">folder</span>
          <span className="context-folders-setting-value" title={folder ?? undefined}>
            {folder ? displayWithHome(folder, home) : "not set"}
          </span>
        </div>
        <div className="context-folders-setting-row context-folders-daily-pattern">
          <span className="context-folders-setting-label">structure</span>
          <div className="context-folders-setting-control">
            <select
              aria-label="structure"
              value={settings.dailyNotesPattern}
              onChange={(event) => {
                const pattern = event.target.value;
                if (isDailyNotePattern(pattern)) write({ dailyNotesPattern: pattern, dailyNotesOnboardingCompleted: folder !== null });
              }}
              {...noDrag}
            >
              {DAILY_NOTE_PATTERNS.map((option) => (
                <option key={option.pattern} value={option.pattern}>
                  {`${option.label} \u00b7 ${option.example}`}
                </option>
              ))}
            </select>
          </div>
        </div>
        {detecting && <p className="context-folders-cap-note">checking existing daily notes…</p>}
        {error && <p className="context-folders-cap-note context-folders-error">{error}</p>}
      </section>

      <section className="context-folders-scope" aria-label="Context folders">
        <div className="context-folders-section-heading">
          <div className="context-folders-section-title-line">
            <span className="context-folders-section-title">folders</span>
            <span className="context-folders-section-meta" aria-live="polite">
              {groups.pinned.length} pinned · {entries.length} in scope
            </span>
          </div>
          <button type="button" className="context-folders-inline-action" disabled={atCap} onClick={() => void addFolder()} {...noDrag}>
            add folder
          </button>
        </div>
        {entries.length === 0 ? (
          <p className="context-folders-empty">No folders yet. Open a note or add a folder to start searching with ⌘K.</p>
        ) : (
          <div className="context-folders-groups" aria-label="Context folders" role="group">
            {(["pinned", "recent"] as const).map((label) => (
              <ContextFolderGroup
                key={label}
                label={label}
                entries={groups[label]}
                home={home}
                atCap={atCap}
                onPin={act("pin")}
                onUnpin={act("unpin")}
                onRemove={onRemove}
                onBlock={act("block")}
              />
            ))}
          </div>
        )}
        {atCap && <p className="context-folders-cap-note">10 folders max — remove or block one to make room</p>}
      </section>

      {blocked.length > 0 && (
        <div className="context-folders-blocked">
          <button type="button" className="context-folders-disclosure" aria-expanded={blockedOpen} onClick={() => setBlockedOpen((open) => !open)} {...noDrag}>
            {blockedOpen ? (
              <ChevronDown size={12} className="context-folders-disclosure-icon" aria-hidden="true" />
            ) : (
              <ChevronRight size={12} className="context-folders-disclosure-icon" aria-hidden="true" />
            )}
            {`blocked · ${blocked.length}`}
          </button>
          {blockedOpen && (
            <ul className="context-folders-list context-folders-list-blocked">
              {blocked.map((path) => (
                <BlockedFolderRow key={normalizeFolderKey(path)} path={path} home={home} onUnblock={(p) => write(contextFolderActionPatch("unblock", settings, p))} />
              ))}
            </ul>
          )}
        </div>
      )}
    </div>
  );
}
