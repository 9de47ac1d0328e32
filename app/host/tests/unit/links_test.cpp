// Link targets, the link key and link resolution.
#include <gtest/gtest.h>

#include <filesystem>

#include "lib/links/link_commands.hpp"
#include "lib/links/links.hpp"
#include "support/command_runner.hpp"
#include "support/temp_dir.hpp"
#include "wikilink_normalize/wikilink_normalize.hpp"

namespace orvex::links {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using wikilink_normalize::normalize_wikilink_target;

TEST(LinkKey, Normalisation) {
  // Each pair is an input and its key. White space around the text goes, including Unicode spaces,
  // "\\" becomes "/", repeated slashes collapse and only ASCII letters are lowered, so "Ü" stays.
  // A leading "./" is dropped, but not behind a leading slash: "/./a" gives "./a". "a.md.md" loses
  // both endings, while "a.md.markdown" loses only the last and gives "a.md".
  const std::pair<const char*, const char*> cases[] = {
      {" Folder\\Sub//Note.MD\t", "folder/sub/note"},
      {"./Projects/Plan.markdown", "projects/plan"},
      {"./../x.md", "../x"},
      {"Board.canvas", "board.canvas"},
      {"/./a", "./a"},
      {"././//a///b", "a/b"},
      {"a.md.md", "a"},
      {"a.md.markdown", "a.md"},
      {"NOTE.MD", "note"},
      {"note.md ", "note"},
      {"./note", "note"},
      {"Ünïcode.md", "Ünïcode"},
      {"\xE2\x80\x83spaced\xE3\x80\x80", "spaced"},
      {"a.mdtxt", "a"},
      {"a.MDX", "a.mdx"},
      {"   ", ""},
      {"./", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalize_wikilink_target(in), out) << in;
}

TEST(LinkKey, Proximity) {
  // The expected scores equal the folder steps between the two files, plus one when the folders
  // differ. From a/b to a/c is one up and one down, plus one: 3. Files in the same folder score 0,
  // and file names play no part.
  const std::tuple<const char*, const char*, std::uint64_t> cases[] = {
      {"a/x.md", "a/y.md", 0}, {"sub/x.md", "y.md", 2},   {"a/b/x.md", "a/c/y.md", 3},
      {"b/c/x.md", "b/y.md", 2}, {"x.md", "y.md", 0},     {"a/c/Note.md", "b/x.md", 4},
  };
  for (const auto& [path, from, score] : cases) EXPECT_EQ(proximity_score(path, from), score) << path << " " << from;
  // The name is the last path part without its markdown ending. Only that ending goes, so "a.b.md"
  // keeps its inner dot, and a backslash separates folders too.
  EXPECT_EQ(target_name("Daily/2024-05-01.md"), "2024-05-01");
  EXPECT_EQ(target_name("a.b.md"), "a.b");
  EXPECT_EQ(target_name("dir\\Readme"), "Readme");
}

// Each test gets a new fixture, and with it an empty folder and a registry of its own holding just
// the link commands.
class Links : public ::testing::Test {
 protected:
  Links() { commands::register_link_commands(registry); }
  // Goes through the registry, so argument checks are covered as well. The outcome's text is the
  // answer's JSON or, on failure, the message.
  testing::CommandOutcome run(const std::string& name, Json args) {
    return testing::run_command(registry, app, name, std::move(args));
  }
  TempDir dir;
  commands::CommandRegistry registry;
  testing::FakeApp app;
};

TEST_F(Links, TargetsAreSortedByNameThenPathInByteOrder) {
  for (const char* name : {"b.md", "a.canvas", "Z.md", "sub/b.md", "pic.png", "sub/draw.excalidraw"}) dir.write(name, "");
  auto outcome = run("links_targets", Json{{"folderPath", dir.str()}});
  ASSERT_TRUE(outcome.ok) << outcome.text;
  // Byte order puts "Z" before "a". The two notes named "b" are told apart by path, "b.md" before
  // "sub/b.md". The image and the drawing are no link targets and are left out.
  EXPECT_EQ(outcome.text, R"({"targets":[{"documentId":null,"name":"Z","relPath":"Z.md"},)"
                          R"({"documentId":null,"name":"a","relPath":"a.canvas"},)"
                          R"({"documentId":null,"name":"b","relPath":"b.md"},)"
                          R"({"documentId":null,"name":"b","relPath":"sub/b.md"}]})");
}

TEST_F(Links, TheFolderMustBeADirectory) {
  const std::string file = dir.write("n.md", "");
  // A file, a missing folder and a path with a NUL byte. The NUL needs the constructor with a
  // length; a C call would stop at it and see the existing folder, so it has to be refused
  // explicitly.
  for (const std::string folder : {file, dir.str() + "/missing", dir.str() + std::string("\0", 1)}) {
    EXPECT_EQ(run("links_targets", Json{{"folderPath", folder}}).text, "folder path is not a directory");
    EXPECT_EQ(run("links_resolve", Json{{"folderPath", folder}, {"target", "n"}}).text,
              "folder path is not a directory");
  }
  // The folder is valid here, so the message can only come from the argument check.
  EXPECT_EQ(run("links_resolve", Json{{"folderPath", dir.str()}}).text,
            "invalid args `target` for command `links_resolve`: missing required key");
}

struct ResolveCase {
  const char* target;
  std::optional<std::string> from;
  std::optional<std::string> expected;  // none: not found
};

TEST_F(Links, ResolutionRanking) {
  // The names are made to clash: Note.md and sub/Note.md share a name, the two Twins differ only
  // in their folder, and Case.md and case.MD share a key, which takes a file system that tells
  // case apart.
  for (const char* name : {"Note.md", "sub/Note.md", "a/Other.md", "b/c/Other.md", "x/Twin.md", "y/Twin.md",
                           "sub/img.png", "Plan.markdown", "Case.md", "case.MD", "canvas/Board.canvas",
                           "deep/er/Leaf.md", "Spaced Name.md"}) {
    dir.write(name, "");
  }
  // Some cases traced: "Note" from sub/x.md has a namesake in the very same folder, but its key
  // equals the whole path of Note.md, and that wins. "Other" from b/x.md has no path match; b/c is
  // 2 away from b, closer than a, so the longer path wins. "Twin" from z/q.md ties on distance and
  // length, and "x" sorts before "y". "./case" is a relative link, and without a linking note
  // there is nothing to start from.
  const ResolveCase cases[] = {
      // A path match beats a closer name match.
      {"Note", "sub/x.md", "Note.md"},
      {"Sub/Note", std::nullopt, "sub/Note.md"},
      {"Note#Heading|Alias", "sub/x.md", "Note.md"},
      {"Note|Alias", std::nullopt, "Note.md"},
      {"Note#^block", std::nullopt, "Note.md"},
      // "\\|" as written in a table cell separates the alias like "|".
      {"Note\\|Alias", std::nullopt, "Note.md"},
      {"Spaced Name\\|Alias", "sub/x.md", "Spaced Name.md"},
      {"Note#Heading\\|Alias", std::nullopt, "Note.md"},
      // Name matches by folder distance, then length, then byte order.
      {"Other", "b/x.md", "b/c/Other.md"},
      {"Other", std::nullopt, "a/Other.md"},
      {"Twin", "z/q.md", "x/Twin.md"},
      {"Leaf", "deep/er/n.md", "deep/er/Leaf.md"},
      {"leaf.md", std::nullopt, "deep/er/Leaf.md"},
      // Keys ignore ASCII case and markdown extensions; byte order decides between equal keys.
      {"CASE", std::nullopt, "Case.md"},
      {"case.md ", std::nullopt, "Case.md"},
      {"./case", std::nullopt, std::nullopt},
      {"Plan", std::nullopt, "Plan.markdown"},
      {"Board.canvas", std::nullopt, std::nullopt},  // a name never carries its extension
      {"canvas/board.CANVAS", std::nullopt, "canvas/Board.canvas"},
      {"Board", std::nullopt, "canvas/Board.canvas"},
      {"Spaced Name", std::nullopt, "Spaced Name.md"},
      // Nothing usable: not found, never an error.
      {"   ", std::nullopt, std::nullopt},
      {"./", "n.md", std::nullopt},
      {"|alias only", std::nullopt, std::nullopt},
      {"#heading only", std::nullopt, std::nullopt},
      {"Missing", std::nullopt, std::nullopt},
      {"img", std::nullopt, std::nullopt},
      {"Note.md.md", std::nullopt, "Note.md"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolve_link(dir.str(), c.target, c.from), c.expected) << c.target << " from " << c.from.value_or("-");
  }
}

TEST_F(Links, RelativeLinks) {
  for (const char* name : {"Other.md", "sub/img.png", "sub/n.md", "x.md", "sub/deep/y.md"}) dir.write(name, "");
  // Relative links are worked out from the linking note's folder. "../x" in sub/n.md leaves sub,
  // finds no file "x" and then tries x.md. The note itself need not exist: there is no n.md at the
  // top, yet "./Other" resolves from it. "./a/../../x" climbs above the folder and is not found,
  // although x.md exists.
  const ResolveCase cases[] = {
      {"./img.png", "sub/n.md", "sub/img.png"},  // any existing file, images too
      {"./Other", "n.md", "Other.md"},           // ".md" is tried when no file has the name itself
      {"./deep/y", "sub/n.md", "sub/deep/y.md"},
      {"../x", "sub/n.md", "x.md"},
      {".\\deep\\y.md", "sub/n.md", std::nullopt},  // "\\" does not start the relative form
      {"./deep/./../deep//y.md", "sub/n.md", "sub/deep/y.md"},
      {"../x", "n.md", std::nullopt},            // above the folder
      {"./a/../../x", "n.md", std::nullopt},
      {"./x", std::nullopt, std::nullopt},       // no linking note: not found, even though x.md exists
      {"./img.png", "/n.md", std::nullopt},      // a base that is only the first "/" counts as none
      {"./https://x.md", "n.md", std::nullopt},
      {"./missing", "n.md", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolve_link(dir.str(), c.target, c.from), c.expected) << c.target << " from " << c.from.value_or("-");
  }
}

TEST_F(Links, ResolveAnswersThroughThePool) {
  dir.write("a/Note.md", "");
  commands::CommandEnv env{&app, nullptr, "main"};
  bool answered = false;
  std::string text;
  // A null `fromRelPath` is accepted and means that there is no linking note.
  ASSERT_TRUE(commands::dispatch_command(registry, env, "links_resolve",
                                         Json{{"folderPath", dir.str()}, {"target", "note"}, {"fromRelPath", nullptr}},
                                         [&](commands::Answer a) {
                                           answered = true;
                                           text = a.ok() ? json_text(*a) : a.error();
                                         }));
  EXPECT_FALSE(answered);  // the scan does not run inside the dispatcher
  // Draining the app lets the answer come in, and the loop ends at the first one. If none comes in
  // 1000 rounds, `text` stays empty and the next check fails.
  for (int i = 0; i < 1000 && !answered; ++i) app.drain(5);
  EXPECT_EQ(text, R"({"exists":true,"relPath":"a/Note.md"})");
  // A link that leads nowhere is a normal answer with `exists` false, not an error.
  EXPECT_EQ(run("links_resolve", Json{{"folderPath", dir.str()}, {"target", "nothing"}}).text,
            R"({"exists":false,"relPath":null})");
}

TEST_F(Links, ScanWithALinkCycleEnds) {
  dir.write("n/a.md", "");
  // One link leads back to the scanned folder itself, the other to its parent, which holds the
  // scanned folder again. Following either without a check would never end.
  fs::create_symlink(dir.path() / "n", dir.path() / "n" / "self");
  fs::create_symlink(dir.path(), dir.path() / "n" / "parent");
  const auto targets = get_all_link_targets(dir.str() + "/n");
  // Exactly one target: a.md must not turn up a second time as self/a.md or parent/n/a.md.
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(targets[0].rel_path, "a.md");
}

}  // namespace
}  // namespace orvex::links
