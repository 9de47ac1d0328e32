// Local calendar dates for daily notes: "YYYY-MM-DD" texts in the page's time zone, the daily-note
// patterns and the note paths they give (the host builds the same paths), the free-text date words
// the quick-open palette understands, the calendar's month grid and the display forms.

export type DailyNotePattern = "YYYY/MM/DD" | "YYYY/MM/YYYY-MM-DD-dddd" | "YYYY-MM-DD";

export const DAILY_NOTE_PATTERN_IDS: readonly DailyNotePattern[] = ["YYYY/MM/DD", "YYYY/MM/YYYY-MM-DD-dddd", "YYYY-MM-DD"];

export const DAILY_NOTE_PATTERNS: ReadonlyArray<{ pattern: DailyNotePattern; label: string; example: string }> = [
  { pattern: "YYYY/MM/DD", label: "year / month / day.md", example: "2026/06/11.md" },
  { pattern: "YYYY/MM/YYYY-MM-DD-dddd", label: "year / month / dated day.md", example: "2026/06/2026-06-11-Thursday.md" },
  { pattern: "YYYY-MM-DD", label: "flat daily files", example: "2026-06-11.md" },
];

export const WEEKDAY_NAMES = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"] as const;

export const MONTH_NAMES = [
  "January",
  "February",
  "March",
  "April",
  "May",
  "June",
  "July",
  "August",
  "September",
  "October",
  "November",
  "December",
] as const;

/** Lower-cased full names and their first three letters -> weekday index (0 is Sunday). */
export const WEEKDAY_INDEX: ReadonlyMap<string, number> = new Map(
  WEEKDAY_NAMES.flatMap((name, index) => [
    [name.toLowerCase(), index],
    [name.slice(0, 3).toLowerCase(), index],
  ]),
);

/** Lower-cased full names and their first three letters -> month number 1..12. */
export const MONTH_NUMBER: ReadonlyMap<string, number> = new Map(
  MONTH_NAMES.flatMap((name, index) => [
    [name.toLowerCase(), index + 1],
    [name.slice(0, 3).toLowerCase(), index + 1],
  ]),
);

export interface CalendarCell {
  localDate: string;
  day: number;
  inMonth: boolean;
  isToday: boolean;
  isSelected: boolean;
}

export const LOCAL_DATE_ERROR = "localDate must be YYYY-MM-DD";
const LOCAL_DATE_FORM = /^(\d{4})-(\d{2})-(\d{2})$/;

export function padTwo(value: number): string {
  return String(value).padStart(2, "0");
}

export function formatLocalDate(date: Date): string {
  return `${date.getFullYear()}-${padTwo(date.getMonth() + 1)}-${padTwo(date.getDate())}`;
}

/** Local midnight of the day, when the numbers name a real day (years below 100 never do). */
function localMidnight(year: number, month: number, day: number): Date | null {
  if (![year, month, day].every(Number.isInteger)) return null;
  const date = new Date(year, month - 1, day);
  return date.getFullYear() === year && date.getMonth() === month - 1 && date.getDate() === day ? date : null;
}

export function parseLocalDate(text: string): Date | null {
  const match = typeof text === "string" ? LOCAL_DATE_FORM.exec(text) : null;
  if (!match) return null;
  return localMidnight(Number(match[1]), Number(match[2]), Number(match[3]));
}

export function localDateFromParts(year: number, month: number, day: number): string | null {
  const date = localMidnight(year, month, day);
  return date ? formatLocalDate(date) : null;
}

export function isDailyNotePattern(value: unknown): value is DailyNotePattern {
  return typeof value === "string" && (DAILY_NOTE_PATTERN_IDS as readonly string[]).includes(value);
}

export function todayLocalDate(now: Date = new Date()): string {
  return formatLocalDate(now);
}

/** The day a local date names; throws for a text of another form or a day that does not exist. */
function requireDay(localDate: string): Date {
  const date = parseLocalDate(localDate);
  if (!date) throw new Error(LOCAL_DATE_ERROR);
  return date;
}

export function addDays(localDate: string, days: number): string {
  const date = requireDay(localDate);
  return formatLocalDate(new Date(date.getFullYear(), date.getMonth(), date.getDate() + days));
}

/** Keeps the day of the month, cut to the target month's length (Jan 31 + 1 month = Feb 28). */
export function addMonths(localDate: string, months: number): string {
  const date = requireDay(localDate);
  const first = new Date(date.getFullYear(), date.getMonth() + months, 1);
  const monthLength = new Date(first.getFullYear(), first.getMonth() + 1, 0).getDate();
  return formatLocalDate(new Date(first.getFullYear(), first.getMonth(), Math.min(date.getDate(), monthLength)));
}

/** "Thursday, Jun 11, 2026". */
export function formatLongDate(localDate: string): string {
  const date = requireDay(localDate);
  const month = MONTH_NAMES[date.getMonth()]!.slice(0, 3);
  return `${WEEKDAY_NAMES[date.getDay()]}, ${month} ${date.getDate()}, ${date.getFullYear()}`;
}

/** "June 2026". */
export function formatMonthTitle(localDate: string): string {
  const date = requireDay(localDate);
  return `${MONTH_NAMES[date.getMonth()]} ${date.getFullYear()}`;
}

export function normalizeDateQuery(query: string): string {
  return String(query ?? "")
    .trim()
    .toLowerCase()
    .replace(/[.,]+$/, "")
    .replace(/\s+/g, " ")
    // The optional words are taken whole when present (a lookahead and a back-reference make them
    // atomic), so a bare "daily note" is not cut down to "note".
    .replace(/^(?:open )?(?:daily|journal)(?=((?: note)?))\1(?=((?: for| on)?))\2 /, "")
    .replace(/^date /, "")
    .trim();
}

/** The local date a query names ("tomorrow", "next fri", "jun 11", "2026/6/1"), or null. */
export function parseDailyDateQuery(query: string, reference: Date = new Date()): { localDate: string } | null {
  const text = normalizeDateQuery(query);
  if (text.length === 0) return null;
  const today = todayLocalDate(reference);
  const answer = (localDate: string | null) => (localDate ? { localDate } : null);

  if (text === "today") return answer(today);
  if (text === "tomorrow" || text === "tmr") return answer(addDays(today, 1));
  if (text === "yesterday") return answer(addDays(today, -1));

  const numeric = /^(\d{4})[-/](\d{1,2})[-/](\d{1,2})$/.exec(text);
  if (numeric) return answer(localDateFromParts(Number(numeric[1]), Number(numeric[2]), Number(numeric[3])));

  const weekday = /^(?:(next|last) )?([a-z]+)$/.exec(text);
  const weekdayIndex = weekday ? WEEKDAY_INDEX.get(weekday[2]!) : undefined;
  if (weekday && weekdayIndex !== undefined) {
    let delta = weekdayIndex - requireDay(today).getDay();
    if (weekday[1] === "next") {
      if (delta <= 0) delta += 7;
    } else if (weekday[1] === "last") {
      if (delta >= 0) delta -= 7;
    } else if (delta < 0) {
      delta += 7;
    }
    return answer(addDays(today, delta));
  }

  const year = (text_: string | undefined) => (text_ ? Number(text_) : reference.getFullYear());
  const monthFirst = /^([a-z]+) (\d{1,2})(?: (\d{4}))?$/.exec(text);
  const monthOfFirst = monthFirst ? MONTH_NUMBER.get(monthFirst[1]!) : undefined;
  if (monthFirst && monthOfFirst !== undefined) {
    return answer(localDateFromParts(year(monthFirst[3]), monthOfFirst, Number(monthFirst[2])));
  }

  const dayFirst = /^(\d{1,2}) ([a-z]+)(?: (\d{4}))?$/.exec(text);
  const monthOfDay = dayFirst ? MONTH_NUMBER.get(dayFirst[2]!) : undefined;
  if (dayFirst && monthOfDay !== undefined) {
    return answer(localDateFromParts(year(dayFirst[3]), monthOfDay, Number(dayFirst[1])));
  }
  return null;
}

/** Six full weeks from the Sunday on or before the first of the date's month. */
export function calendarCells(localDate: string, today: string = todayLocalDate()): CalendarCell[] {
  const date = requireDay(localDate);
  const first = new Date(date.getFullYear(), date.getMonth(), 1);
  const cells: CalendarCell[] = [];
  for (let offset = 0; offset < 42; offset += 1) {
    const day = new Date(first.getFullYear(), first.getMonth(), 1 - first.getDay() + offset);
    const text = formatLocalDate(day);
    cells.push({
      localDate: text,
      day: day.getDate(),
      inMonth: day.getMonth() === date.getMonth() && day.getFullYear() === date.getFullYear(),
      isToday: text === today,
      isSelected: text === localDate,
    });
  }
  return cells;
}

/** The note's path inside the daily-notes folder; the host builds the same paths. */
export function dailyNoteRelPath(pattern: string, localDate: string): string {
  const match = typeof localDate === "string" ? LOCAL_DATE_FORM.exec(localDate) : null;
  if (!match) throw new Error(LOCAL_DATE_ERROR);
  const [, year, month, day] = match as unknown as [string, string, string, string];
  if (pattern === "YYYY/MM/DD") return `${year}/${month}/${day}.md`;
  if (pattern === "YYYY/MM/YYYY-MM-DD-dddd") {
    const weekday = WEEKDAY_NAMES[new Date(Number(year), Number(month) - 1, Number(day)).getDay()];
    return `${year}/${month}/${year}-${month}-${day}-${weekday}.md`;
  }
  return `${year}-${month}-${day}.md`;
}

export interface DailyNotesSettings {
  dailyNotesFolder?: string | null;
  dailyNotesPattern?: string | null;
  dailyNotesOnboardingCompleted?: boolean | null;
}

export function isDailyNotesConfigured(settings: DailyNotesSettings | null | undefined): boolean {
  if (!settings) return false;
  const folder = settings.dailyNotesFolder;
  return (
    typeof folder === "string" &&
    folder.trim().length > 0 &&
    isDailyNotePattern(settings.dailyNotesPattern) &&
    settings.dailyNotesOnboardingCompleted === true
  );
}
