// The Notes database reader on fixture databases, with each error text.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "bridge/apple_notes.hpp"
#include "bridge/paths.hpp"
#include "notes_fixture/notes_fixture.hpp"
#include "support/bridge_home.hpp"

namespace orvex::bridge {
namespace {

namespace fs = std::filesystem;
namespace fx = notes_fixture;
using testing::BridgeHome;

// Takes one level only, in the order given, so a comparison checks the sorting of siblings without
// their children.
std::vector<std::string> names(const std::vector<BridgeFolderNode>& nodes) {
  std::vector<std::string> out;
  for (const auto& n : nodes) out.push_back(n.name);
  return out;
}

// Searches depth first and returns a pointer into the given tree, valid only while that tree lives
// unchanged. The nullptr result is also used below to show that a folder was left out.
const BridgeFolderNode* find_node(const std::vector<BridgeFolderNode>& nodes, const std::string& id) {
  for (const auto& n : nodes) {
    if (n.id == id) return &n;
    if (auto* inner = find_node(n.children, id)) return inner;
  }
  return nullptr;
}

// Follows one set of folders through three steps: the flat list, the tree made from it, and the
// descendant sets used to pick folders. The fixture writer returns an empty string on success,
// hence the comparison with "".
TEST(BridgeNotesDb, FoldersOfTheFullScenario) {
  BridgeHome home;
  ASSERT_EQ(fx::write_scenario(home.str(), "full"), "");
  auto folders = list_folders();
  ASSERT_TRUE(folders) << folders.error();
  // The list is compared in the order the reader returns it, which is not the order of the tree:
  // Work comes first here and last among the roots below.
  std::vector<std::string> ids;
  for (const auto& f : *folders) ids.push_back(f.identifier);
  EXPECT_EQ(ids, (std::vector<std::string>{"F-WORK", "F-PROJ", "F-PERS", "F-ORPHAN", "F-T2", "F-BETA", "F-ALPHA1",
                                           "F-ALPHA2", "F-CYC-A", "F-CYC-B", "F-SELF"}));
  EXPECT_EQ((*folders)[0].name, "Work");
  EXPECT_EQ((*folders)[2].name, "Personal");
  EXPECT_EQ((*folders)[3].parent_identifier, "F-DEL");  // a deleted parent is still known by its key

  // A folder whose parent is not in the list becomes a root and loses its parent_id, as Orphan
  // does. Folders that form a cycle, or are their own parent, hang below no root and do not appear
  // in the tree.
  const auto tree = build_folder_tree(*folders);
  EXPECT_EQ(names(tree), (std::vector<std::string>{"Orphan", "Personal", "Type two", "Work"}));
  const auto* personal = find_node(tree, "F-PERS");
  ASSERT_NE(personal, nullptr);
  EXPECT_EQ(names(personal->children), (std::vector<std::string>{"Alpha", "alpha", "beta"}));
  EXPECT_EQ(find_node(tree, "F-ORPHAN")->parent_id, std::nullopt);
  EXPECT_EQ(find_node(tree, "F-PROJ")->parent_id, "F-WORK");
  EXPECT_EQ(find_node(tree, "F-CYC-A"), nullptr);
  EXPECT_EQ(find_node(tree, "F-SELF"), nullptr);

  // The result includes the starting identifiers, even one that no folder has. Unlike the tree,
  // this walk does reach the cyclic folders, and it must stop after visiting both of them once.
  EXPECT_EQ(collect_folder_descendants({"F-WORK"}, *folders), (std::set<std::string>{"F-WORK", "F-PROJ"}));
  EXPECT_EQ(collect_folder_descendants({"F-CYC-A"}, *folders), (std::set<std::string>{"F-CYC-A", "F-CYC-B"}));
  EXPECT_EQ(collect_folder_descendants({"GONE"}, *folders), (std::set<std::string>{"GONE"}));
}

// The chain has 70 folders, D0 to D69, each the parent of the next. The tree keeps 65 levels, D0
// to D64, and drops the last five, which puts a bound on how deep code walking the tree must go.
TEST(BridgeNotesDb, TreeDepthIsBounded) {
  std::vector<NotesFolder> chain;
  for (int i = 0; i < 70; ++i) {
    chain.push_back({"D" + std::to_string(i), "L", i == 0 ? std::nullopt : std::optional<std::string>("D" + std::to_string(i - 1))});
  }
  auto tree = build_folder_tree(chain);
  int depth = 0;
  const std::vector<BridgeFolderNode>* level = &tree;
  // Following the first child is enough, because the chain has one folder on each level.
  while (!level->empty()) {
    ++depth;
    level = &level->front().children;
  }
  EXPECT_EQ(depth, 65);
}

TEST(BridgeNotesDb, NotesOfTheFullScenario) {
  BridgeHome home;
  ASSERT_EQ(fx::write_scenario(home.str(), "full"), "");
  auto notes = list_notes_in_folders({"F-WORK", "F-PERS"});
  ASSERT_TRUE(notes) << notes.error();
  // Keyed by identifier, so the checks do not depend on the order of the rows. The count and the
  // contains() checks must come before the lookups with [], since those would insert an empty note
  // for a missing key.
  std::map<std::string, NotesNote> by_id;
  for (const auto& n : *notes) by_id[n.identifier] = n;
  EXPECT_EQ(by_id.size(), 8u);
  EXPECT_FALSE(by_id.contains("N-DELETED"));
  EXPECT_FALSE(by_id.contains("N-UNMAPPED"));
  EXPECT_FALSE(by_id.contains("N-STYLES"));  // in a sub-folder that was not asked for
  // Exact comparison of doubles works here because the expected values are whole seconds, which a
  // double holds without rounding.
  EXPECT_EQ(by_id["N-WELCOME"].modified, 1678307200.0);
  EXPECT_EQ(by_id["ABCDEFGH-1111"].modified, 1978307200.0);
  EXPECT_EQ(by_id["12345678-2222"].modified, 1000000001.0);
  EXPECT_EQ(by_id["ZZZZZZZZ-3333"].modified, 0.0);
  EXPECT_TRUE(by_id["N-LOCKED"].locked);
  EXPECT_FALSE(by_id["ABCDEFGH-1111"].locked);
  EXPECT_TRUE(by_id["N-BACKREF"].body.has_value());
  EXPECT_EQ(by_id["N-SCRAP"].snippet, "Saved snippet");
  EXPECT_EQ(by_id["N-WELCOME"].folder_identifier, "F-WORK");

  // An unknown folder is not an error: the call succeeds with an empty list.
  auto none = list_notes_in_folders({"NOPE"});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

// With no database in this home, an attempt to open it would return an error, so success shows
// that the empty set is answered before that step.
TEST(BridgeNotesDb, EmptyFolderSetNeverOpensTheDatabase) {
  BridgeHome home;  // no database at all
  auto notes = list_notes_in_folders({});
  ASSERT_TRUE(notes);
  EXPECT_TRUE(notes->empty());
}

TEST(BridgeNotesDb, ErrorTexts) {
  struct Case {
    const char* scenario;
    // Both readers are held under one return type so that a single table can drive them.
    std::function<Result<std::vector<NotesFolder>>()> folders;
    std::string prefix;
  };
  auto folders = [] { return list_folders(); };
  // Carries the error of the notes reader over into the folder result type. A success becomes an
  // empty list, which then fails the ASSERT_FALSE in the loop.
  auto notes = []() -> Result<std::vector<NotesFolder>> {
    auto n = list_notes_in_folders({"F-A"});
    if (!n) return std::move(n).take_error();
    return std::vector<NotesFolder>{};
  };
  const Case cases[] = {
      {"missing", folders, "Apple Notes database was not found. Open Notes.app at least once."},
      {"no-icfolder", folders, "ICFolder entity lookup failed: "},
      {"folder-null-id", folders, "folder row failed: "},
      {"note-bad-type", notes, "note row failed: "},
      {"no-notedata-table", notes, "notes query failed: "},
      {"garbage", folders, "ICFolder entity lookup failed: file is not a database"},
  };
  // A new home for each case keeps a database from an earlier scenario out of the next one;
  // "missing" depends on nothing having been written.
  for (const Case& c : cases) {
    BridgeHome home;
    if (std::string_view(c.scenario) != "missing") ASSERT_EQ(fx::write_scenario(home.str(), c.scenario), "");
    auto result = c.folders();
    ASSERT_FALSE(result) << c.scenario;
    // Most expected texts are only the bridge's own prefix, since the rest comes from SQLite and
    // may differ between its versions.
    EXPECT_TRUE(result.error().starts_with(c.prefix)) << c.scenario << ": " << result.error();
  }
}

// The fixture is written with 9 as its last argument, the entity number, and the one folder and
// its note must still be found through the lookup.
TEST(BridgeNotesDb, TheEntityNumberIsLookedUp) {
  BridgeHome home;
  ASSERT_EQ(fx::write_database(fx::database_path(home.str()), {{1, "F", "Folder"}}, {{2, "N", "Note", 1, 1e9}}, 9), "");
  auto folders = list_folders();
  ASSERT_TRUE(folders);
  ASSERT_EQ(folders->size(), 1u);
  EXPECT_EQ(list_notes_in_folders({"F"})->size(), 1u);
}

// Goes through the probe's answers in turn: no file, a file that cannot be opened, a file that is
// no database, a database without the expected rows, and at last nullopt, which means access
// works.
TEST(BridgeNotesDb, AccessProbe) {
  BridgeHome home;
  const std::string path = notes_database_path();
  EXPECT_EQ(notes_database_access_error(), "NoteStore.sqlite not found at " + path);
  // A socket at the database path: visible, but not openable, even as root.
  fs::create_directories(fs::path(path).parent_path());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "NoteStore.sqlite");
  // A socket address holds only a short path, about a hundred bytes, and a temporary home can be
  // longer. So the bind uses the bare file name from inside the folder. The working directory
  // belongs to the whole process and is put back before the assertion can leave the test.
  const fs::path cwd = fs::current_path();
  fs::current_path(fs::path(path).parent_path());
  const int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  fs::current_path(cwd);
  ASSERT_EQ(bound, 0);
  const auto denied = notes_database_access_error();
  ASSERT_TRUE(denied);
  EXPECT_TRUE(denied->starts_with("open(NoteStore.sqlite) denied: ")) << *denied;
  EXPECT_TRUE(denied->ends_with("(kind: Other)")) << *denied;
  ::unlink(path.c_str());
  ::close(fd);
  // The socket was unlinked above, so the fixture can now put a regular file at the same path.
  ASSERT_EQ(fx::write_scenario(home.str(), "garbage"), "");
  EXPECT_EQ(notes_database_access_error(), "sqlite read failed: file is not a database");
  ASSERT_EQ(fx::write_scenario(home.str(), "empty"), "");
  EXPECT_EQ(notes_database_access_error(), "sqlite read failed: Query returned no rows");
  ASSERT_EQ(fx::write_scenario(home.str(), "full"), "");
  EXPECT_EQ(notes_database_access_error(), std::nullopt);
}

TEST(BridgeNotesDb, ReadingChangesNothing) {
  BridgeHome home;
  ASSERT_EQ(fx::write_scenario(home.str(), "full"), "");
  // Taken after the fixture is written, so a later time could only come from opening the database
  // or from the refused DELETE.
  const auto before = fs::last_write_time(fx::database_path(home.str()));
  auto db = open_notes_db();
  ASSERT_TRUE(db);
  EXPECT_NE(sqlite3_exec(db->get(), "DELETE FROM ZICNOTEDATA", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(fs::last_write_time(fx::database_path(home.str())), before);
}

// Compares the two trees byte by byte under the same relative paths, so a clock value or random
// number in a fixture file would show up as a difference.
TEST(BridgeNotesDb, FixturesAreDeterministic) {
  for (const char* scenario : {"full", "hostile"}) {
    testing::TempDir a, b;
    ASSERT_EQ(fx::write_scenario(a.str(), scenario), "");
    ASSERT_EQ(fx::write_scenario(b.str(), scenario), "");
    for (const auto& entry : fs::recursive_directory_iterator(a.path())) {
      if (!entry.is_regular_file()) continue;
      const fs::path other = b.path() / fs::relative(entry.path(), a.path());
      EXPECT_EQ(testing::read_file(entry.path().string()), testing::read_file(other.string())) << entry.path();
    }
  }
}

// An unescaped "?" would start the query part and "#" the fragment, cutting the path short, and
// "%" must become %25 or it would read as an escape. The accented letter is escaped as its two
// bytes, C3 and A9. Slashes stay.
TEST(BridgeNotesDb, ImmutableUri) {
  EXPECT_EQ(immutable_uri("/home/a b/Note%Store?#\xC3\xA9.sqlite"),
            "file:/home/a%20b/Note%25Store%3F%23%C3%A9.sqlite?immutable=1");
}

TEST(BridgeNotesDb, AttachmentLookup) {
  BridgeHome home;
  const std::string media = fx::notes_folder(home.str()) + "/Accounts/ACC1/Media/";
  // home.write takes a path relative to the home, so the home prefix and the slash after it are
  // cut off.
  home.write(media.substr(home.str().size() + 1) + "ATT/A/x.jpg", "x");
  EXPECT_EQ(find_attachment_files("ATT", "x.jpg"), media + "ATT/A/x.jpg");
  // The name is only a preference: when no such file exists, or the name tries to climb out of the
  // folder, the file that is there is returned.
  EXPECT_EQ(find_attachment_files("ATT", "other.jpg"), media + "ATT/A/x.jpg");
  EXPECT_EQ(find_attachment_files("ATT", "../../../../x"), media + "ATT/A/x.jpg");
  // The identifier becomes a folder name below Media, so an empty one, a dot name or one with a
  // slash is refused before it can point elsewhere.
  for (const char* bad : {"", ".", "..", "../ATT", "ATT/A"}) EXPECT_EQ(find_attachment_files(bad, std::nullopt), std::nullopt);
  // The explicit length 5 keeps the zero byte and the "x" in the string. Without it the identifier
  // would end at "ATT", which exists and would be found.
  EXPECT_EQ(find_attachment_files(std::string("ATT\0x", 5), std::nullopt), std::nullopt);
  EXPECT_EQ(find_attachment_files("MISSING", std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace orvex::bridge
