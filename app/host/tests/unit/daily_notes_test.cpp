// Daily notes on the host: layout detection and opening a day's note.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "daily_notes/daily_notes.hpp"
#include "support/temp_dir.hpp"

namespace orvex::daily_notes {
namespace {

namespace fs = std::filesystem;
using orvex::testing::read_file;
using orvex::testing::TempDir;

// Returns the detection as JSON, or its error behind an exclamation mark, so that a table row can
// state either outcome as one string. A name ending in a slash makes a folder.
std::string detect(const TempDir& dir, const std::vector<std::string>& files) {
  for (const auto& file : files) {
    if (file.ends_with("/")) fs::create_directories(dir.path() / file);
    else dir.write(file, "x");
  }
  auto detection = detect_setup(dir.str());
  return detection ? json_text(detection_json(*detection)) : "!" + detection.error();
}

TEST(DailyNotesDetect, FindsTheLayoutInUse) {
  struct Case {
    std::vector<std::string> files;
    std::string expected;
  };
  // Confidence is matched over scanned files: two of three give 0.666. One match each for two
  // layouts is a tie, reported as ambiguous with no pattern. In the fifth row no file matches: the
  // weekday is in lower case or wrong (2026-06-11 is a Thursday), the month has one digit, the
  // extension is upper case, the folder's month differs from the file's, or the day does not
  // exist.
  const std::vector<Case> cases = {
      {{}, R"({"ambiguous":true,"confidence":0.0,"matchedFiles":0,"pattern":null,"sampleRelPath":null,"scannedFiles":0})"},
      {{"2026/06/11.md", "2026/06/12.md", "notes.md"},
       R"({"ambiguous":false,"confidence":0.6666666666666666,"matchedFiles":2,"pattern":"YYYY/MM/DD","sampleRelPath":"2026/06/11.md","scannedFiles":3})"},
      {{"2026-06-11.md", "2026/06/11.md"},
       R"({"ambiguous":true,"confidence":0.5,"matchedFiles":1,"pattern":null,"sampleRelPath":null,"scannedFiles":2})"},
      {{"2026/06/2026-06-11-Thursday.md"},
       R"({"ambiguous":false,"confidence":1.0,"matchedFiles":1,"pattern":"YYYY/MM/YYYY-MM-DD-dddd","sampleRelPath":"2026/06/2026-06-11-Thursday.md","scannedFiles":1})"},
      {{"2026/06/2026-06-11-thursday.md", "2026/06/2026-06-11-Friday.md", "2026/6/11.md", "2026/06/11.MD",
        "2026/07/2026-06-11-Thursday.md", "2026/02/30.md", "x.txt"},
       R"({"ambiguous":true,"confidence":0.0,"matchedFiles":0,"pattern":null,"sampleRelPath":null,"scannedFiles":6})"},
      {{"2026-06-11.md.md", "2026-06-12.markdown", ".hidden/2026-06-13.md", ".hidden/2026-06-14.md", "2026-06-15.md"},
       R"({"ambiguous":false,"confidence":0.6666666666666666,"matchedFiles":2,"pattern":"YYYY-MM-DD","sampleRelPath":"2026-06-11.md.md","scannedFiles":3})"},
  };
  for (const auto& c : cases) {
    // A new folder per row, since files left from an earlier row would change the counts.
    TempDir dir;
    EXPECT_EQ(detect(dir, c.files), c.expected);
  }
}

TEST(DailyNotesDetect, TheWalkIsBounded) {
  TempDir dir;
  for (int i = 0; i < 520; ++i) dir.write("notes/n" + std::to_string(1000 + i) + ".md", "x");
  auto detection = detect_setup(dir.str());
  ASSERT_TRUE(detection);
  EXPECT_EQ(detection->scanned_files, 500u);

  TempDir wide;
  // Starting at 1000 gives the names equal width, so d1299 sorts last. Reaching the limit on
  // listings is not an error: the detection succeeds with 0 files scanned.
  for (int i = 0; i < 300; ++i) fs::create_directories(wide.path() / ("d" + std::to_string(1000 + i)));
  wide.write("d1299/2026-06-11.md", "x");  // only reachable after more than 250 listings
  auto bounded = detect_setup(wide.str());
  ASSERT_TRUE(bounded);
  EXPECT_EQ(bounded->scanned_files, 0u);
}

TEST(DailyNotesDetect, UnlistableFolderFailsTheDetection) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads folders whatever their mode";
  TempDir dir;
  fs::create_directories(dir.path() / "locked");
  fs::permissions(dir.path() / "locked", fs::perms::none);
  auto detection = detect_setup(dir.str());
  // The mode is restored before the assertions, because a failing ASSERT_FALSE leaves the function
  // and the folder would stay locked.
  fs::permissions(dir.path() / "locked", fs::perms::owner_all);
  ASSERT_FALSE(detection);
  EXPECT_EQ(detection.error(), "failed to read folder: Permission denied");
}

TEST(DailyNotesOpen, ChecksInOrderAndCreatesOnce) {
  TempDir dir;
  const std::string folder = dir.str() + "/daily";
  fs::create_directories(folder);
  dir.write("afile", "x");
  struct Case {
    std::string folder, pattern;
    std::optional<std::string> date;
    std::string expected;
  };
  // The first rows carry several faults at once to fix the order of checks: folder, then date,
  // then pattern. For example, 2026-02-30 with DD-MM-YYYY reports the date, and the same pattern
  // with a valid date reports the pattern.
  const std::vector<Case> cases = {
      {"daily", "YYYY-MM-DD", "bad", "!daily notes folder must be an absolute path"},
      {dir.str() + "/missing", "YYYY-MM-DD", "bad", "!daily notes folder is not a directory"},
      {dir.str() + "/afile", "YYYY-MM-DD", std::nullopt, "!daily notes folder is not a directory"},
      {folder, "DD-MM-YYYY", "2026-02-30", "!localDate must be YYYY-MM-DD"},
      {folder, "DD-MM-YYYY", "2026-06-11", "!unsupported daily note pattern"},
      {folder, "YYYY/MM/DD", "2026/06/11", "!localDate must be YYYY-MM-DD"},
      {folder, "YYYY/MM/DD", " 2026-06-11 ",
       R"({"created":true,"path":")" + folder + R"(/2026/06/11.md","relPath":"2026/06/11.md"})"},
      {folder, "YYYY/MM/DD", "2026-06-11", R"({"created":false,"path":")" + folder + R"(/2026/06/11.md","relPath":"2026/06/11.md"})"},
      {folder, "YYYY/MM/YYYY-MM-DD-dddd", "2024-02-29",
       R"({"created":true,"path":")" + folder + R"(/2024/02/2024-02-29-Thursday.md","relPath":"2024/02/2024-02-29-Thursday.md"})"},
      {folder, "YYYY-MM-DD", "2026-12-31", R"({"created":true,"path":")" + folder + R"(/2026-12-31.md","relPath":"2026-12-31.md"})"},
  };
  // The rows share one folder and depend on their order: the padded date is trimmed and creates
  // 11.md, so the next row, for the same day, finds it and reports created as false.
  for (const auto& c : cases) {
    auto opened = open_today(c.folder, c.pattern, c.date);
    EXPECT_EQ(opened ? json_text(open_result_json(*opened)) : "!" + opened.error(), c.expected) << c.pattern;
  }
  EXPECT_EQ(read_file(folder + "/2026/06/11.md"), "# 2026-06-11\n");
  EXPECT_EQ(read_file(folder + "/2024/02/2024-02-29-Thursday.md"), "# 2024-02-29\n");

  dir.write("daily/2026/06/12.md", "my own text");
  auto kept = open_today(folder, "YYYY/MM/DD", "2026-06-12");
  ASSERT_TRUE(kept);
  EXPECT_FALSE(kept->created);
  EXPECT_EQ(read_file(folder + "/2026/06/12.md"), "my own text");

  fs::create_directories(folder + "/2026/06/13.md");
  auto blocked = open_today(folder, "YYYY/MM/DD", "2026-06-13");
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error(), "daily note path exists but is not a file");
  dir.write("daily/2027", "a file where the year folder belongs");
  auto no_parent = open_today(folder, "YYYY/MM/DD", "2027-01-01");
  ASSERT_FALSE(no_parent);
  // The year 2027 is a file, so the folder 2027/01 cannot be created; only the start of the
  // message is compared.
  EXPECT_TRUE(no_parent.error().starts_with("failed to create parent directories: ")) << no_parent.error();
}

TEST(DailyNotesOpen, TodayWithoutADate) {
  TempDir dir;
  auto opened = open_today(dir.str(), "YYYY-MM-DD", std::nullopt);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_TRUE(opened->created);
  // The day comes from the clock, so the test checks the length of the name, 13 characters, and
  // then takes the date out of that name instead of reading the clock again, which could fall on
  // the next day.
  EXPECT_EQ(opened->rel_path.size(), std::string("2026-06-11.md").size());
  EXPECT_EQ(read_file(opened->path), "# " + opened->rel_path.substr(0, 10) + "\n");
}

TEST(DailyNotesDates, DateFromParts) {
  struct Case {
    std::string y, m, d;
    bool valid;
  };
  // A plus sign and missing leading zeros are accepted, and so is a negative year, but not a
  // negative month. 2026-02-29 is refused and 2024-02-29 accepted because 2024 is a leap year.
  const std::vector<Case> cases = {{"2026", "06", "11", true}, {"+2026", "+6", "+11", true}, {"-44", "03", "15", true},
                                   {"2026", "-6", "11", false}, {"2026", "02", "29", false}, {"2024", "02", "29", true},
                                   {"2026", "13", "01", false},  {"", "01", "01", false},    {"20x6", "01", "01", false},
                                   {"99999", "01", "01", false}};
  for (const auto& c : cases) EXPECT_EQ(date_from_ymd(c.y, c.m, c.d).has_value(), c.valid) << c.y << "-" << c.m << "-" << c.d;
}

}  // namespace
}  // namespace orvex::daily_notes
