// The quick-open finder: query syntax, matching and ranking, the scan rules,
// watching, release, and the LMDB stores.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "finder/finder.hpp"
#include "finder/fuzzy_match.hpp"
#include "support/temp_dir.hpp"

namespace orvex::finder {
namespace {

namespace fs = std::filesystem;
using orvex::testing::ScopedEnv;
using orvex::testing::TempDir;
using Clock = std::chrono::steady_clock;

// Parts come out in a fixed order (words, globs, excluded globs, segments, excluded segments,
// excluded texts), whatever order they were typed in. So "Daily/ standup *.md *.canvas" starts
// with "word:standup" although the folder was typed first, and expected strings must follow this
// order.
std::string describe(const ParsedQuery& q) {
  std::string out;
  auto add = [&](const std::string& part) { out += (out.empty() ? "" : " ") + part; };
  for (const auto& w : q.words) add("word:" + w);
  for (const auto& g : q.globs) add(std::string(g.path_glob ? "pathglob:" : "glob:") + g.pattern);
  for (const auto& g : q.excluded_globs) add("!glob:" + g.pattern);
  auto joined = [](const std::vector<std::string>& parts) {
    std::string s;
    // The slash goes after each part, so {"a", "b"} prints as "a/b/" and one filter of two nested
    // folders stays distinct from two separate filters.
    for (const auto& p : parts) s += p + "/";
    return s;
  };
  for (const auto& s : q.segments) add("seg:" + joined(s));
  for (const auto& s : q.excluded_segments) add("!seg:" + joined(s));
  for (const auto& t : q.excluded_texts) add("!text:" + t);
  return out;
}

// Each row pairs the typed text with its describe() form. Plain words, folder names and excluded
// texts arrive lower-cased. A "!" with nothing after it is an ordinary word, and a slash inside a
// glob turns it into a path glob.
TEST(FinderQuery, ParsesEachTokenKind) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Daily/ standup *.md *.canvas", "word:standup glob:*.md glob:*.canvas seg:daily/"},
      {"!draft", "!text:draft"},
      {"!*.canvas", "!glob:*.canvas"},
      {"a/b/ notes/*.md", "pathglob:notes/*.md seg:a/b/"},
      {"!Archive/", "!seg:archive/"},
      {"!", "word:!"},
      {"  Meet   PLAN ", "word:meet word:plan"},
      {"! * ? [", "word:! glob:* glob:? glob:["},
      {"My\\ Notes/ plan", "word:plan seg:my notes/"},  // an escaped blank stays in the token
      {"a\\\tb c\\", "word:a\tb word:c\\"},
      {"\\[old]/ \\!inbox/ \\*.md x\\\\y", "word:*.md word:x\\y seg:[old]/ seg:!inbox/"},  // escaped: plain text
      {"!\\*draft", "!text:*draft"},
      {"my\\ *.md", "glob:my\\ *.md"},  // a glob keeps its escapes for the match
      {"//", ""},  // names no folder
      {"", ""},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(describe(parse_query(text)), expected) << text;
}

// Checks the round trip: whatever a file or folder is called, its escaped name must parse back to
// exactly one token holding the same text in lower case.
TEST(FinderQuery, AnEscapedNameParsesAsThatOnePlainToken) {
  for (const std::string name : {"My Notes", "tab\tname", "[old]", "drafts?", "*all", "!inbox", "a!b", "back\\slash", "plain"}) {
    // The closing slash is added after escaping, so it still acts as syntax and makes the token a
    // folder filter; the next check leaves it off and gets a word.
    EXPECT_EQ(describe(parse_query(escape_query_text(name) + "/")), "seg:" + ascii_lower(name) + "/") << name;
    EXPECT_EQ(describe(parse_query(escape_query_text(name))), "word:" + ascii_lower(name)) << name;
  }
}

TEST(FinderQuery, GlobsMatchNamesOrPathsIgnoringCase) {
  struct Case {
    std::string glob, name, path;
    bool matches;
  };
  const std::vector<Case> cases = {
      {"*.md", "Note.MD", "a/Note.MD", true},       {"*.md", "note.markdown", "note.markdown", false},
      {"*.canvas", "b.canvas", "x/b.canvas", true}, {"n?te.*", "note.md", "note.md", true},
      {"a/*.md", "x.md", "a/x.md", true},           {"a/*.md", "x.md", "a/b/x.md", false},
      {"[xy]*", "yes.md", "yes.md", true},          {"*.md", ".md", ".md", true},
  };
  for (const auto& c : cases) {
    const ParsedQuery q = parse_query(c.glob);
    // Stops the test before globs[0] is read from an empty list.
    ASSERT_EQ(q.globs.size(), 1u);
    EXPECT_EQ(glob_matches(q.globs[0], c.name, c.path), c.matches) << c.glob << " " << c.path;
  }
}

// A score of -1 means no match. The other checks compare two scores instead of fixing values, so
// the weights can be tuned as long as compact matches and matches at word starts stay ahead.
TEST(FinderMatch, CompactAndBoundaryMatchesScoreHigher) {
  EXPECT_EQ(fuzzy_score("xyz", "meeting"), -1);
  EXPECT_EQ(fuzzy_score("gm", "meeting"), -1);  // order matters
  EXPECT_GT(fuzzy_score("meet", "meeting"), fuzzy_score("meet", "my-excellent-tent"));
  EXPECT_GT(fuzzy_score("pl", "project-plan"), fuzzy_score("pl", "apple"));
  // A capital inside a name counts as a word start: "np" hits N and P in "NotesPlan", while in
  // "snoop" both letters are found in order but in mid-word.
  EXPECT_GT(fuzzy_score("np", "NotesPlan"), fuzzy_score("np", "snoop"));
  // Only the candidate name is case-folded, not the word. Callers must pass lower-case words, as
  // parse_query does, or an upper-case word finds nothing.
  EXPECT_EQ(fuzzy_score("MEET", "meeting"), -1) << "words arrive lower-cased";
  EXPECT_GT(fuzzy_score("meet", "MEETING"), 0);
}

// A finder over a fresh tree, with its first scan done.
struct Tree {
  TempDir dir;
  void file(const std::string& relative) const { dir.write(relative, "x\n"); }
  // Declare the Tree before the finder it returns: locals are destroyed in reverse order, so the
  // finder then stops while its folder still exists.
  std::unique_ptr<Finder> start(SharedFrecency frecency = nullptr, std::size_t max_entries = 1'000'000) const {
    FinderOptions options;
    options.base_path = dir.str();
    options.max_entries = max_entries;
    auto finder = std::make_unique<Finder>(options, fs::canonical(dir.path()).string(), std::move(frecency));
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
    // void.
    EXPECT_TRUE(finder->wait_for_scan(std::chrono::seconds(10)));
    return finder;
  }
};

// Runs a query from offset 0 and keeps the ranking order, so comparing the result with a Paths
// list checks order as well as content. Folders get a "dir:" prefix to tell them from files, and
// at most max entries come back.
std::vector<std::string> found(const Finder& finder, const std::string& query, std::size_t max = 80) {
  std::vector<std::string> out;
  for (const auto& item : finder.search(parse_query(query), 0, max).items) {
    out.push_back(std::string(item.kind == EntryKind::Folder ? "dir:" : "") + item.relative_path);
  }
  return out;
}

using Paths = std::vector<std::string>;

TEST(FinderScan, SkipsHiddenAndNodeModulesAndNeverFollowsFolderLinks) {
  Tree tree;
  tree.file("a/note.md");
  tree.file(".hidden/secret.md");
  tree.file("a/.draft.md");
  tree.file("node_modules/pkg/readme.md");
  tree.file("target.md");
  fs::create_directory_symlink(tree.dir.path(), tree.dir.path() / "a" / "loop");  // a loop back to the root
  // A link to a file is indexed under its own path, unlike the link to a folder above, which gets
  // no entry at all and is missing from the count of four below.
  fs::create_symlink(tree.dir.path() / "target.md", tree.dir.path() / "a" / "linked.md");
  auto finder = tree.start();
  EXPECT_EQ(found(*finder, "*.md"), (Paths{"a/linked.md", "a/note.md", "target.md"}));
  EXPECT_EQ(finder->entry_count(), 4u);  // the three files and the folder "a"
}

// Thirty files against a cap of ten. Only the counts are checked, since which ten are kept depends
// on the order in which the folder is read. Ten entries are ten files, so the base folder itself
// takes no entry.
TEST(FinderScan, StopsAtTheEntryCap) {
  Tree tree;
  for (int i = 0; i < 30; ++i) tree.file("f" + std::to_string(i) + ".md");
  auto finder = tree.start(nullptr, 10);
  EXPECT_EQ(finder->entry_count(), 10u);
  EXPECT_EQ(found(*finder, "*.md").size(), 10u);
}

TEST(FinderScan, StrangeNamesAreIndexedAsTheyAre) {
  Tree tree;
  const std::string newline = "line\nbreak.md";
  // A lone 0xE9 byte is Latin-1 and not valid UTF-8, so indexing must not rely on names being
  // valid text. The hex escape ends at the dot; a hex digit right after it would be read as part
  // of the escape.
  const std::string latin1 = std::string("caf\xe9.md");
  const std::string longest = std::string(252, 'n') + ".md";  // 255 bytes
  for (const auto& name : {newline, latin1, longest}) tree.file(name);
  auto finder = tree.start();
  const auto all = found(*finder, "*.md");
  EXPECT_EQ(all.size(), 3u);
  EXPECT_EQ(found(*finder, "break"), (Paths{newline}));
  EXPECT_EQ(found(*finder, "caf"), (Paths{latin1}));
}

TEST(FinderSearch, AccentsMatchWhetherANameIsComposedOrDecomposed) {
  // A name written on another system often arrives decomposed ("e" and a
  // combining accent) while a keyboard types the composed letter, and the
  // other way round: the two look the same and must find each other.
  Tree tree;
  const std::string composed = "caf\u00e9 alpha.md";
  const std::string decomposed = "cafe\u0301 beta.md";
  tree.file(composed);
  tree.file(decomposed);
  tree.file("other.md");
  auto finder = tree.start();
  struct Case {
    std::string query;
    Paths expected;
  };
  // Both spellings of the same accented letter are treated as equal, but accents are not dropped:
  // the last row asks for a grave accent and must find neither name.
  const std::vector<Case> cases = {
      {"caf\u00e9", {composed, decomposed}},
      {"cafe\u0301", {composed, decomposed}},
      {"caf\u00e9 beta", {decomposed}},
      {"cafe\u0301 alpha", {composed}},
      {"caf\u00e8", {}},
  };
  for (const auto& c : cases) {
    Paths got = found(*finder, c.query);
    // Both lists are sorted because only the set of matches matters here, not the rank of one
    // spelling against the other.
    Paths expected = c.expected;
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected) << c.query;
  }
}

TEST(FinderSearch, QueriesSelectTheRightEntries) {
  Tree tree;
  for (const char* path : {"Daily/2026-06-11.md", "Daily/standup.md", "Daily/old/standup-2024.md", "Work/standup.canvas",
                           "Work/plan.md", "Work/plan.txt", "Archive/Daily/ancient.md", "readme.md"}) {
    tree.file(path);
  }
  auto finder = tree.start();
  const std::string base = tree.dir.path().filename().string();
  struct Case {
    std::string query;
    Paths expected;
  };
  // Expected lists are in rank order. A folder filter matches an ancestor at any depth, so
  // "Daily/" also finds "Archive/Daily/ancient.md". An excluded text is tested against the folders
  // too: "!old" drops "Daily/old/standup-2024.md", whose name does not contain "old".
  const std::vector<Case> cases = {
      {"standup *.md *.canvas", {"Daily/standup.md", "Work/standup.canvas", "Daily/old/standup-2024.md"}},
      // Folders come back too once the query names a folder, so a filter lists its sub-folders.
      {"Daily/ *.md *.canvas",
       {"Archive/Daily/ancient.md", "Daily/2026-06-11.md", "dir:Daily/old", "Daily/old/standup-2024.md", "Daily/standup.md"}},
      {"daily/ old", {"dir:Daily/old", "Daily/old/standup-2024.md"}},
      {"archive/daily/ *.md", {"Archive/Daily/ancient.md"}},
      {"standup !daily/ *.md *.canvas", {"Work/standup.canvas"}},
      {"standup !*.canvas", {"Daily/standup.md", "Daily/old/standup-2024.md"}},
      {"plan", {"Work/plan.md", "Work/plan.txt"}},
      {"*.md !old", {"Archive/Daily/ancient.md", "Daily/2026-06-11.md", "Daily/standup.md", "Work/plan.md", "readme.md"}},
      {base + "/ readme", {"readme.md"}},  // the base folder's own name counts as an ancestor
      {"zzz", {}},
      {"!", {}},
      {"* ? !*", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(found(*finder, c.query), c.expected) << c.query;
  // A word longer than any name or path in the tree must simply answer nothing.
  EXPECT_EQ(found(*finder, std::string(1000, 'a')), Paths{});
}

TEST(FinderSearch, ScoringContract) {
  Tree tree;
  for (const char* path : {"plan.md", "planning/notes.md", "a-plan-b.md", "roadmap.md", "x/plan.md", "zz/pl-an.md", "p/l/a/n.md"}) {
    tree.file(path);
  }
  // The store lives in its own temporary folder, so its database files never become entries in the
  // tree being ranked.
  TempDir stores;
  auto store = FrecencyStore::open(stores.str() + "/frecency");
  ASSERT_TRUE(store) << store.error();
  auto frecency = share_frecency_store(std::move(*store));
  auto finder = tree.start(frecency);

  const auto first = finder->search(parse_query("plan *.md"), 0, 80);
  // Guards the fixed indexes below, which would read past the end of a shorter result.
  ASSERT_GE(first.items.size(), 4u);
  // Exact stems first (shallower first), then the name match, then folder-only matches.
  EXPECT_EQ(first.items[0].relative_path, "plan.md");
  EXPECT_EQ(first.items[1].relative_path, "x/plan.md");
  EXPECT_EQ(first.items[2].relative_path, "a-plan-b.md");
  // The wide gap puts exact stems in a tier of their own, which lets frecency reorder the name
  // matches later in this test without lifting one above a stem.
  EXPECT_GT(first.scores[1], first.scores[2] + 50'000);
  // The folder-only match has no fixed place, so it is looked up by path. Items and scores are
  // parallel lists, and the iterator's distance from the start is therefore its index into the
  // scores.
  const auto folder_only = std::find_if(first.items.begin(), first.items.end(), [](const Item& i) { return i.relative_path == "planning/notes.md"; });
  ASSERT_NE(folder_only, first.items.end());
  EXPECT_LT(first.scores[static_cast<std::size_t>(folder_only - first.items.begin())], first.scores[2]);

  // Deterministic: the same query answers the same items and scores.
  const auto again = finder->search(parse_query("plan *.md"), 0, 80);
  EXPECT_EQ(again.scores, first.scores);
  for (std::size_t i = 0; i < again.items.size(); ++i) EXPECT_EQ(again.items[i].relative_path, first.items[i].relative_path);

  // Frecency lifts a file among equals but never above an exact stem.
  for (int i = 0; i < 10; ++i) {
    // The finder holds the same store, so each write takes its mutex. The lock lasts for one pass
    // of the loop and is freed even if the assertion returns early.
    std::unique_lock lock(frecency->mutex);
    // Openings are recorded under the absolute path, while search results carry paths relative to
    // the base folder.
    ASSERT_TRUE(frecency->value->record(tree.dir.str() + "/a-plan-b.md", now_ms()));
  }
  const auto lifted = finder->search(parse_query("plan *.md"), 0, 80);
  EXPECT_EQ(lifted.items[0].relative_path, "plan.md");
  EXPECT_EQ(lifted.items[2].relative_path, "a-plan-b.md");
  EXPECT_GT(lifted.scores[2], first.scores[2]);

  // Without words only frecency orders; ties go by path bytes.
  const auto plain = found(*finder, "*.md", 3);
  // "a-plan-b.md" leads through its ten openings. The others tie and go by bytes: "p/l/a/n.md"
  // comes before "plan.md" because "/" (0x2F) sorts before "l" (0x6C).
  EXPECT_EQ(plain, (Paths{"a-plan-b.md", "p/l/a/n.md", "plan.md"}));
  // Offset and max cut the same ranking.
  const auto page = finder->search(parse_query("*.md"), 1, 2);
  // The full ranking starts "a-plan-b.md", "p/l/a/n.md", "plan.md"; offset 1 with max 2 skips the
  // first and returns the next two.
  ASSERT_EQ(page.items.size(), 2u);
  EXPECT_EQ(page.items[0].relative_path, "p/l/a/n.md");
  // A max of zero means no items, not "no limit".
  EXPECT_TRUE(finder->search(parse_query("*.md"), 0, 0).items.empty());
}

// Polls every 5 ms until the predicate holds or the limit passes. The last call after the loop
// catches a change that landed during the final sleep, and makes sure the predicate runs at least
// once even with a limit of zero.
template <class Predicate>
bool eventually(Predicate predicate, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (predicate()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return predicate();
}

TEST(FinderWatch, ChangesAreSeenWithin200ms) {
  Tree tree;
  tree.file("old.md");
  tree.file("keep/inner.md");
  auto finder = tree.start();
  // Waits until the whole result equals the expected list. Each step is waited for before the next
  // change is made, so every kind of change gets its own 200 ms limit.
  auto has = [&](const std::string& query, const Paths& expected) {
    return eventually([&] { return found(*finder, query) == expected; }, std::chrono::milliseconds(200));
  };
  tree.file("fresh-note.md");
  EXPECT_TRUE(has("fresh", Paths{"fresh-note.md"}));
  fs::remove(tree.dir.path() / "old.md");
  EXPECT_TRUE(has("old *.md", Paths{}));
  fs::rename(tree.dir.path() / "fresh-note.md", tree.dir.path() / "renamed.md");
  EXPECT_TRUE(has("fresh", Paths{}));
  EXPECT_TRUE(has("renamed", Paths{"renamed.md"}));
  // A new folder with files inside, then moved and removed as a whole.
  fs::create_directories(tree.dir.path() / "proj" / "deep");
  // The file may be written before the new folders are being watched, so the finder has to look
  // inside a folder that appears and not rely on an event for each file in it.
  tree.file("proj/deep/task.md");
  EXPECT_TRUE(has("task", Paths{"proj/deep/task.md"}));
  fs::rename(tree.dir.path() / "proj", tree.dir.path() / "moved");
  EXPECT_TRUE(has("task", Paths{"moved/deep/task.md"}));
  tree.file("moved/deep/later.md");  // watches follow the move
  EXPECT_TRUE(has("later", Paths{"moved/deep/later.md"}));
  fs::remove_all(tree.dir.path() / "moved");
  EXPECT_TRUE(has("task", Paths{}));
  tree.file(".hidden.md");
  tree.file("node_modules/x.md");
  // The ignored files are absent from the start, so polling would succeed at once and prove
  // nothing. A fixed pause gives a wrongly added entry time to show up.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(found(*finder, "*.md"), (Paths{"keep/inner.md", "renamed.md"}));
}

// Asks for a full rebuild while the finder is live. The whole list is compared, so entries kept
// twice after the rebuild would fail the test as well as missing ones.
TEST(FinderWatch, RebuildAfterALostQueueFindsEverything) {
  Tree tree;
  tree.file("a.md");
  auto finder = tree.start();
  tree.file("b.md");
  finder->request_rebuild();
  EXPECT_TRUE(eventually([&] { return found(*finder, "*.md") == Paths{"a.md", "b.md"}; }, std::chrono::milliseconds(500)));
}

TEST(FinderWatch, OutOfWatchesFallsBackToRescans) {
  Tree tree;
  tree.file("a/old.md");
  tree.file("b/keep.md");
  FinderOptions options;
  options.base_path = tree.dir.str();
  options.max_watches = 1;  // the root only: changes in "a" and "b" go unseen by inotify
  options.rescan_interval = std::chrono::milliseconds(100);
  // Built directly because Tree::start offers no way to set the watch limit or the rescan
  // interval.
  Finder finder(options, tree.dir.str(), nullptr);
  ASSERT_TRUE(finder.wait_for_scan(std::chrono::seconds(10)));
  // The tree needs three watches (the root, "a" and "b") and may have one, so the finder must
  // report that it ran out.
  EXPECT_TRUE(finder.watch_exhausted());
  EXPECT_EQ(found(finder, "*.md"), (Paths{"a/old.md", "b/keep.md"}));
  tree.file("a/new.md");
  fs::remove(tree.dir.path() / "a" / "old.md");
  EXPECT_TRUE(eventually([&] { return found(finder, "*.md") == Paths{"a/new.md", "b/keep.md"}; }, std::chrono::seconds(2)));
}

TEST(FinderWatch, ARootThatVanishesEmptiesAndComesBack) {
  Tree tree;
  tree.file("notes/a.md");
  // The watched root is a sub-folder, so it can be deleted and made again while the temporary
  // folder around it stays.
  const fs::path root = tree.dir.path() / "notes";
  FinderOptions options;
  options.base_path = root.string();
  options.rescan_interval = std::chrono::milliseconds(100);
  auto finder = std::make_unique<Finder>(options, root.string(), nullptr);
  ASSERT_TRUE(finder->wait_for_scan(std::chrono::seconds(10)));
  EXPECT_EQ(found(*finder, "*.md"), Paths{"a.md"});
  fs::remove_all(root);
  EXPECT_TRUE(eventually([&] { return found(*finder, "*.md").empty(); }, std::chrono::milliseconds(200)));
  tree.file("notes/b.md");  // the folder comes back, with other notes
  EXPECT_TRUE(eventually([&] { return found(*finder, "*.md") == Paths{"b.md"}; }, std::chrono::seconds(2)));
  tree.file("notes/c.md");  // and is watched again
  EXPECT_TRUE(eventually([&] { return found(*finder, "*.md") == Paths{"b.md", "c.md"}; }, std::chrono::milliseconds(500)));
  const auto start = Clock::now();
  finder.reset();
  // The limit is half the 100 ms rescan interval, so destruction must interrupt a waiting finder
  // and not sit out the interval.
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(50));
}

TEST(FinderLifecycle, CreationRefusesMissingRootAndHomeFolders) {
  TempDir home;
  // Points HOME at the temporary folder for this test, so the home check is exercised without
  // touching the real one.
  ScopedEnv env("HOME", home.str());
  auto handle = std::make_shared<SharedFinder>();
  struct Case {
    std::string base, error;
  };
  // The home folder is given with a trailing slash and must still be recognised. The last row
  // passes its length, 6, because the text holds a zero byte: without it the string would end at
  // "/tmp", an ordinary folder, and the check would not be reached.
  const std::vector<Case> cases = {
      {home.str() + "/missing", "base path does not exist: " + home.str() + "/missing"},
      {home.write("file.md", "x"), "base path is not a directory: " + home.str() + "/file.md"},
      {"/", "refusing to index the file-system root"},
      {home.str() + "/", "refusing to index the home folder"},
      {std::string("/tmp\0x", 6), "invalid base path"},
  };
  for (const auto& c : cases) {
    FinderOptions options;
    options.base_path = c.base;
    const Status created = create_finder(handle, nullptr, options);
    ASSERT_FALSE(created.ok()) << c.base;
    EXPECT_EQ(created.error(), c.error);
  }
  // After all the refusals the handle still holds no finder, so there is no scan to wait for and
  // the answer is false.
  EXPECT_FALSE(scan_wait(*handle, std::chrono::milliseconds(0)));
  FinderOptions options;
  options.base_path = home.str() + "/notes";
  fs::create_directory(options.base_path);
  // Only the home folder itself is refused; a folder inside it is accepted, through the same
  // handle that saw the failures.
  ASSERT_TRUE(create_finder(handle, nullptr, options));
  EXPECT_TRUE(scan_wait(*handle, std::chrono::seconds(5)));
}

// Uses 4,000 files in 200 folders so that the scan has real work to do. The first finder is
// destroyed right after it is built, without waiting, and the second once its scan is done,
// covering both the busy and the idle case.
TEST(FinderLifecycle, ReleaseStopsWithin50msEvenMidScan) {
  Tree tree;
  for (int d = 0; d < 200; ++d) {
    for (int f = 0; f < 20; ++f) tree.file("d" + std::to_string(d) + "/f" + std::to_string(f) + ".md");
  }
  FinderOptions options;
  options.base_path = tree.dir.str();
  auto finder = std::make_unique<Finder>(options, tree.dir.str(), nullptr);
  const auto start = Clock::now();
  finder.reset();
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(50));
  auto scanned = tree.start();
  const auto again = Clock::now();
  scanned.reset();
  EXPECT_LT(Clock::now() - again, std::chrono::milliseconds(50));
}

TEST(FinderStores, FrecencySurvivesARestartAndLongPathsAreHashed) {
  TempDir dir;
  const std::string folder = dir.str() + "/frecency";
  const std::string long_path = "/notes/" + std::string(600, 'x') + ".md";
  {
    // The inner scope closes the store before the folder is opened again: the later reads then
    // come from disk, and LMDB does not allow one environment to be open twice in the same
    // process.
    auto store = FrecencyStore::open(folder);
    ASSERT_TRUE(store) << store.error();
    ASSERT_TRUE((*store)->record("/notes//a.md", now_ms()));
    // A doubled slash and a trailing slash are normalised to the same key, so these two records
    // count as two openings of "/notes/a.md" and the store ends up with two entries, not three.
    ASSERT_TRUE((*store)->record("/notes/a.md/", now_ms()));
    ASSERT_TRUE((*store)->record(long_path, now_ms()));
    // The path is 610 bytes long, above LMDB's default key limit of 511, so it is stored under a
    // short key of fixed size.
    EXPECT_EQ(FrecencyStore::storage_key(long_path).size(), 17u);
  }
  auto reopened = FrecencyStore::open(folder);
  ASSERT_TRUE(reopened) << reopened.error();
  EXPECT_EQ((*reopened)->size(), 2u);
  EXPECT_EQ((*reopened)->frecency("/notes/a.md", now_ms()), 200);  // two fresh openings: 100 points × 2
  EXPECT_EQ((*reopened)->frecency(long_path, now_ms()), 100);
  EXPECT_EQ((*reopened)->frecency("/notes/b.md", now_ms()), 0);
}

TEST(FinderStores, FrecencyWeighsAgeAndCount) {
  // A fixed clock keeps the ages exact, so no row can drift across an age limit while the test
  // runs.
  const std::int64_t now = 1'000'000'000'000;
  const std::int64_t day = 86'400'000;
  struct Case {
    AccessHistory history;
    int expected;
  };
  // Each history is a total count and a list of opening times, and the count may exceed the list.
  // The score is the average points of the listed times multiplied by the count: fifty openings at
  // 100 points would give 5,000 and are cut to 1,000. An empty list gives 0 and must not lead to a
  // division by zero.
  const std::vector<Case> cases = {
      {{1, {now}}, 100},
      {{1, {now - 2 * day}}, 60},
      {{1, {now - 100 * day}}, 0},
      {{4, {now, now - 5 * day}}, 280},  // (100 + 40) × 4 / 2
      {{50, {now, now}}, 1000},          // capped
      {{0, {}}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(frecency_of(c.history, now), c.expected);
}

TEST(FinderStores, FilesChosenFromASearchRankHigherForTheSameWords) {
  Tree tree;
  for (const char* name : {"plan.md", "plan-one.md", "plan-two.md"}) tree.file(name);
  auto finder = tree.start();
  // The leading dot keeps the store out of the index, although it lies inside the scanned tree.
  const std::string folder = tree.dir.str() + "/.queries";
  auto store = QueryHistoryStore::open(folder);
  ASSERT_TRUE(store) << store.error();
  const std::string two = tree.dir.str() + "/plan-two.md";
  const std::int64_t t0 = now_ms();
  // This does more than read a ranking. note_open takes no query, so an opening is tied to the
  // latest search made through this helper with the same store; the order of the ranked and
  // note_open calls below therefore matters.
  auto ranked = [&](const QueryHistoryStore& history, const std::string& query) {
    Paths out;
    for (const auto& item : mixed_search(*finder, parse_query(query + " *.md"), &history, 0, 80).items) out.push_back(item.relative_path);
    return out;
  };
  EXPECT_EQ(ranked(**store, "plan"), (Paths{"plan.md", "plan-one.md", "plan-two.md"}));
  // Opened from that search: it now comes first among the partial matches, never above the exact stem.
  for (int i = 0; i < 8; ++i) ASSERT_TRUE((*store)->note_open(two, t0));
  EXPECT_EQ(ranked(**store, "plan"), (Paths{"plan.md", "plan-two.md", "plan-one.md"}));
  // Other words are not lifted by it (equal matches in path order).
  EXPECT_EQ(ranked(**store, "pl"), (Paths{"plan-one.md", "plan-two.md", "plan.md"}));
  // An opening long after the last search, or of a file it did not answer, ties nothing.
  ranked(**store, "one");
  ASSERT_TRUE((*store)->note_open(two, t0));  // "one" did not answer plan-two
  ranked(**store, "pl");
  // The time is passed in, so an opening one second past the window is simulated without waiting.
  ASSERT_TRUE((*store)->note_open(tree.dir.str() + "/plan-one.md", now_ms() + kQueryOpenWindowMs + 1000));
  // "pl" is no exact stem, so "plan.md" gets no lead here and falls behind: "-" (0x2D) sorts
  // before "." (0x2E).
  EXPECT_EQ(ranked(**store, "pl"), (Paths{"plan-one.md", "plan-two.md", "plan.md"}));
  EXPECT_EQ(ranked(**store, "one"), (Paths{"plan-one.md"}));

  // Across a restart.
  store->reset();
  // The first store was closed just above, so this ranking can only come from what was written to
  // disk. The old pointer is empty from there on and must not be used.
  auto reopened = QueryHistoryStore::open(folder);
  ASSERT_TRUE(reopened) << reopened.error();
  EXPECT_EQ(ranked(**reopened, "plan"), (Paths{"plan.md", "plan-two.md", "plan-one.md"}));
}

TEST(FinderStores, UnreadableOrForeignStoresAreSetAsideNotFatal) {
  TempDir dir;
  const std::string corrupt = dir.str() + "/corrupt";
  // LMDB keeps its data in data.mdb, so filling that file with junk makes the store unreadable.
  // Opening must still succeed, with an empty store that accepts new records.
  dir.write("corrupt/data.mdb", std::string(8192, '\x5a'));
  auto store = FrecencyStore::open(corrupt);
  ASSERT_TRUE(store) << store.error();
  EXPECT_EQ((*store)->size(), 0u);
  ASSERT_TRUE((*store)->record("/n/a.md", now_ms()));

  // A store written under another schema: reset, the old one kept aside.
  const std::string foreign = dir.str() + "/foreign";
  {
    // Creates a valid environment under a schema number that the query store does not accept; the
    // scope closes it before the folder is opened again.
    auto env = LmdbEnv::open(foreign, 7);
    ASSERT_TRUE(env) << env.error();
  }
  auto reset = QueryHistoryStore::open(foreign);
  ASSERT_TRUE(reset) << reset.error();
  int aside = 0;
  // Adds 1 for each sibling whose name starts with "foreign.reset-". Exactly one is expected: the
  // old data is moved aside once, not deleted.
  for (const auto& entry : fs::directory_iterator(dir.path())) aside += entry.path().filename().string().starts_with("foreign.reset-");
  EXPECT_EQ(aside, 1);

  // A file where the folder belongs cannot be opened, and says so.
  const std::string blocked = dir.write("blocked", "x");
  EXPECT_FALSE(FrecencyStore::open(blocked).ok());
}

}  // namespace
}  // namespace orvex::finder
