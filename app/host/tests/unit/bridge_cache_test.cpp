// The bridge's files and the mirror folder's layout.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "bridge/cache.hpp"
#include "bridge/paths.hpp"
#include "support/bridge_home.hpp"

namespace orvex::bridge {
namespace {

namespace fs = std::filesystem;
using testing::BridgeHome;
using testing::read_file;

// Characters not allowed in file names become one underscore each, and so does an embedded NUL.
// Outer spaces are trimmed, the control character U+0085 is dropped, and a name with nothing left,
// such as a lone tab, becomes "Untitled". The dots of "." and ".." are replaced because those
// names would mean a folder. The NUL case needs an explicit length, since a literal would end at
// the NUL.
TEST(BridgeCache, SanitizeFilename) {
  const std::pair<std::string, std::string> cases[] = {
      {"a/b:c?", "a_b_c_"}, {" Plan ", "Plan"},          {"", "Untitled"}, {"\t", "Untitled"},
      {std::string("A\0B", 3), "A_B"}, {"..", "__"},     {".", "_"},       {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
      {"x\xC2\x85y", "xy"},     {"<|>\\*\"", "______"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(sanitize_filename(in), out) << in;
}

TEST(BridgeCache, ConfigFileGoldenAndReading) {
  // The exact text is pinned, including key order, indentation and the missing final newline.
  EXPECT_EQ(config_text(BridgeConfig{}),
            "{\n  \"enabled\": false,\n  \"appleNotesEnabled\": false,\n  \"mappedFolderIds\": [],\n"
            "  \"domainIdentifier\": \"apple-notes\"\n}");
  BridgeHome home;
  const std::string path = home.str() + "/config.json";
  struct Case {
    std::string text;
    BridgeConfig expected;
  } cases[] = {
      {R"({"enabled":true,"mappedFolderIds":[],"domainIdentifier":"x"})", {true, true, {}, "x"}},
      {R"({"enabled":true,"mappedFolderIds":["a"]})", {}},
      {R"({"enabled":false,"appleNotesEnabled":true,"mappedFolderIds":["a","b"],"domainIdentifier":"d","other":1})",
       {false, true, {"a", "b"}, "d"}},
      {R"({"enabled":false,"enabled":true,"mappedFolderIds":[],"domainIdentifier":"d"})", {}},
      {R"({"enabled":false,"mappedFolderIds":[1],"domainIdentifier":"d"})", {}},
      {"\xEF\xBB\xBF{\"enabled\":true,\"mappedFolderIds\":[],\"domainIdentifier\":\"d\"}", {}},
      {R"({"enabled":true,"mappedFolderIds":[],"domainIdentifier":"d"} x)", {}},
      {"  {\"enabled\":true,\"mappedFolderIds\":[],\"domainIdentifier\":\"d\"}\n", {true, true, {}, "d"}},
  };
  // Reading is all or nothing: a missing domainIdentifier, a duplicate key, a wrongly typed folder
  // id, a byte order mark or text after the object each give the default config, not a partly
  // filled one. Unknown keys and surrounding white space are accepted. A file with enabled true
  // and no appleNotesEnabled reads back with both true.
  for (const Case& c : cases) {
    home.write("config.json", c.text);
    EXPECT_EQ(load_config(path), c.expected) << c.text;
  }
  EXPECT_EQ(load_config(home.str() + "/missing.json"), BridgeConfig{});
  ASSERT_TRUE(save_config(path, BridgeConfig{true, true, {"F"}, "apple-notes"}));
  EXPECT_EQ(load_config(path), (BridgeConfig{true, true, {"F"}, "apple-notes"}));
  EXPECT_TRUE(fs::is_directory(app_group_container() + "/cache"));
  EXPECT_TRUE(fs::is_directory(app_group_container() + "/logs"));
}

TEST(BridgeCache, SyncStateAndManifestFiles) {
  BridgeHome home;
  const std::string path = home.str() + "/sync-state.json";
  SyncState state;
  // A time in seconds is written as a floating-point number even when it is whole, while the
  // anchor stays an integer.
  state.last_sync_unix = 1734220800;
  state.anchor = 1734220800123;
  state.note_paths["N1"] = "Work/Plan.md";
  ASSERT_TRUE(save_sync_state(path, state));
  EXPECT_EQ(read_file(path),
            "{\n  \"lastSyncUnix\": 1734220800.0,\n  \"notePaths\": {\n    \"N1\": \"Work/Plan.md\"\n  },\n"
            "  \"anchor\": 1734220800123,\n  \"noteFingerprints\": {}\n}");
  const SyncState read = load_sync_state(path);
  EXPECT_EQ(read.note_paths.at("N1"), "Work/Plan.md");
  EXPECT_TRUE(read.note_fingerprints.empty());
  // One bad field discards the whole state. The third text has a valid anchor of 1 but a number as
  // a note path, and still reads back with anchor 0. An anchor may be neither negative nor
  // fractional.
  for (const char* bad : {R"({"lastSyncUnix":0,"notePaths":{},"anchor":-1})",
                          R"({"lastSyncUnix":0,"notePaths":{},"anchor":1.5})",
                          R"({"lastSyncUnix":0,"notePaths":{"a":1},"anchor":1})"}) {
    home.write("sync-state.json", bad);
    EXPECT_EQ(load_sync_state(path).anchor, 0u) << bad;
  }
  // A file without noteFingerprints is still accepted, and so is a whole number for lastSyncUnix.
  home.write("sync-state.json", R"({"lastSyncUnix":5,"notePaths":{"a":"b"},"anchor":7})");
  EXPECT_EQ(load_sync_state(path).anchor, 7u);

  Manifest manifest;
  manifest.generated_at = "2024-12-15T00:00:00.5+00:00";
  manifest.anchor = 9;
  // The values are id, parent id, file name, relative path, directory flag and modification time,
  // in the order they are written out.
  manifest.items.push_back({"folder:F", "root", "Work", "Work", true, 0});
  EXPECT_EQ(manifest_text(manifest),
            "{\n  \"version\": 1,\n  \"generatedAt\": \"2024-12-15T00:00:00.5+00:00\",\n  \"anchor\": 9,\n"
            "  \"items\": [\n    {\n      \"id\": \"folder:F\",\n      \"parentId\": \"root\",\n"
            "      \"filename\": \"Work\",\n      \"relativePath\": \"Work\",\n      \"isDirectory\": true,\n"
            "      \"modified\": 0.0\n    }\n  ]\n}");
}

TEST(BridgeCache, Fingerprints) {
  // The values are pinned because the sync state stores fingerprints between runs; a different
  // hash would no longer match what was saved before.
  EXPECT_EQ(note_content_fingerprint("abc"), "17224545590736200989");
  EXPECT_EQ(note_content_fingerprint(""), "3476900567878811119");
}

TEST(BridgeCache, NotePathsAndSegments) {
  std::vector<NotesFolder> folders = {{"W", "Work", std::nullopt}, {"P", "Pro/jects", "W"}};
  // Builds a chain W, D0, D1 up to D39, which is 41 folders deep.
  for (int i = 0; i < 40; ++i) {
    folders.push_back({"D" + std::to_string(i), "L" + std::to_string(i), i == 0 ? "W" : "D" + std::to_string(i - 1)});
  }
  EXPECT_EQ(folder_path_segments("P", folders), (std::vector<std::string>{"Work", "Pro_jects"}));
  const auto deep = folder_path_segments("D39", folders);
  // The walk goes from the folder up to its parents and stops after 32 names. From D39 that
  // reaches D8, so the outermost names are the ones lost and the path starts with "L8".
  ASSERT_EQ(deep.size(), 32u);
  EXPECT_EQ(deep.front(), "L8");
  EXPECT_TRUE(folder_path_segments("unknown", folders).empty());

  // Collisions are tracked here across calls, so the results below depend on the order of the
  // calls.
  UsedNames used;
  const std::vector<std::string> work = {"Work"};
  EXPECT_EQ(note_output_path("/m", work, "Plan", "ABCDEFGH-1", used), "/m/Work/Plan.md");
  // The first "Plan" in a folder keeps its plain name. Later ones get the first eight characters
  // of the identifier and the number of earlier uses: "12345678-2" gives "12345678-1", and the
  // third note ends in "-2".
  EXPECT_EQ(note_output_path("/m", work, "Plan", "12345678-2", used), "/m/Work/Plan-12345678-1.md");
  EXPECT_EQ(note_output_path("/m", work, "Plan", "ZZZZZZZZ-3", used), "/m/Work/Plan-ZZZZZZZZ-2.md");
  // Names that differ only in letter case do not collide, and a title that already ends in ".MD"
  // gets no second extension.
  EXPECT_EQ(note_output_path("/m", work, "plan", "x", used), "/m/Work/plan.md");
  EXPECT_EQ(note_output_path("/m", {}, "Readme.MD", "x", used), "/m/Readme.MD");
  EXPECT_EQ(note_output_path("/m", {}, "/", "x", used), "/m/_.md");
  // An identifier cannot climb out of the folder, and a long name fits in 255 bytes at a character boundary.
  EXPECT_EQ(note_output_path("/m", {}, "Plan", "a", used), "/m/Plan.md");
  // The identifier's first eight characters, "/../../x", are sanitized to "_.._.._x" before they
  // enter the name.
  EXPECT_EQ(note_output_path("/m", {}, "Plan", "/../../x", used), "/m/Plan-_.._.._x-1.md");
  std::string long_title;
  while (long_title.size() < 400) long_title += "\xC3\xA9";
  // The title has 400 bytes, and ".md" leaves at most 252 of the 255 for it. Each character takes
  // two bytes, so a cut at an odd position would split one.
  const std::string long_path = note_output_path("/m", {}, long_title, "x", used);
  const std::string name = long_path.substr(3);
  EXPECT_LE(name.size(), 255u);
  EXPECT_TRUE(name.ends_with("\xC3\xA9.md"));
}

TEST(BridgeCache, MirrorWritesStayInsideTheMirror) {
  BridgeHome home;
  ASSERT_TRUE(ensure_mirror_dir());
  const std::string root = home.mirror();
  const std::string note = root + "/Work/Plan.md";
  // The Work folder does not exist yet, so the write has to create it.
  ASSERT_TRUE(write_note_file(root, note, "one"));
  ASSERT_TRUE(write_note_file(root, note, "two"));  // a read-only note is replaced
  EXPECT_EQ(read_file(note), "two");
  struct stat info{};
  ASSERT_EQ(::stat(note.c_str(), &info), 0);
  // The mask keeps only the permission bits, leaving out the file type that st_mode also holds.
  // Notes are left read-only for everyone.
  EXPECT_EQ(info.st_mode & 0777, 0444u);

  // A link planted inside the mirror is never written through.
  home.write("outside/secret.md", "keep");
  // By its text the path below lies inside the mirror; only following the link shows that it
  // leaves it.
  fs::create_symlink(home.path() / "outside", fs::path(root) / "Linked");
  EXPECT_FALSE(write_note_file(root, root + "/Linked/secret.md", "overwritten"));
  EXPECT_FALSE(write_note_file(root, root + "/../escape.md", "x"));
  EXPECT_EQ(read_file(home.str() + "/outside/secret.md"), "keep");
  EXPECT_FALSE(fs::exists(home.path() / "escape.md"));

  // Attachments go where the links point; a hostile name stays a single name.
  const std::string source = home.write("source.jpg", "IMG");
  auto copy = copy_attachment(root, source, root + "/Work", "Trip- Rome-Paris", "photo one.jpg");
  ASSERT_TRUE(copy);
  EXPECT_EQ(*copy, root + "/Work/_attachments/Trip- Rome-Paris/photo one.jpg");
  // Both names are sanitized separately, so ".." becomes "__" and the slash in "../x" becomes an
  // underscore.
  auto hostile = copy_attachment(root, source, root + "/Work", "..", "../x");
  ASSERT_TRUE(hostile);
  EXPECT_EQ(*hostile, root + "/Work/_attachments/__/.._x");

  // Stale removal: only vanished identifiers, never outside, never through links, never the root.
  const std::string kept = root + "/Kept.md", gone = root + "/Gone.md";
  ASSERT_TRUE(write_note_file(root, kept, "k"));
  ASSERT_TRUE(write_note_file(root, gone, "g"));
  // Maps identifiers to paths relative to the mirror. All but "keep" have vanished by the next
  // call, yet only "gone" names a file that may be removed.
  NoteMap previous = {{"keep", "Kept.md"}, {"gone", "Gone.md"},          {"abs", home.str() + "/outside/secret.md"},
                      {"up", "../outside/secret.md"}, {"link", "Linked/secret.md"}, {"root", ""}, {"dot", "."}};
  // "keep" now has another path, but its identifier is still present, so the old file stays.
  // Entries that are refused do not make the call fail.
  ASSERT_TRUE(remove_stale_notes(root, {{"keep", "Elsewhere.md"}}, previous));
  EXPECT_TRUE(fs::exists(kept));
  EXPECT_FALSE(fs::exists(gone));
  EXPECT_TRUE(fs::is_directory(root));
  EXPECT_EQ(read_file(home.str() + "/outside/secret.md"), "keep");
  ASSERT_TRUE(remove_stale_notes(root, {}, {}));

  EXPECT_EQ(relative_from_cache(root, root + "/Work/Plan.md"), "Work/Plan.md");
  // A path outside the mirror comes back unchanged, not as a chain of "..".
  EXPECT_EQ(relative_from_cache(root, "/elsewhere/x.md"), "/elsewhere/x.md");

  // Removing the mirror removes read-only trees and leaves what a link points to.
  ASSERT_TRUE(remove_mirror_dir());
  EXPECT_FALSE(fs::exists(root));
  EXPECT_EQ(read_file(home.str() + "/outside/secret.md"), "keep");
  // Removing a mirror that is already gone counts as success.
  EXPECT_TRUE(remove_mirror_dir());
}

TEST(BridgeCache, MirrorFolderThatIsALinkOrAFileIsRefused) {
  BridgeHome home;
  fs::create_directories(home.path() / "target");
  fs::create_symlink(home.path() / "target", home.mirror());
  auto linked = ensure_mirror_dir();
  ASSERT_FALSE(linked);
  EXPECT_TRUE(linked.error().starts_with("failed to create mirror folder: ")) << linked.error();
  // Removes the link itself and not its target, which also frees the name for the file written
  // below.
  ASSERT_TRUE(remove_mirror_dir());
  EXPECT_TRUE(fs::is_directory(home.path() / "target"));
  // An ordinary file in the mirror's place is refused as well, not replaced.
  home.write("Orvex - Apple Notes", "a file");
  EXPECT_FALSE(ensure_mirror_dir());
}

TEST(BridgeCache, HomeComesFromTheUserDatabaseBeforeHome) {
  // Clears the override so that the real lookup runs; with one in place neither the user database
  // nor HOME would decide.
  set_home_override(std::nullopt);
  testing::ScopedEnv env("HOME", "/somewhere/else");
  EXPECT_NE(user_home_dir(), "/somewhere/else");
  set_home_override("/given");
  EXPECT_EQ(notes_database_path(), "/given/Library/Group Containers/group.com.apple.notes/NoteStore.sqlite");
  // The override outlives this test, so it is cleared again for the tests that follow.
  set_home_override(std::nullopt);
}

}  // namespace
}  // namespace orvex::bridge
