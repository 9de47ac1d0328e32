// Dated daily notes under a folder the user chose, in one of three layouts:
// "YYYY/MM/DD" (2026/06/11.md), "YYYY/MM/YYYY-MM-DD-dddd"
// (2026/06/2026-06-11-Thursday.md) and "YYYY-MM-DD" (2026-06-11.md).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "common/result.hpp"

namespace orvex::daily_notes {

inline constexpr std::size_t kMaxFolderListings = 250;
inline constexpr std::size_t kMaxMarkdownFiles = 500;

struct DailyNotesDetection {
  std::optional<std::string> pattern;
  double confidence = 0;
  std::uint64_t matched_files = 0;
  std::uint64_t scanned_files = 0;
  std::optional<std::string> sample_rel_path;
  bool ambiguous = true;
};

struct DailyNotesOpenResult {
  std::string path;
  std::string rel_path;
  bool created = false;
};

// Which layout the notes already in `folder` follow: a breadth-first walk of at
// most 250 folder listings and 500 markdown files, hidden folders skipped.
Result<DailyNotesDetection> detect_setup(const std::string& folder);

// The note of `local_date` ("YYYY-MM-DD", today when absent), created with its
// heading when missing.
Result<DailyNotesOpenResult> open_today(const std::string& folder, const std::string& pattern,
                                        const std::optional<std::string>& local_date);

// A real calendar day from decimal texts (an optional "+", the year also "-").
std::optional<std::chrono::year_month_day> date_from_ymd(std::string_view year, std::string_view month,
                                                         std::string_view day);

// The date as year-month-day, e.g. "2026-06-11".
std::string format_date(std::chrono::year_month_day date);

// The note path of `date` under `pattern`, relative to the folder; "" for an unknown pattern.
std::string note_rel_path(std::string_view pattern, std::chrono::year_month_day date);

// Whether a path relative to the folder ("/"-separated) is a note of `pattern`.
bool matches_pattern(std::string_view pattern, std::string_view rel_path);

// The answers as JSON objects (sorted keys).
Json detection_json(const DailyNotesDetection& detection);
Json open_result_json(const DailyNotesOpenResult& result);

}  // namespace orvex::daily_notes
