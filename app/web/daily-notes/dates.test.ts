import { describe, expect, it } from "vitest";
import {
  LOCAL_DATE_ERROR,
  addDays,
  addMonths,
  calendarCells,
  dailyNoteRelPath,
  formatLongDate,
  formatMonthTitle,
  isDailyNotesConfigured,
  localDateFromParts,
  normalizeDateQuery,
  parseDailyDateQuery,
  parseLocalDate,
} from "./dates";

// Thursday 11 June 2026, local time.
const REFERENCE = new Date(2026, 5, 11, 15, 30);

describe("parseDailyDateQuery", () => {
  it.each([
    ["thursday", "2026-06-11"],
    ["next thursday", "2026-06-18"],
    ["last thursday", "2026-06-04"],
    ["fri", "2026-06-12"],
    ["last fri", "2026-06-05"],
    ["tue", "2026-06-16"],
    ["next tue", "2026-06-16"],
    ["last tue", "2026-06-09"],
    ["Open daily note for tomorrow.", "2026-06-12"],
    ["journal on monday", "2026-06-15"],
    ["date 2026/6/1", "2026-06-01"],
    ["daily note", null],
    ["2026-02-30", null],
    ["2026-2-3", "2026-02-03"],
    ["2026/2-3", "2026-02-03"],
    ["jun 11", "2026-06-11"],
    ["11 june", "2026-06-11"],
    ["sept 3", null],
    ["feb 29 2025", null],
    ["feb 29 2028", "2028-02-29"],
    ["next june", null],
    ["tmr", "2026-06-12"],
    ["today", "2026-06-11"],
    ["  Yesterday,,  ", "2026-06-10"],
    ["DAILY   for  Friday", "2026-06-12"],
    ["", null],
    ["   ", null],
    ["banana", null],
  ])("%j -> %j", (query, expected) => {
    expect(parseDailyDateQuery(query, REFERENCE)).toEqual(expected === null ? null : { localDate: expected });
  });

  it("normalises the leading phrase only when something follows it", () => {
    expect(normalizeDateQuery("Open Daily Note For  Next   Fri.")).toBe("next fri");
    expect(normalizeDateQuery("journal ")).toBe("journal");
    expect(normalizeDateQuery("daily note")).toBe("daily note");
  });
});

describe("dates", () => {
  it.each([
    ["2026-01-31", 1, "2026-02-28"],
    ["2024-02-29", -12, "2023-02-28"],
    ["2026-12-15", 1, "2027-01-15"],
    ["2026-03-31", -1, "2026-02-28"],
  ])("addMonths(%s, %d) = %s", (date, months, expected) => {
    expect(addMonths(date, months)).toBe(expected);
  });

  it("moves days across month and year ends", () => {
    expect(addDays("2026-12-31", 1)).toBe("2027-01-01");
    expect(addDays("2024-03-01", -1)).toBe("2024-02-29");
  });

  it("accepts only real days of four-digit years", () => {
    expect(parseLocalDate("2026-02-30")).toBeNull();
    expect(parseLocalDate("2026-6-11")).toBeNull();
    expect(parseLocalDate("2026-06-11")?.getDate()).toBe(11);
    expect(localDateFromParts(99, 1, 1)).toBeNull();
    expect(localDateFromParts(2026, 13, 1)).toBeNull();
  });

  it("formats dates for display and note paths", () => {
    expect(formatLongDate("2026-06-11")).toBe("Thursday, Jun 11, 2026");
    expect(formatMonthTitle("2026-06-11")).toBe("June 2026");
    expect(dailyNoteRelPath("YYYY/MM/DD", "2026-06-11")).toBe("2026/06/11.md");
    expect(dailyNoteRelPath("YYYY/MM/YYYY-MM-DD-dddd", "2026-06-11")).toBe("2026/06/2026-06-11-Thursday.md");
    expect(dailyNoteRelPath("YYYY-MM-DD", "2026-06-11")).toBe("2026-06-11.md");
    expect(dailyNoteRelPath("anything", "2026-06-11")).toBe("2026-06-11.md");
  });

  it.each([
    () => addDays("2026-6-11", 1),
    () => addMonths("2026-02-30", 1),
    () => formatLongDate("x"),
    () => calendarCells("2026/06/11"),
    () => dailyNoteRelPath("YYYY/MM/DD", "26-06-11"),
  ])("rejects a malformed local date (%#)", (call) => {
    expect(call).toThrow(LOCAL_DATE_ERROR);
  });

  it("builds six weeks of calendar cells from the Sunday before the first", () => {
    const june = calendarCells("2026-06-11", "2026-06-12");
    expect(june).toHaveLength(42);
    expect(june[0]).toEqual({ localDate: "2026-05-31", day: 31, inMonth: false, isToday: false, isSelected: false });
    expect(june[41]!.localDate).toBe("2026-07-11");
    expect(june.filter((cell) => cell.isSelected).map((cell) => cell.localDate)).toEqual(["2026-06-11"]);
    expect(june.filter((cell) => cell.isToday).map((cell) => cell.localDate)).toEqual(["2026-06-12"]);
    expect(june.filter((cell) => cell.inMonth)).toHaveLength(30);
    const february = calendarCells("2026-02-14", "2000-01-01");
    expect(february[0]!.localDate).toBe("2026-02-01");
    expect(february[41]!.localDate).toBe("2026-03-14");
  });

  it.each([
    [{ dailyNotesFolder: "/n", dailyNotesPattern: "YYYY-MM-DD", dailyNotesOnboardingCompleted: true }, true],
    [{ dailyNotesFolder: "  ", dailyNotesPattern: "YYYY-MM-DD", dailyNotesOnboardingCompleted: true }, false],
    [{ dailyNotesFolder: "/n", dailyNotesPattern: "DD.MM.YYYY", dailyNotesOnboardingCompleted: true }, false],
    [{ dailyNotesFolder: "/n", dailyNotesPattern: "YYYY-MM-DD", dailyNotesOnboardingCompleted: false }, false],
    [{ dailyNotesFolder: null, dailyNotesPattern: "YYYY-MM-DD", dailyNotesOnboardingCompleted: true }, false],
  ])("isDailyNotesConfigured(%j) = %s", (settings, expected) => {
    expect(isDailyNotesConfigured(settings)).toBe(expected);
  });
});
