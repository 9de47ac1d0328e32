/*
 * Finds out which dated layout a folder of notes uses and opens or creates the note of a given
 * day. Detection walks the tree within fixed limits, tests each markdown path against the three
 * patterns and picks the one with the most matches, unless there is a tie or no match. Opening
 * builds the path from a pattern and a date, checks that it lies inside the folder and creates the
 * file only when it is missing. Both check the folder first and report failure through the result,
 * and the JSON functions turn their answers into objects.
 */
#include "daily_notes/daily_notes.hpp"

#include <dirent.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>
#include <deque>
#include <vector>

#include "common/atomic_write.hpp"
#include "common/file_io.hpp"
#include "common/path_components.hpp"
#include "common/unicode.hpp"
#include "common/utf8.hpp"
#include "path_utils/document_kinds.hpp"

namespace orvex::daily_notes {
namespace {

using namespace std::chrono;

// The tallies in detect_setup use the same indexes as this array, so its size and theirs must
// change together.
constexpr std::array<std::string_view, 3> kPatterns = {"YYYY/MM/DD", "YYYY/MM/YYYY-MM-DD-dddd", "YYYY-MM-DD"};

// The text is checked before the disk is touched, so a relative path is refused without being
// resolved against the working directory.
Status check_folder(const std::string& folder) {
  if (folder.empty() || folder.front() != '/') return fail("daily notes folder must be an absolute path");
  if (!is_directory(folder)) return fail("daily notes folder is not a directory");
  return {};
}

bool is_markdown_extension(std::string_view name) {
  const auto extension = path_utils::file_extension(name);
  if (!extension) return false;
  std::string lower(*extension);
  // Only ASCII letters are folded, which keeps the comparison independent of the locale: ".MD" is
  // looked up as "md".
  for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  const auto& known = path_utils::kMarkdownExtensions;
  return std::find(known.begin(), known.end(), lower) != known.end();
}

// "YYYY-MM-DD" with a numeric year (optionally signed) and a one- or two-digit month and day.
std::optional<year_month_day> parse_local_date(std::string_view text) {
  // A leading sign is stepped over so that the minus of a negative year is not taken for the first
  // separator.
  std::size_t i = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
  const std::size_t first_dash = text.find('-', i);
  if (first_dash == std::string_view::npos) return std::nullopt;
  const std::size_t second_dash = text.find('-', first_dash + 1);
  if (second_dash == std::string_view::npos) return std::nullopt;
  const std::string_view year = text.substr(0, first_dash);
  const std::string_view month = text.substr(first_dash + 1, second_dash - first_dash - 1);
  const std::string_view day = text.substr(second_dash + 1);
  auto digits = [](std::string_view part, std::size_t at_most) {
    return !part.empty() && part.size() <= at_most && std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // Short months and days pass, so "2026-6-1" means 2026-06-01. The day runs to the end of the
  // text, so anything after it fails the digit test.
  if (!digits(year.substr(i), 9) || !digits(month, 2) || !digits(day, 2)) return std::nullopt;
  return date_from_ymd(year, month, day);
}

year_month_day local_today() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  // tm_year counts from 1900 and tm_mon from 0: 126 and 5 stand for June 2026. The day is that of
  // the local time zone.
  return year_month_day{std::chrono::year{parts.tm_year + 1900}, std::chrono::month{static_cast<unsigned>(parts.tm_mon + 1)},
                        std::chrono::day{static_cast<unsigned>(parts.tm_mday)}};
}

// The matches of one pattern, with the first matching path in walk order as its sample.
struct Tally {
  std::uint64_t count = 0;
  std::optional<std::string> sample;
};

}  // namespace

Result<DailyNotesDetection> detect_setup(const std::string& folder) {
  if (auto checked = check_folder(folder); !checked) return std::move(checked).take_error();
  std::array<Tally, 3> tallies;
  std::uint64_t scanned = 0;
  std::size_t listings = 0;
  std::deque<std::string> queue{""};  // folders relative to `folder`
  bool stop = false;
  while (!queue.empty() && !stop) {
    // The limits are tested before each listing, so reaching one ends the walk with the counts
    // gathered so far and is not an error.
    if (listings >= kMaxFolderListings || scanned >= kMaxMarkdownFiles) break;
    const std::string relative = std::move(queue.front());
    queue.pop_front();
    const std::string full = relative.empty() ? folder : join_path(folder, relative);
    DIR* dir = opendir(full.c_str());
    // A folder that cannot be opened, even deep in the tree, fails the whole detection.
    if (dir == nullptr) return fail("failed to read folder: " + errno_message(errno));
    ++listings;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
    closedir(dir);
    // readdir gives names in no fixed order; sorting makes the sample, and the files counted
    // before a limit is hit, repeatable.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      const std::string child = relative.empty() ? name : relative + "/" + name;
      const auto info = stat_path(join_path(folder, child));
      if (!info) continue;
      if (S_ISDIR(info->st_mode)) {
        // Adding at the back while taking from the front makes the walk breadth-first, so shallow
        // notes are counted before deep ones use up the limits.
        if (name.front() != '.') queue.push_back(child);
        continue;
      }
      if (!S_ISREG(info->st_mode) || !is_markdown_extension(name)) continue;
      // Counts markdown files whether or not they match a pattern, since this is the divisor of
      // the confidence.
      ++scanned;
      for (std::size_t p = 0; p < kPatterns.size(); ++p) {
        if (!matches_pattern(kPatterns[p], child)) continue;
        ++tallies[p].count;
        if (!tallies[p].sample) tallies[p].sample = lossy_utf8(child);
      }
      if (scanned >= kMaxMarkdownFiles) {
        // The break leaves only the loop over names; the flag ends the outer one.
        stop = true;
        break;
      }
    }
  }

  std::array<std::size_t, 3> order = {0, 1, 2};
  // Sorts indexes rather than tallies, so order[0] still leads back to its pattern.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return tallies[a].count > tallies[b].count; });
  const Tally& best = tallies[order[0]];
  const Tally& second = tallies[order[1]];
  DailyNotesDetection detection;
  detection.scanned_files = scanned;
  detection.matched_files = best.count;
  // With 10 files scanned and 8 matching the best pattern, the confidence is 0.8. An empty folder
  // gives 0 without dividing by zero.
  detection.confidence = scanned == 0 ? 0.0 : static_cast<double>(best.count) / static_cast<double>(scanned);
  // A tie is as undecided as no match: pattern and sample then stay empty, though matched_files
  // still holds the best count.
  detection.ambiguous = best.count == 0 || best.count == second.count;
  if (!detection.ambiguous) {
    detection.pattern = std::string(kPatterns[order[0]]);
    detection.sample_rel_path = best.sample;
  }
  return detection;
}

Result<DailyNotesOpenResult> open_today(const std::string& folder, const std::string& pattern,
                                        const std::optional<std::string>& local_date) {
  if (auto checked = check_folder(folder); !checked) return std::move(checked).take_error();
  year_month_day date = local_today();
  if (local_date) {
    const auto parsed = parse_local_date(trim_unicode_whitespace(*local_date));
    if (!parsed) return fail("localDate must be YYYY-MM-DD");
    date = *parsed;
  }
  // This must come before note_rel_path, which answers an unknown pattern with an empty path.
  if (std::find(kPatterns.begin(), kPatterns.end(), pattern) == kPatterns.end()) return fail("unsupported daily note pattern");
  DailyNotesOpenResult result;
  result.rel_path = note_rel_path(pattern, date);
  result.path = join_path(folder, result.rel_path);
  // The note must lie strictly below the folder, so a path equal to the folder is refused as well.
  if (!is_inside_or_equal(result.path, folder) || components_equal(result.path, folder)) {
    return fail("daily note path escaped the daily notes folder");
  }
  // An existing regular file is returned untouched, without its heading being checked.
  if (const auto info = stat_path(result.path)) {
    if (!S_ISREG(info->st_mode)) return fail("daily note path exists but is not a file");
    result.created = false;
  } else {
    if (auto made = create_directories(parent_path(result.path)); !made) {
      return fail("failed to create parent directories: " + made.error());
    }
    const std::string heading = "# " + format_date(date) + "\n";
    bool existed = false;
    // Created exclusively: a note that appeared since the check is never truncated.
    if (auto written = create_file_exclusive(result.path, heading, &existed); !written) {
      // When another process created the file in between, this counts as opening an existing note
      // and created stays false. Only other failures are reported as write errors.
      if (!existed) return fail("failed to write daily note: " + written.error());
      if (!is_regular_file(result.path)) return fail("daily note path exists but is not a file");
    } else {
      result.created = true;
    }
  }
  // Done after all file operations, because the replaced text may no longer name the file on disk.
  result.path = lossy_utf8(result.path);
  return result;
}

Json detection_json(const DailyNotesDetection& detection) {
  Json out = Json::object();
  out["ambiguous"] = detection.ambiguous;
  out["confidence"] = detection.confidence;
  out["matchedFiles"] = detection.matched_files;
  // Absent values are written as null, so the keys are present in every answer.
  out["pattern"] = detection.pattern ? Json(*detection.pattern) : Json(nullptr);
  out["sampleRelPath"] = detection.sample_rel_path ? Json(*detection.sample_rel_path) : Json(nullptr);
  out["scannedFiles"] = detection.scanned_files;
  return out;
}

Json open_result_json(const DailyNotesOpenResult& result) {
  return Json{{"created", result.created}, {"path", result.path}, {"relPath", result.rel_path}};
}

}  // namespace orvex::daily_notes
