// Dates and note paths of the three daily-note layouts.
#include <array>
#include <charconv>
#include <cstdio>
#include <vector>

#include "daily_notes/daily_notes.hpp"

namespace orvex::daily_notes {
namespace {

using namespace std::chrono;

constexpr std::array<std::string_view, 7> kWeekdays = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Reads a whole decimal text with an optional leading sign. Trailing characters, as in "12a", and
// values too large for long long give none.
std::optional<long long> parse_int(std::string_view text, bool allow_minus) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || (allow_minus && text[0] == '-'))) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return negative ? -value : value;
}

// Four is the least width, not the greatest: 26 becomes "0026" and 12026 keeps its five digits.
std::string four(int value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d", value);
  return buffer;
}

std::string two(unsigned value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02u", value);
  return buffer;
}

// Empty parts are kept and there is at least one part, so "a//b" gives three and "" gives one. The
// parts are views into text and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// The name without every trailing ".md"; none when it does not end in ".md".
std::optional<std::string_view> without_md(std::string_view name) {
  if (!name.ends_with(".md")) return std::nullopt;
  while (name.ends_with(".md")) name.remove_suffix(3);
  return name;
}

// c_encoding counts from Sunday as 0, which fixes the order of kWeekdays. The date must be a valid
// one.
std::string_view weekday_name(year_month_day date) { return kWeekdays[weekday{sys_days{date}}.c_encoding()]; }

// Compares the texts with the form this code writes, which rejects spellings that parse but are
// not padded: "6" parses as June yet differs from "06".
bool equals_date(year_month_day date, std::string_view y, std::string_view m, std::string_view d) {
  return y == four(static_cast<int>(date.year())) && m == two(static_cast<unsigned>(date.month())) &&
         d == two(static_cast<unsigned>(date.day()));
}

}  // namespace

std::optional<year_month_day> date_from_ymd(std::string_view year, std::string_view month, std::string_view day) {
  const auto y = parse_int(year, true);
  const auto m = parse_int(month, false);
  const auto d = parse_int(day, false);
  // The ranges are checked on the wide integers, before the casts below could cut a large value
  // down to a plausible one.
  if (!y || !m || !d || *y < -32767 || *y > 32767 || *m < 1 || *m > 12 || *d < 1 || *d > 31) return std::nullopt;
  const year_month_day date{std::chrono::year{static_cast<int>(*y)}, std::chrono::month{static_cast<unsigned>(*m)},
                            std::chrono::day{static_cast<unsigned>(*d)}};
  // Catches days the month lacks: 2026-02-30 passes the range check and fails here, while
  // 2024-02-29 is accepted.
  if (!date.ok()) return std::nullopt;
  return date;
}

std::string format_date(year_month_day date) {
  return four(static_cast<int>(date.year())) + "-" + two(static_cast<unsigned>(date.month())) + "-" +
         two(static_cast<unsigned>(date.day()));
}

// The layouts built here have to stay in step with those matches_pattern reads, or notes created
// by open_today would not be recognised by detect_setup.
std::string note_rel_path(std::string_view pattern, year_month_day date) {
  const std::string y = four(static_cast<int>(date.year()));
  const std::string m = two(static_cast<unsigned>(date.month()));
  const std::string d = two(static_cast<unsigned>(date.day()));
  if (pattern == "YYYY/MM/DD") return y + "/" + m + "/" + d + ".md";
  if (pattern == "YYYY/MM/YYYY-MM-DD-dddd") return y + "/" + m + "/" + y + "-" + m + "-" + d + "-" + std::string(weekday_name(date)) + ".md";
  if (pattern == "YYYY-MM-DD") return y + "-" + m + "-" + d + ".md";
  return {};
}

bool matches_pattern(std::string_view pattern, std::string_view rel_path) {
  if (pattern == "YYYY-MM-DD") {
    // The flat layout has its notes directly in the folder, so a path with a slash cannot match.
    if (rel_path.find('/') != std::string_view::npos || rel_path.size() < 3) return false;
    const auto stem = without_md(rel_path);
    if (!stem) return false;
    const auto parts = split(*stem, '-');
    if (parts.size() != 3) return false;
    const auto date = date_from_ymd(parts[0], parts[1], parts[2]);
    return date && equals_date(*date, parts[0], parts[1], parts[2]);
  }
  // Both remaining layouts are a year folder, a month folder and a file, hence exactly three
  // parts.
  const auto parts = split(rel_path, '/');
  if (parts.size() != 3) return false;
  const auto stem = without_md(parts[2]);
  if (!stem) return false;
  if (pattern == "YYYY/MM/DD") {
    const auto date = date_from_ymd(parts[0], parts[1], *stem);
    return date && equals_date(*date, parts[0], parts[1], *stem);
  }
  if (pattern == "YYYY/MM/YYYY-MM-DD-dddd") {
    // "2026/06/2026-06-11-Thursday.md" has the stem parts 2026, 06, 11 and Thursday. The date
    // comes from the stem alone.
    const auto name = split(*stem, '-');
    if (name.size() != 4) return false;
    const auto date = date_from_ymd(name[0], name[1], name[2]);
    // The folders must repeat the year and month of the name, and the weekday must be the true
    // one: the same file under "2026/07", or ending in "Friday", does not match.
    return date && equals_date(*date, name[0], name[1], name[2]) && parts[0] == name[0] && parts[1] == name[1] &&
           name[3] == weekday_name(*date);
  }
  return false;
}

}  // namespace orvex::daily_notes
