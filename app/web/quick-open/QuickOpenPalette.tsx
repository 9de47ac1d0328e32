// The quick-open palette: one modal dialog showing the search list, the daily-note calendar or the
// first-time daily-notes setup. It renders the stores and calls the controller for every action.

import { useAtomValue } from "jotai";
import {
  BookOpenIcon,
  CalendarDaysIcon,
  ChevronLeftIcon,
  ChevronRightIcon,
  EyeIcon,
  FilePlusIcon,
  FileTextIcon,
  FolderIcon,
  PaletteIcon,
  SettingsIcon,
  XIcon,
} from "lucide-react";
import { Fragment, useEffect, useMemo, useRef, type KeyboardEvent } from "react";
import {
  addDays,
  addMonths,
  calendarCells,
  DAILY_NOTE_PATTERNS,
  dailyNoteRelPath,
  formatLongDate,
  formatMonthTitle,
  isDailyNotePattern,
  todayLocalDate,
} from "../daily-notes/dates";
import { NO_DRAG_ATTRIBUTE } from "../shell/platform";
import {
  Command,
  CommandEmpty,
  CommandGroup,
  CommandInput,
  CommandItem,
  CommandList,
  CommandSeparator,
  CommandShortcut,
  Dialog,
  DialogContent,
  DialogTitle,
} from "../shell/ui";
import {
  dailyNotesCalendarAtom,
  dailyNotesSetupAtom,
  dailyNotesSetupPatternAtom,
  quickOpenFolderFilterAtom,
  quickOpenIndexingAtom,
  quickOpenOpenAtom,
  quickOpenQueryAtom,
  quickOpenSectionsAtom,
  quickOpenSettingsAtom,
} from "./atoms";
import { folderFilterLabel, type QuickOpenEntry } from "./entries";
import "./quickOpen.css";
import { useQuickOpen, type QuickOpenController } from "./useQuickOpen";
import { reportTo } from "../shell/errorSink";

const noDrag = { [NO_DRAG_ATTRIBUTE]: "" };
const WEEKDAY_HEADS = ["su", "mo", "tu", "we", "th", "fr", "sa"];

export function quickOpenEntryIcon(entry: QuickOpenEntry) {
  if (entry.kind === "folder") return <FolderIcon className="size-4" />;
  if (entry.kind === "daily-date") return <CalendarDaysIcon className="size-4" />;
  if (entry.kind === "command") {
    switch (entry.icon) {
      case "note":
        return <FilePlusIcon className="size-4" />;
      case "calendar":
        return <CalendarDaysIcon className="size-4" />;
      case "settings":
        return <SettingsIcon className="size-4" />;
      case "folder":
        return <FolderIcon className="size-4" />;
      case "preview":
        return <EyeIcon className="size-4" />;
      case "reading":
        return <BookOpenIcon className="size-4" />;
      case "theme":
        return <PaletteIcon className="size-4" />;
    }
  }
  return <FileTextIcon className="size-4" />;
}

// Failures of the chosen action are not shown by the palette (it may be closed already).
const report = (promise: Promise<unknown>) => void promise.catch(reportTo("finish the quick open action"));

function QuickOpenList({ controller }: { controller: QuickOpenController }) {
  const query = useAtomValue(quickOpenQueryAtom);
  const folderFilter = useAtomValue(quickOpenFolderFilterAtom);
  const sections = useAtomValue(quickOpenSectionsAtom);
  const indexing = useAtomValue(quickOpenIndexingAtom);
  const label = folderFilterLabel(folderFilter);
  const field = useRef<HTMLInputElement>(null);

  // A folder chosen with the mouse leaves the focus on the list, and the clear button goes away
  // under it: the search field takes the focus back, so typing and Backspace act on it again.
  useEffect(() => {
    field.current?.focus();
  }, [folderFilter]);

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Backspace" && query === "" && folderFilter) {
      event.preventDefault();
      controller.setQuickOpenFolderFilter(null);
    }
  };

  return (
    <Command shouldFilter={false} loop>
      <CommandInput ref={field} autoFocus placeholder="Search files, commands, or dates..." value={query} onValueChange={controller.setQuickOpenQuery} onKeyDown={onKeyDown} />
      {folderFilter && (
        <div className="flex items-center gap-2 px-3 pb-1 text-xs text-muted-foreground">
          <span className="rounded-md border border-border/40 bg-muted/40 px-2 py-1">In: {label}</span>
          <button type="button" className="quick-open-filter-clear" onClick={() => controller.setQuickOpenFolderFilter(null)} {...noDrag}>
            <XIcon size={14} />
            clear
          </button>
        </div>
      )}
      <CommandList className="max-h-[min(52vh,520px)]">
        {indexing && <div className="px-3 py-2 text-xs text-muted-foreground">Indexing…</div>}
        <CommandEmpty>No results found.</CommandEmpty>
        {sections.map((section, index) => (
          <Fragment key={section.section}>
            {index > 0 && <CommandSeparator />}
            <CommandGroup heading={section.section}>
              {section.entries.map((entry) => (
                <CommandItem key={entry.id} value={entry.id} onSelect={() => report(controller.handleQuickOpenSelect(entry))}>
                  {quickOpenEntryIcon(entry)}
                  <span className="flex min-w-0 flex-1 flex-col">
                    <span className="truncate">{entry.title}</span>
                    {entry.subtitle && (
                      <span className="truncate text-xs text-muted-foreground group-data-[selected=true]/command-item:text-foreground/80">
                        {entry.subtitle}
                      </span>
                    )}
                  </span>
                  {entry.shortcut && <CommandShortcut>{entry.shortcut}</CommandShortcut>}
                </CommandItem>
              ))}
            </CommandGroup>
          </Fragment>
        ))}
      </CommandList>
      <div className="quick-open-manage-footer">
        <button type="button" className="quick-open-manage-link" onClick={() => report(controller.manageContextFolders())} {...noDrag}>
          manage context folders…
        </button>
      </div>
    </Command>
  );
}

export function DailyNotesCalendarDialog({ controller }: { controller: QuickOpenController }) {
  const calendar = useAtomValue(dailyNotesCalendarAtom);
  const open = useAtomValue(quickOpenOpenAtom);
  const settings = useAtomValue(quickOpenSettingsAtom);
  const setupPattern = useAtomValue(dailyNotesSetupPatternAtom);
  const element = useRef<HTMLDivElement>(null);
  const cursor = calendar.cursorDate;
  const pattern = isDailyNotePattern(settings.dailyNotesPattern) ? settings.dailyNotesPattern : setupPattern;
  const cells = useMemo(() => calendarCells(cursor, todayLocalDate()), [cursor]);
  const title = formatMonthTitle(cursor);
  const relPath = dailyNoteRelPath(pattern, cursor);

  useEffect(() => {
    if (open && calendar.open) element.current?.focus();
  }, [open, calendar.open]);

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.metaKey || event.ctrlKey || event.altKey) return;
    let next: string | null = null;
    switch (event.key) {
      case "ArrowLeft":
        next = addDays(cursor, -1);
        break;
      case "ArrowRight":
        next = addDays(cursor, 1);
        break;
      case "ArrowUp":
        next = addDays(cursor, -7);
        break;
      case "ArrowDown":
        next = addDays(cursor, 7);
        break;
      case "PageUp":
        next = addMonths(cursor, event.shiftKey ? -12 : -1);
        break;
      case "PageDown":
        next = addMonths(cursor, event.shiftKey ? 12 : 1);
        break;
      case "t":
      case "T":
        next = todayLocalDate();
        break;
      case "Enter":
        event.preventDefault();
        report(controller.openDailyCalendarDate(cursor));
        return;
      case "Escape":
        event.preventDefault();
        event.stopPropagation();
        controller.closeDailyNotesCalendar();
        return;
      default:
        return;
    }
    event.preventDefault();
    controller.setDailyNotesCalendarCursor(next);
  };

  return (
    <div ref={element} className="quick-open-calendar" tabIndex={-1} role="application" aria-label="daily note calendar" onKeyDown={onKeyDown}>
      <div className="quick-open-calendar-header">
        <button type="button" className="quick-open-calendar-nav" aria-label="previous month" onClick={() => controller.setDailyNotesCalendarCursor(addMonths(cursor, -1))} {...noDrag}>
          <ChevronLeftIcon size={14} />
        </button>
        <div className="quick-open-calendar-title">
          <h2 id="quick-open-calendar-month">{title}</h2>
          <p>{formatLongDate(cursor)}</p>
        </div>
        <button type="button" className="quick-open-calendar-nav" aria-label="next month" onClick={() => controller.setDailyNotesCalendarCursor(addMonths(cursor, 1))} {...noDrag}>
          <ChevronRightIcon size={14} />
        </button>
      </div>
      <div className="quick-open-calendar-grid" role="grid" aria-labelledby="quick-open-calendar-month">
        {WEEKDAY_HEADS.map((head) => (
          <div key={head} className="quick-open-calendar-weekday">
            {head}
          </div>
        ))}
        {cells.map((cell) => {
          const selected = cell.localDate === cursor;
          const classes = ["quick-open-calendar-day", !cell.inMonth && "is-outside", cell.isToday && "is-today", selected && "is-selected"].filter(Boolean).join(" ");
          return (
            <button
              key={cell.localDate}
              type="button"
              role="gridcell"
              tabIndex={-1}
              aria-selected={selected}
              className={classes}
              data-date={cell.localDate}
              onClick={() => report(controller.openDailyCalendarDate(cell.localDate))}
              {...noDrag}
            >
              {cell.day}
            </button>
          );
        })}
      </div>
      <div className="quick-open-calendar-footer">
        <span title={relPath}>{relPath}</span>
        <button type="button" onClick={() => controller.setDailyNotesCalendarCursor(todayLocalDate())} {...noDrag}>
          today
        </button>
        <button type="button" onClick={controller.closeDailyNotesCalendar} {...noDrag}>
          back
        </button>
      </div>
    </div>
  );
}

export function DailyNotesSetupDialog({ controller }: { controller: QuickOpenController }) {
  const setup = useAtomValue(dailyNotesSetupAtom);
  const pattern = useAtomValue(dailyNotesSetupPatternAtom);
  const datePhrase = setup.pendingLocalDate ? formatLongDate(setup.pendingLocalDate) : "today's note";
  const detected = setup.detection?.pattern ?? null;
  return (
    <div className="quick-open-daily-setup">
      <div className="quick-open-daily-header">
        <CalendarDaysIcon className="size-4" />
        <div>
          <h2>open daily note</h2>
          <p>choose where {datePhrase} should live</p>
        </div>
      </div>
      <div className="quick-open-daily-folder">
        <div>
          <span className="quick-open-daily-caption">folder</span>
          <span className="quick-open-daily-path" title={setup.folderPath ?? undefined}>
            {setup.folderPath ?? "no folder chosen"}
          </span>
        </div>
        <button type="button" onClick={() => report(controller.chooseDailyNotesFolder())} {...noDrag}>
          {setup.folderPath ? "change" : "choose folder"}
        </button>
      </div>
      {setup.detecting && <p className="quick-open-daily-note">checking existing daily notes…</p>}
      {setup.error && <p className="quick-open-daily-error">{setup.error}</p>}
      {setup.folderPath && !setup.detecting && (
        <div className="quick-open-daily-patterns">
          {detected && (
            <button type="button" className="quick-open-daily-pattern quick-open-daily-pattern-primary" onClick={() => report(controller.completeDailyNotesSetup(pattern))} {...noDrag}>
              <span>use detected structure</span>
              <small>{setup.detection?.sampleRelPath ?? dailyNoteRelPath(pattern, "2026-06-11")}</small>
            </button>
          )}
          {DAILY_NOTE_PATTERNS.map((choice) => (
            <button key={choice.pattern} type="button" className="quick-open-daily-pattern" onClick={() => report(controller.completeDailyNotesSetup(choice.pattern))} {...noDrag}>
              <span>{choice.label}</span>
              <small>{choice.example}</small>
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

export function QuickOpenPalette() {
  const controller = useQuickOpen();
  const open = useAtomValue(quickOpenOpenAtom);
  const setup = useAtomValue(dailyNotesSetupAtom);
  const calendar = useAtomValue(dailyNotesCalendarAtom);
  const className = calendar.open && !setup.open
    ? "overflow-hidden rounded-xl! p-0 quick-open-calendar-dialog top-1/3 max-w-[232px] -translate-y-0 data-closed:animate-none data-open:animate-none sm:max-w-[232px]"
    : "overflow-hidden rounded-xl! p-0 top-1/3 max-w-2xl -translate-y-0 sm:max-w-2xl";
  return (
    <Dialog open={open} onOpenChange={(next) => !next && controller.closeQuickOpen()}>
      <DialogContent showCloseButton={false} className={className} data-testid="quick-open-palette">
        <DialogTitle className="sr-only">quick open</DialogTitle>
        {setup.open ? (
          <DailyNotesSetupDialog controller={controller} />
        ) : calendar.open ? (
          <DailyNotesCalendarDialog controller={controller} />
        ) : (
          <QuickOpenList controller={controller} />
        )}
      </DialogContent>
    </Dialog>
  );
}
