// The quick-open commands against a scripted finder (scope rules, query text,
// root choice, filtering, order, limits, messages) and against the real one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <thread>

#include "quick_open/quick_open.hpp"
#include "support/temp_dir.hpp"

namespace orvex::quick_open {
namespace {

namespace fs = std::filesystem;
using orvex::testing::ScopedEnv;
using orvex::testing::TempDir;

// Shared by the test, the backend and each root finder. The test fills in answers and failures,
// and the fakes write down what was asked of them.
struct Script {
  std::vector<std::string> created;            // roots, in creation order
  std::vector<std::pair<std::string, std::string>> searches;  // root, query text
  std::map<std::string, finder::MixedResult> answers;          // by root
  std::set<std::string> scanning;              // roots whose scan never ends
  std::set<std::string> refuse;                // roots whose creation fails
  std::vector<std::string> recorded;
  // Counts destroyed root finders, which shows when the state lets go of one.
  int released = 0;
};

class ScriptedRoot final : public RootFinder {
 public:
  ScriptedRoot(std::shared_ptr<Script> script, std::string root) : script_(std::move(script)), root_(std::move(root)) {}
  ~ScriptedRoot() override { ++script_->released; }
  // Answers at once and ignores the time limit. False means the scan is still running, which
  // search() turns into `indexing` true.
  bool scan_wait(std::chrono::milliseconds) override { return !script_->scanning.contains(root_); }
  Result<finder::MixedResult> search(const std::string& query, std::size_t max) override {
    // A root is asked for 80 items whatever limit the caller gave; the limit is applied afterwards
    // to the merged list.
    EXPECT_EQ(max, 80u);
    script_->searches.emplace_back(root_, query);
    // The same answer for any query, so filtering and order in the results are the work of
    // search(). A root without a scripted answer gives an empty one.
    return script_->answers[root_];
  }

 private:
  std::shared_ptr<Script> script_;
  std::string root_;
};

class ScriptedBackend final : public FinderBackend {
 public:
  explicit ScriptedBackend(std::shared_ptr<Script> script) : script_(std::move(script)) {}
  Status open_frecency_store(const std::string&) override { return {}; }
  Status open_query_history_store(const std::string&) override { return {}; }
  Result<std::shared_ptr<RootFinder>> create_finder(const std::string& root) override {
    // Checked before the root is noted, so `created` lists only finders that were really made.
    if (script_->refuse.contains(root)) return fail("no such thing");
    script_->created.push_back(root);
    return std::shared_ptr<RootFinder>(std::make_shared<ScriptedRoot>(script_, root));
  }
  Status record_access(const std::string& path) override {
    script_->recorded.push_back(path);
    return {};
  }

 private:
  std::shared_ptr<Script> script_;
};

// The name is the part after the last slash, or the whole path if there is none: "a/Plan.md" gives
// "Plan.md".
finder::Item file(const std::string& relative) {
  const auto slash = relative.rfind('/');
  return {finder::EntryKind::File, relative, slash == std::string::npos ? relative : relative.substr(slash + 1)};
}
// The name is left empty, yet the answer must show one: search() has to take "sub" from the path
// "a/sub".
finder::Item folder(const std::string& relative) { return {finder::EntryKind::Folder, relative, ""}; }

// The order of the members matters: HOME points to the temporary folder before the state is built
// and is restored only after the state is gone, and the script exists before the backend that
// takes it.
struct Fixture {
  TempDir home;
  ScopedEnv env{"HOME", home.str()};
  std::shared_ptr<Script> script = std::make_shared<Script>();
  QuickOpenState state{std::make_shared<ScriptedBackend>(script)};
  // Creates the folder as well as naming it, because the scope rules look at the disk.
  std::string dir(const std::string& relative) const {
    fs::create_directories(home.path() / relative);
    return home.str() + "/" + relative;
  }
  std::string answer(const std::string& query, std::optional<std::string> filter = std::nullopt,
                     std::optional<std::uint64_t> limit = std::nullopt) {
    auto result = search(state, query, filter, limit);
    return result ? json_text(*result) : "!" + result.error();
  }
};

TEST(QuickOpenScope, KeepsFoldersSortsMergesAndCaps) {
  Fixture f;
  const std::string n = f.dir("n");
  const std::string note = f.home.write("n/note.md", "x");
  // As plain text "a/b-c" sorts before "a/b/c", since "-" comes before "/". Compared part by part,
  // "b" comes before "b-c", and the order is the other way round.
  for (const char* d : {"a/b", "a/b/c", "a/b-c"}) f.dir(d);
  std::vector<std::string> missing(20, f.home.str() + "/gone/deeper/x");

  std::vector<std::string> twelve;
  // Built from "l" down to "a". The expected ten are "a" to "j", so sorting has to come before the
  // cut at ten.
  for (int i = 11; i >= 0; --i) twelve.push_back(f.dir("many/" + std::string(1, static_cast<char>('a' + i))));
  std::vector<std::string> first_ten(twelve.rbegin(), twelve.rbegin() + 10);

  struct Case {
    std::string name;
    std::vector<std::string> paths;
    std::vector<std::string> roots;
  };
  std::vector<std::string> late = missing;
  late.push_back(n);  // the 21st path is never looked at
  // A path that is no folder is replaced by its parent if that exists, which is why a file
  // directly in the home folder falls away along with the home folder. Of several spellings of one
  // root the first is kept, here the one with the trailing slash.
  const std::vector<Case> cases = {
      {"missing with missing parents", missing, {}},
      {"only the first 20 paths", late, {}},
      {"a file stands for its folder", {note}, {n}},
      {"a missing file in an existing folder", {n + "/new.md"}, {n}},
      {"trailing slash is one root", {n + "/", n, n + "/./"}, {n + "/"}},
      {"component order", {f.home.str() + "/a/b-c", f.home.str() + "/a/b/c", f.home.str() + "/a/b"},
       {f.home.str() + "/a/b", f.home.str() + "/a/b/c", f.home.str() + "/a/b-c"}},
      {"ten at most", twelve, first_ten},
      {"home, root and empty dropped", {f.home.str(), "/", "", f.home.str() + "/file-in-home.md", n}, {n}},
      {"a NUL byte is refused", {n + std::string("\0/x", 3)}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(scope_roots(c.paths), c.roots) << c.name;
}

TEST(QuickOpenQuery, FinderQueryText) {
  Fixture f;
  const std::string daily = f.dir("notes/Daily");
  struct Case {
    std::string query;
    std::optional<std::string> filter;
    std::string expected;
  };
  // The text is the filter folder's last name and a slash, the trimmed query, then the two note
  // patterns. The folder need not exist, and ".." is resolved first, so Daily/.. gives "notes/".
  // "/" has no last name and adds nothing, nor does a name that is not valid UTF-8. Spaces and
  // pattern characters in the folder's name are escaped so that they are taken literally; the
  // query's own spaces are not.
  const std::vector<Case> cases = {
      {"  standup ", daily, "Daily/ standup *.md *.canvas"},
      {"", std::nullopt, "*.md *.canvas"},
      {"x", "/", "x *.md *.canvas"},
      {"", "/nowhere/Gone/", "Gone/ *.md *.canvas"},
      {"a b", std::string("/n/caf\xe9"), "a b *.md *.canvas"},
      {" \t", daily + "/..", "notes/ *.md *.canvas"},
      {"plan", std::string("/n/My Notes"), "My\\ Notes/ plan *.md *.canvas"},
      {"", std::string("/n/!a[b]*?"), "\\!a\\[b]\\*\\?/ *.md *.canvas"},
  };
  for (const auto& c : cases) EXPECT_EQ(finder_query_text(c.query, c.filter), c.expected) << c.query;
}

TEST(QuickOpenSearch, AnswersInFieldOrderWithExactText) {
  Fixture f;
  const std::string n = f.dir("n");
  ASSERT_TRUE(set_scope(f.state, {n}));
  // Items and scores run in parallel. b.txt scores 30, above two of the notes, but must not appear
  // in the answer because it is neither a note nor a folder.
  f.script->answers[n] = {{file("a/Plan.md"), folder("a/sub"), file("b.txt"), file("c.markdown"), file("x.canvas")},
                          {50, 40, 30, 20, 10}};
  EXPECT_EQ(f.answer("  plan "),
            R"({"items":[{"kind":"file","path":")" + n + R"(/a/Plan.md","name":"Plan.md","relativePath":"a/Plan.md","parentDir":")" + n +
                R"(/a"},{"kind":"folder","path":")" + n + R"(/a/sub","name":"sub","relativePath":"a/sub","parentDir":")" + n +
                R"(/a"},{"kind":"file","path":")" + n + R"(/c.markdown","name":"c.markdown","relativePath":"c.markdown","parentDir":")" +
                n + R"("},{"kind":"file","path":")" + n + R"(/x.canvas","name":"x.canvas","relativePath":"x.canvas","parentDir":")" + n +
                R"("}],"indexing":false})");
  EXPECT_EQ(f.script->searches.back(), (std::pair<std::string, std::string>{n, "plan *.md *.canvas"}));
  EXPECT_EQ(f.answer("plan", std::nullopt, 0), R"({"items":[],"indexing":false})");
  // With a limit of 1 only Plan.md, the best score, is left, so the folder's name is gone from the
  // text.
  EXPECT_EQ(f.answer("plan", std::nullopt, 1).find("sub"), std::string::npos);
}

TEST(QuickOpenSearch, RootChoiceFilteringDedupAndOrder) {
  Fixture f;
  const std::string n = f.dir("n");
  const std::string work = f.dir("n/work");
  f.dir("n/work/x");
  // Given with the deeper root first, but the scope is sorted, so n comes before n/work in what
  // follows.
  ASSERT_TRUE(set_scope(f.state, {work, n}));
  // work/shared.md below n and shared.md below work are the same file with the same score of 10,
  // so it is listed once, from n. Then come 9, the two sevens with n1.md first because its root is
  // earlier, 5 and 3: six items out of seven.
  f.script->answers[n] = {{file("work/shared.md"), file("n1.md"), file("n2.md")}, {10, 7, 5}};
  f.script->answers[work] = {{file("shared.md"), file("x/inside.md"), file("x/y/deeper.md"), file("w.md")}, {10, 9, 7, 3}};

  auto paths = [&](const std::string& text) {
    std::vector<std::string> out;
    // Kept in a variable because a range loop straight over a member of a temporary would read it
    // after it is destroyed.
    const Json answer = Json::parse(text);
    for (const auto& item : answer["items"]) out.push_back(item["path"]);
    return out;
  };
  // Without a filter both roots, the earlier root's item wins a duplicate, ties keep root order.
  EXPECT_EQ(paths(f.answer("s")), (std::vector<std::string>{n + "/work/shared.md", work + "/x/inside.md", n + "/n1.md",
                                                           work + "/x/y/deeper.md", n + "/n2.md", work + "/w.md"}));
  // The deepest root holding the filter is searched alone; only items inside the filter stay.
  f.script->searches.clear();
  // The filter lies in both roots, but n/work is the deeper one. The spaces around the filter are
  // ignored, and w.md and shared.md fall away because they are outside x.
  EXPECT_EQ(paths(f.answer("s", " " + work + "/x ")), (std::vector<std::string>{work + "/x/inside.md", work + "/x/y/deeper.md"}));
  ASSERT_EQ(f.script->searches.size(), 1u);
  EXPECT_EQ(f.script->searches[0], (std::pair<std::string, std::string>{work, "x/ s *.md *.canvas"}));
  // A filter outside every root: all roots searched, nothing kept.
  f.script->searches.clear();
  EXPECT_EQ(paths(f.answer("s", "/other")), std::vector<std::string>{});
  // The filter does not save the work here: both roots are asked, and their items are dropped
  // afterwards.
  EXPECT_EQ(f.script->searches.size(), 2u);
  // "/" holds everything; white space is no filter.
  EXPECT_EQ(paths(f.answer("s", "/")).size(), 6u);
  EXPECT_EQ(f.script->searches.back().second, "s *.md *.canvas");
  EXPECT_EQ(paths(f.answer("s", "  ")).size(), 6u);
  // A NUL byte in the filter gives an empty answer, not an error.
  EXPECT_EQ(f.answer("s", std::string("/n\0", 3)), R"({"items":[],"indexing":false})");
}

TEST(QuickOpenSearch, LimitsAndIndexing) {
  Fixture f;
  const std::string a = f.dir("a");
  const std::string b = f.dir("b");
  finder::MixedResult many;
  // Scores run from 100 down to 21, the same in both roots, so there are 160 items to merge and
  // each score occurs twice.
  for (int i = 0; i < 80; ++i) {
    many.items.push_back(file("f" + std::to_string(i) + ".md"));
    many.scores.push_back(100 - i);
  }
  f.script->answers[a] = many;
  f.script->answers[b] = many;
  // A root that is still scanning is searched all the same, and one such root is enough to set
  // `indexing`.
  f.script->scanning.insert(b);
  ASSERT_TRUE(set_scope(f.state, {a, b}));
  const Json answer = Json::parse(f.answer("f", std::nullopt, 500));
  // The asked limit of 500 is cut to 80.
  EXPECT_EQ(answer["items"].size(), 80u);
  EXPECT_EQ(answer["indexing"], true);
  // a/f0.md and b/f0.md both score 100; the first comes from a, so b's follows at index 1.
  EXPECT_EQ(answer["items"][1]["path"], b + "/f0.md");  // equal scores: root order
}

TEST(QuickOpenScope, FindersLiveWhileTheirRootStaysInScope) {
  Fixture f;
  const std::string a = f.dir("a");
  const std::string b = f.dir("b");
  const std::string bad = f.dir("c-bad");
  ASSERT_TRUE(set_scope(f.state, {a, b}));
  // Another order and a trailing slash still mean the same roots, so no finder is made anew.
  ASSERT_TRUE(set_scope(f.state, {b + "/", a}));
  EXPECT_EQ(f.script->created, (std::vector<std::string>{a, b}));
  ASSERT_TRUE(set_scope(f.state, {a}));
  // Leaving the scope destroys b's finder, and coming back below creates a second one.
  EXPECT_EQ(f.script->released, 1);
  ASSERT_TRUE(set_scope(f.state, {a, b}));
  EXPECT_EQ(f.script->created.back(), b);

  f.script->refuse.insert(bad);
  // The second root is refused, so the whole call fails and names it.
  const auto failed = set_scope(f.state, {a, bad});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "failed to create picker for " + bad + ": no such thing");
  f.script->answers[a] = {{file("one.md")}, {1}};
  // After the failed change a can still be searched, and the refused root does not count as one
  // still scanning.
  EXPECT_EQ(Json::parse(f.answer("o"))["items"].size(), 1u);
  EXPECT_EQ(Json::parse(f.answer("o"))["indexing"], false);
  // An empty scope is valid, and a search then finds nothing without an error.
  ASSERT_TRUE(set_scope(f.state, {}));
  EXPECT_EQ(f.answer("o"), R"({"items":[],"indexing":false})");
}

TEST(QuickOpenRecord, OnlyExistingFilesAreRecorded) {
  Fixture f;
  const std::string note = f.home.write("n/a.md", "x");
  // A folder, a missing file, an empty path and a real note. Each is answered with null, so the
  // caller cannot tell from the answer whether anything was recorded.
  for (const std::string& path : {f.home.str() + "/n", f.home.str() + "/n/missing.md", std::string(), note}) {
    const auto answer = record_open(f.state, path);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->is_null());
  }
  EXPECT_EQ(f.script->recorded, std::vector<std::string>{note});
}

TEST(QuickOpenRealFinder, StoresOpenUnderHomeAndOpeningsLiftRanking) {
  TempDir home;
  ScopedEnv env("HOME", home.str());
  // Built without a backend, so this state uses the real finder. HOME has to be set before it, or
  // the stores would end up in the real home folder.
  QuickOpenState state;
  home.write("notes/alpha-plan.md", "x");
  const std::string beta = home.write("notes/beta-plan.md", "x");
  home.write("notes/plan.txt", "x");
  ASSERT_TRUE(set_scope(state, {home.str() + "/notes"}));
  EXPECT_TRUE(fs::is_directory(home.path() / ".orvex/quick-open/frecency"));
  EXPECT_TRUE(fs::is_directory(home.path() / ".orvex/quick-open/queries"));
  auto names = [&] {
    std::vector<std::string> out;
    auto answer = search(state, "plan", std::nullopt, std::nullopt);
    EXPECT_TRUE(answer);
    // EXPECT does not end the lambda, so a failed search must return before its value is read.
    if (!answer) return out;
    const OrderedJson items = (*answer)["items"];
    for (const auto& item : items) out.push_back(item["name"]);
    return out;
  };
  // plan.txt matches the query too but is no note. Before anything is opened, alpha comes first,
  // so the change after one opening of beta is due to that record.
  EXPECT_EQ(names(), (std::vector<std::string>{"alpha-plan.md", "beta-plan.md"}));
  ASSERT_TRUE(record_open(state, beta));
  EXPECT_EQ(names(), (std::vector<std::string>{"beta-plan.md", "alpha-plan.md"}));
  // A note written after the scan is found without another scope call.
  home.write("notes/gamma-plan.md", "x");
  bool seen = false;
  // The new file is noticed in the background, so the search is repeated up to 100 times, 10 ms
  // apart, until the third note shows.
  for (int i = 0; i < 100 && !seen; ++i) {
    seen = names().size() == 3;
    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(seen);
}

TEST(QuickOpenRealFinder, AFolderChosenInThePaletteListsItsNotesWhateverItsName) {
  TempDir home;
  ScopedEnv env("HOME", home.str());
  QuickOpenState state;
  // The names hold characters with a meaning in a query: a space, a tab, brackets, "?", a leading
  // "!" and a backslash, which is an ordinary character in a Linux file name. "Notes" is there to
  // be confused with the end of "My Notes".
  const std::vector<std::string> folders = {"My Notes", "My Notes/sub", "tab\tname", "Plain", "Notes", "zz[old]", "zz?q", "!inbox", "back\\slash"};
  for (const auto& folder : folders) home.write("n/" + folder + "/inside.md", "x");
  // Notes enough that a search over the whole folder is cut off before the folders above.
  for (int i = 0; i < 100; ++i) home.write("n/a" + std::to_string(1000 + i) + ".md", "x");
  ASSERT_TRUE(set_scope(state, {home.str() + "/n"}));
  auto relative_paths = [&](const std::string& folder, const std::string& query) {
    std::vector<std::string> out;
    auto answer = search(state, query, home.str() + "/n/" + folder, std::nullopt);
    EXPECT_TRUE(answer) << folder;
    if (!answer) return out;
    for (const auto& item : (*answer)["items"]) out.push_back(item["relativePath"]);
    // Sorted because only the set of results matters here, not their ranking.
    std::sort(out.begin(), out.end());
    return out;
  };
  using Paths = std::vector<std::string>;
  // An empty query lists everything below the folder, subfolders included, but nothing from the
  // separate folder "Notes". With "inside", next, the folder "sub" no longer matches and drops
  // out.
  EXPECT_EQ(relative_paths("My Notes", ""), (Paths{"My Notes/inside.md", "My Notes/sub", "My Notes/sub/inside.md"}));
  EXPECT_EQ(relative_paths("My Notes", "inside"), (Paths{"My Notes/inside.md", "My Notes/sub/inside.md"}));
  EXPECT_EQ(relative_paths("My Notes/sub", ""), (Paths{"My Notes/sub/inside.md"}));
  EXPECT_EQ(relative_paths("tab\tname", ""), (Paths{"tab\tname/inside.md"}));
  EXPECT_EQ(relative_paths("Plain", ""), (Paths{"Plain/inside.md"}));
  for (const char* folder : {"zz[old]", "zz?q", "!inbox", "back\\slash"}) {
    EXPECT_EQ(relative_paths(folder, ""), (Paths{std::string(folder) + "/inside.md"})) << folder;
  }
}

}  // namespace
}  // namespace orvex::quick_open
