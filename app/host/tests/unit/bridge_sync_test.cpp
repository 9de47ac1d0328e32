// The sync engine and the database watcher over the fixture database.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include <sqlite3.h>

#include "bridge/bridge_commands.hpp"
#include "bridge/change_watch.hpp"
#include "bridge/cache.hpp"
#include "bridge/sync.hpp"
#include "notes_fixture/notes_fixture.hpp"
#include "support/bridge_home.hpp"
#include "support/fake_app.hpp"
#include "support/temp_dir.hpp"

namespace orvex::bridge {
namespace {

namespace fs = std::filesystem;
namespace fx = notes_fixture;
using testing::BridgeHome;
using testing::FakeApp;
using testing::read_file;

// Polls every 20 ms, for work that finishes on another thread. The last call after the loop
// catches a condition that became true during the final sleep. The condition may run many times,
// so it must be cheap and harmless to repeat.
template <class Condition>
bool eventually(Condition&& condition, int timeout_ms = 10000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return condition();
}

// Reads the flag under the state lock, so it must not be called while the caller holds that lock.
bool idle() {
  BridgeState& state = bridge_state();
  std::lock_guard lock(state.lock);
  return !state.runtime.syncing;
}

// Tells a replaced file from an untouched one: a file written under a temporary name and moved
// into place has a new inode, even when its bytes are the same. A missing file gives 0.
ino_t inode_of(const std::string& path) {
  struct stat info{};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Gives each test its own home with the full scenario and two mapped folders. The configuration
// goes straight into the shared state rather than through the enable command, so no watcher starts
// unless a test asks for one. The bridge state outlives a single test, so a test must leave no
// pass, hook or watcher behind.
class BridgeSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(fx::write_scenario(home.str(), "full"), "");
    {
      BridgeState& state = bridge_state();
      std::lock_guard lock(state.lock);
      state.runtime.config = BridgeConfig{true, true, {"F-WORK", "F-PERS"}, "apple-notes"};
    }
    bridge_attach_app(&app);
  }
  void TearDown() override {
    // A follow-up pass may still be running on another thread and using the home and the app. It
    // has to finish before the app is detached and both members are destroyed.
    EXPECT_TRUE(eventually(idle));
    bridge_attach_app(nullptr);
  }

  // Returns the announced paths since the last call and then forgets them. Tests rely on this: a
  // call whose result is thrown away clears the events of a first pass, so that the next call
  // shows only what came later.
  std::vector<std::string> emitted_paths() {
    app.drain(0);
    std::vector<std::string> out;
    for (const auto& e : app.events) {
      if (e.event == kFilesUpdatedEvent) {
        for (const auto& p : e.payload["paths"]) out.push_back(p.get<std::string>());
      }
    }
    app.events.clear();
    return out;
  }
  // Returns a copy made under the lock, so the caller can compare it after the lock is released.
  std::optional<std::string> last_error() {
    BridgeState& state = bridge_state();
    std::lock_guard lock(state.lock);
    return state.runtime.last_error;
  }
  std::string mirror(const std::string& relative) { return home.mirror() + "/" + relative; }

  // Declared before the app so that it is destroyed after it.
  BridgeHome home;
  FakeApp app;
};

// Runs the engine through its whole cycle on one mirror: a first pass, a pass with nothing to do,
// an edit with a deletion, and a forced repair. Each stage builds on the files and saved state of
// the one before, so their order matters.
TEST_F(BridgeSyncTest, FirstPassNoChangePassAndOneNoteChanged) {
  ASSERT_TRUE(run_sync(false));
  EXPECT_EQ(last_error(), std::nullopt);
  EXPECT_EQ(read_file(mirror("Work/Welcome.md")), "# Welcome\nThis is the body.\n");
  EXPECT_EQ(read_file(mirror("Work/Groceries.md")), "# Groceries\n- [x] Milk\n- [ ] Eggs\n1. First\n2. Second\n");
  // Notes with the same title in one folder need different file names. The first keeps Plan.md; a
  // later one gets the first eight characters of its identifier and a counter, so 12345678-2222
  // becomes Plan-12345678-1.md.
  EXPECT_TRUE(fs::exists(mirror("Work/Plan-12345678-1.md")));
  EXPECT_EQ(read_file(mirror("Personal/Secret.md")), "> This note is locked in Apple Notes. Open it there to view contents.");
  EXPECT_EQ(read_file(mirror("Personal/Scrap.md")), "Saved snippet");
  EXPECT_EQ(read_file(mirror("Work/Projects/Styles.md")), "**Bold** and *italic*\n");  // sub-folders come along
  const auto first = emitted_paths();
  // Eight notes sit directly in the two mapped folders; the other two come from sub-folders.
  EXPECT_EQ(first.size(), 10u);
  // The path is resolved first because events carry canonical paths, and a temporary folder may be
  // reached through a symbolic link.
  EXPECT_EQ(first.front(), fs::canonical(mirror("Work/Welcome.md")).string());

  const SyncState state = load_sync_state(default_paths().sync_state_file);
  EXPECT_EQ(state.note_paths.size(), 10u);
  EXPECT_EQ(state.note_paths.at("N-WELCOME"), "Work/Welcome.md");
  const std::string manifest = read_file(default_paths().manifest_file);
  // The search text includes the line break and the indentation, so it checks that both keys stand
  // in the same entry, but it also depends on the layout of the written JSON.
  EXPECT_NE(manifest.find("\"id\": \"folder:F-PROJ\",\n      \"parentId\": \"folder:F-WORK\""), std::string::npos);
  EXPECT_NE(manifest.find("\"id\": \"file:Work/Welcome.md\""), std::string::npos);
  EXPECT_NE(manifest.find("+00:00\""), std::string::npos);

  // Nothing changed: no note is written and nothing is announced, but the three files are.
  const ino_t welcome = inode_of(mirror("Work/Welcome.md"));
  const ino_t sync_state_file = inode_of(default_paths().sync_state_file);
  ASSERT_TRUE(run_sync(false));
  EXPECT_TRUE(emitted_paths().empty());
  EXPECT_EQ(inode_of(mirror("Work/Welcome.md")), welcome);
  EXPECT_NE(inode_of(default_paths().sync_state_file), sync_state_file);

  // One note edited, one deleted in Notes.
  ASSERT_EQ(fx::write_scenario(home.str(), "full", 2), "");
  ASSERT_TRUE(run_sync(false));
  // Only the edited note is announced. The deleted one loses its file and its saved path without
  // an event of its own.
  EXPECT_EQ(emitted_paths(), (std::vector<std::string>{fs::canonical(mirror("Work/Welcome.md")).string()}));
  EXPECT_EQ(read_file(mirror("Work/Welcome.md")), "# Welcome\nThe body changed.\n");
  EXPECT_FALSE(fs::exists(mirror("Work/Groceries.md")));
  const SyncState after = load_sync_state(default_paths().sync_state_file);
  EXPECT_FALSE(after.note_paths.contains("N-GROCERIES"));
  EXPECT_TRUE(after.note_fingerprints.contains("N-GROCERIES"));  // kept until a forced pass

  // A file deleted by hand comes back only with a forced pass.
  fs::remove(mirror("Work/Plan.md"));
  ASSERT_TRUE(run_sync(false));
  EXPECT_FALSE(fs::exists(mirror("Work/Plan.md")));
  ASSERT_TRUE(run_sync(true));
  EXPECT_TRUE(fs::exists(mirror("Work/Plan.md")));
  // Ten notes less the deleted one. The count covers both passes since the last call, so it also
  // shows that the unforced pass announced nothing.
  EXPECT_EQ(emitted_paths().size(), 9u);
  EXPECT_FALSE(load_sync_state(default_paths().sync_state_file).note_fingerprints.contains("N-GROCERIES"));
}

TEST_F(BridgeSyncTest, AttachmentsAreCopiedWhereTheLinksPoint) {
  {
    BridgeState& state = bridge_state();
    std::lock_guard lock(state.lock);
    // The block ends before run_sync so that the lock is free when the pass needs the same state.
    state.runtime.config.mapped_folder_ids = {"F-PROJ"};
  }
  ASSERT_TRUE(run_sync(false));
  // Two naming rules meet here: the note file replaces the colon and slash with "_", the
  // attachment folder with "-". The link and the copied file must agree on the second form, or the
  // image would not be found.
  const std::string note = read_file(mirror("Work/Projects/Trip_ Rome_Paris.md"));
  EXPECT_EQ(note, "# Trip: Rome/Paris\n![photo one.jpg](<_attachments/Trip- Rome-Paris/photo one.jpg>)\n");
  EXPECT_EQ(read_file(mirror("Work/Projects/_attachments/Trip- Rome-Paris/photo one.jpg")), "IMG1");
  const std::string manifest = read_file(default_paths().manifest_file);
  // The parent of F-PROJ is not mapped, so the entry hangs from the root, while its path on disk
  // keeps the full "Work/Projects".
  EXPECT_NE(manifest.find("\"id\": \"folder:F-PROJ\",\n      \"parentId\": \"root\",\n      \"filename\": "
                          "\"Projects\",\n      \"relativePath\": \"Work/Projects\""),
            std::string::npos);
}

TEST_F(BridgeSyncTest, AFailureAtTheFifthNoteKeepsTheLastGoodState) {
  fs::create_directories(mirror("Work/Plan-ZZZZZZZZ-2.md"));  // the fifth note's path is taken by a folder
  auto result = run_sync(false);
  ASSERT_FALSE(result);
  // The error carries the system's text after the bridge's own prefix, and the same string must
  // reach both the caller and the stored state.
  EXPECT_EQ(result.error(), "failed to write note file: Is a directory");
  EXPECT_EQ(last_error(), "failed to write note file: Is a directory");
  EXPECT_TRUE(fs::exists(mirror("Work/Plan-12345678-1.md")));
  // Events, the sync state and the manifest are written only after a pass has gone through all its
  // notes. The four notes already on disk therefore count as unwritten, and the next pass writes
  // and announces them again.
  EXPECT_TRUE(emitted_paths().empty());
  EXPECT_FALSE(fs::exists(default_paths().sync_state_file));
  EXPECT_FALSE(fs::exists(default_paths().manifest_file));
  EXPECT_TRUE(idle());

  fs::remove(mirror("Work/Plan-ZZZZZZZZ-2.md"));
  ASSERT_TRUE(run_sync(false));
  EXPECT_EQ(emitted_paths().size(), 10u);  // the first four again, with the rest
  EXPECT_EQ(last_error(), std::nullopt);
}

TEST_F(BridgeSyncTest, NoMappedFolder) {
  {
    BridgeState& state = bridge_state();
    std::lock_guard lock(state.lock);
    state.runtime.config.mapped_folder_ids.clear();
  }
  // The check comes before the mirror is touched, so not even an empty folder is created.
  EXPECT_FALSE(run_sync(false));
  EXPECT_EQ(last_error(), "Select at least one Apple Notes folder to mirror.");
  EXPECT_FALSE(fs::exists(home.mirror()));
}

TEST_F(BridgeSyncTest, ADisableDuringAPassIsHonoured) {
  std::atomic<bool> disabled{false};
  set_sync_hooks({[&](std::size_t index) {
                    // The hook gets the index of the note in work, so index 1 disables the bridge
                    // when the pass has already handled a note. The exchange makes it happen once.
                    if (index == 1 && !disabled.exchange(true)) ASSERT_TRUE(bridge_apple_notes_disable());
                  },
                  nullptr});
  // A pass that finds the bridge disabled still reports success. It must not recreate the mirror
  // or save a state after the disable has removed them.
  ASSERT_TRUE(run_sync(true));
  // Hooks capture local variables by reference, so they must be taken out before the test returns.
  set_sync_hooks({});
  EXPECT_TRUE(disabled);
  EXPECT_FALSE(fs::exists(home.mirror()));
  EXPECT_TRUE(emitted_paths().empty());
  EXPECT_FALSE(load_config(default_paths().config_file).enabled);
  EXPECT_FALSE(fs::exists(default_paths().sync_state_file));
}

TEST_F(BridgeSyncTest, RequestsDuringAPassGiveOneFollowUp) {
  std::atomic<int> passes{0};
  std::atomic<bool> asked{false};
  set_sync_hooks({[&](std::size_t) {
                    // The follow-up pass calls this hook as well. Without the flag it would ask
                    // for another pass each time, and the passes would not end.
                    if (asked.exchange(true)) return;
                    // These calls come from inside the running pass, so they have to return at
                    // once; waiting for the pass to end would block it forever. The twenty
                    // requests fold into a single one.
                    for (int i = 0; i < 20; ++i) ASSERT_TRUE(run_sync(false));
                  },
                  [&] { ++passes; }});
  ASSERT_TRUE(run_sync(false));
  ASSERT_TRUE(eventually([&] { return passes >= 2 && idle(); }));
  // Reaching two passes does not prove there is no third. The extra wait gives a wrongly queued
  // pass time to start before the count is checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(eventually(idle));
  set_sync_hooks({});
  EXPECT_EQ(passes, 2);
}

// The database watcher's wake-ups: a write anywhere below the Notes folder (also in a folder made
// after the watch began) or to a watched file wakes the waiting thread once; silence times out.
TEST(BridgeChangeWatch, WakesForWritesBelowTheTreeAndToWatchedFiles) {
  using namespace std::chrono_literals;
  // The tree and the single file live in separate folders, so each wake-up below can have only one
  // cause.
  testing::TempDir group;
  testing::TempDir elsewhere;
  const std::string database = elsewhere.write("NoteStore.sqlite", "v1");
  auto watch = create_change_watch();
  ASSERT_TRUE(watch) << watch.error();
  (*watch)->watch_tree(group.str());
  (*watch)->watch_file(database);
  (*watch)->watch_file(elsewhere.str() + "/missing-wal");  // skipped
  // Nothing has been written yet, so the wait must run out. This also shows that setting up the
  // watches does not itself cause a wake-up.
  EXPECT_FALSE((*watch)->wait(150ms));

  elsewhere.write("NoteStore.sqlite", "v2");
  EXPECT_TRUE((*watch)->wait(3000ms));
  std::this_thread::sleep_for(100ms);
  (void)(*watch)->wait(0ms);  // the write's later events (closing the file) wake once more
  // A neighbour in the same folder must stay silent, even if the system reports changes for the
  // folder as a whole.
  elsewhere.write("beside.txt", "not watched");
  EXPECT_FALSE((*watch)->wait(300ms));

  fs::create_directories(group.path() / "Accounts" / "A1");
  EXPECT_TRUE((*watch)->wait(3000ms));
  std::this_thread::sleep_for(100ms);  // the new folders are watched once their creation is seen
  (void)(*watch)->wait(0ms);
  // This folder did not exist when the watch began, so a wake-up here proves that new folders are
  // added, down to the second level.
  group.write("Accounts/A1/Media.bin", "x");
  EXPECT_TRUE((*watch)->wait(3000ms));
}

TEST_F(BridgeSyncTest, WatcherRunsAPassAfterADatabaseWriteAndStaysSingle) {
  // Short times keep the test quick. They hold for the whole process, which is why the test resets
  // them once the last watcher has gone.
  set_watcher_timing({std::chrono::milliseconds(300), std::chrono::milliseconds(100), std::chrono::milliseconds(600)});
  ASSERT_TRUE(start_watcher());
  // The mirror appears without a write to the database, so starting the watcher is enough to cause
  // a first pass. Waiting for it makes sure the change below is seen as a change.
  ASSERT_TRUE(eventually([&] { return fs::exists(mirror("Work/Welcome.md")); }));
  ASSERT_EQ(fx::write_scenario(home.str(), "full", 2), "");
  EXPECT_TRUE(eventually([&] { return read_file(mirror("Work/Welcome.md")) == "# Welcome\nThe body changed.\n"; }));

  // A fast disable and enable leaves exactly one watcher.
  ASSERT_TRUE(bridge_apple_notes_disable());
  ASSERT_TRUE(bridge_apple_notes_enable());
  // The old thread may still be on its way out after the disable, so the count can pass through
  // other values before it settles at one.
  EXPECT_TRUE(eventually([] { return live_watcher_threads() == 1; }));
  // Longer than the largest of the times set above, so a second watcher that was slow to start
  // would be counted by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  EXPECT_EQ(live_watcher_threads(), 1);
  ASSERT_TRUE(bridge_apple_notes_disable());
  EXPECT_TRUE(eventually([] { return live_watcher_threads() == 0; }));
  set_watcher_timing({});
}

TEST_F(BridgeSyncTest, HostileNotesStayInsideTheMirror) {
  ASSERT_EQ(fx::write_scenario(home.str(), "hostile"), "");
  {
    BridgeState& state = bridge_state();
    std::lock_guard lock(state.lock);
    state.runtime.config.mapped_folder_ids = {"H-ROOT"};
  }
  ASSERT_TRUE(run_sync(false)) << last_error().value_or("");
  // A note written outside the mirror through a climbing name would add a third entry beside
  // Library and the mirror folder.
  std::set<std::string> top;
  for (const auto& entry : fs::directory_iterator(home.path())) top.insert(entry.path().filename().string());
  EXPECT_EQ(top, (std::set<std::string>{"Library", "Orvex - Apple Notes"}));
  // Counts path components, so the difference between an entry and the mirror is its level below
  // the mirror: a file directly inside it has depth 1.
  const auto depth = [](const fs::path& path) { return static_cast<std::size_t>(std::distance(path.begin(), path.end())); };
  const std::size_t mirror_depth = depth(home.mirror());
  std::size_t files = 0, deepest = 0;
  for (const auto& entry : fs::recursive_directory_iterator(home.mirror())) {
    // The limit is in bytes, as most file systems count it, not in characters, so long titles
    // outside ASCII reach it sooner.
    EXPECT_LE(entry.path().filename().string().size(), 255u) << entry.path();
    EXPECT_FALSE(entry.is_symlink());
    if (!entry.is_regular_file()) continue;
    ++files;
    deepest = std::max(deepest, depth(entry.path()) - mirror_depth);
  }
  EXPECT_EQ(files, 12u);  // eleven notes and one attachment copy
  EXPECT_EQ(deepest, 33u);  // the 32 nearest folder levels and the file
  EXPECT_EQ(read_file(mirror("Hostile/Bomb.md")), "too big");
  EXPECT_EQ(read_file(mirror("Hostile/__.md")), "# Dots\nx");
  // The suffix takes eight characters of the identifier, as in the full scenario, and its slashes
  // become underscores, so that it stays one file name.
  EXPECT_TRUE(fs::exists(mirror("Hostile/Plan-.._.._..-1.md")));
  EXPECT_TRUE(fs::exists(mirror("Hostile/nul_name/a_b.md")));
  EXPECT_TRUE(fs::exists(mirror("Hostile/a_b/a_b_.._c.md")));
  EXPECT_EQ(read_file(mirror("Hostile/__/Truncated.md")), "truncated snippet");
  EXPECT_EQ(read_file(mirror("Hostile/__/Corrupt.md")), "*(Could not decode note body.)*");
  // An identifier with a slash finds no file; a name that climbs counts as no name.
  EXPECT_EQ(read_file(mirror("Hostile/Attachments.md")),
            "x> [Attachment: passwd][inner.txt](<_attachments/x_ [Attachment- passwd]/inner.txt>)\n");
  // The folder name comes from the first line as written before this attachment, "x> [Attachment:
  // passwd]", with ">" as "_" and ":" as "-". The copy must land in exactly the folder the link
  // names.
  EXPECT_EQ(read_file(mirror("Hostile/_attachments/x_ [Attachment- passwd]/inner.txt")), "inner");
}

TEST_F(BridgeSyncTest, ALockedOrReplacedDatabaseKeepsTheMirrorWorking) {
  ASSERT_TRUE(run_sync(false));
  (void)emitted_paths();
  const std::string welcome = mirror("Work/Welcome.md");
  const std::string before = read_file(welcome);

  // A writer holds the database: the pass waits out the busy timeout, then stops with its error.
  sqlite3* writer = nullptr;
  // A second connection, separate from the bridge's own, because SQLite locks act between
  // connections.
  ASSERT_EQ(sqlite3_open(fx::database_path(home.str()).c_str(), &writer), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(writer, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  auto locked = run_sync(false);
  // The lock is released before the first assertion, since a fatal failure would otherwise leave
  // the test with the database still held.
  sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(writer);
  ASSERT_FALSE(locked);
  EXPECT_NE(locked.error().find("database is locked"), std::string::npos) << locked.error();
  EXPECT_EQ(read_file(welcome), before);
  EXPECT_TRUE(emitted_paths().empty());

  // The database replaced while a pass runs: that pass finishes with what it read, the next one follows.
  std::atomic<bool> replaced{false};
  set_sync_hooks({[&](std::size_t) {
                    // The hook runs once the notes have been read, so the replacement can no
                    // longer reach this pass.
                    if (!replaced.exchange(true)) ASSERT_EQ(fx::write_scenario(home.str(), "full", 2), "");
                  },
                  nullptr});
  // Forced, because nothing has changed since the first pass and the test needs notes to be
  // written while the file is replaced.
  ASSERT_TRUE(run_sync(true));
  set_sync_hooks({});
  EXPECT_TRUE(replaced);
  EXPECT_EQ(read_file(welcome), before);
  ASSERT_TRUE(run_sync(false));
  EXPECT_EQ(read_file(welcome), "# Welcome\nThe body changed.\n");
}

TEST_F(BridgeSyncTest, AFullDiskStopsThePassWithoutAPartialNote) {
  ASSERT_TRUE(run_sync(false));
  (void)emitted_paths();
  const std::string welcome = mirror("Work/Welcome.md");
  const std::string before = read_file(welcome);
  // With the line feed and the heading the note is about four times the 1024-byte limit, while the
  // shorter writes of the pass stay below it.
  const std::string longer = std::string(4000, 'w') + "\n";
  ASSERT_EQ(fx::update_note_body(home.str(), fx::kWelcomeNote, fx::simple_body("Welcome", longer), 1.9e9), "");

  // Writes past 1 KiB fail midway, as on a full disk; the signal that would end the program is ignored.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered. The hard limit stays, so the process can raise the soft one
  // again without special rights.
  small.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  auto full = run_sync(false);
  // Both settings apply to the whole process and are put back before any assertion, so that a
  // failure message or a later test does not run into the limit.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous_handler);

  ASSERT_FALSE(full);
  EXPECT_EQ(full.error(), "failed to write note file: File too large");
  EXPECT_EQ(bridge_apple_notes_get_status()["lastError"], "failed to write note file: File too large");
  EXPECT_EQ(read_file(welcome), before);  // the last good note, never a cut one
  // The new text is prepared beside the note before it takes its place, so a failed write must
  // also remove that unfinished file. Any other file ending found here would be such a remainder.
  for (const auto& entry : fs::recursive_directory_iterator(home.mirror())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(entry.is_directory() || name.ends_with(".md") || name.ends_with(".jpg")) << "left behind: " << name;
  }
  EXPECT_TRUE(emitted_paths().empty());

  // With room again, the next pass writes the note whole and clears the error.
  ASSERT_TRUE(run_sync(false));
  EXPECT_EQ(read_file(welcome), "# Welcome\n" + longer);
  EXPECT_EQ(last_error(), std::nullopt);
}

TEST_F(BridgeSyncTest, AWriterHoldingTheWalOpenIsReadNotBlocked) {
  ASSERT_TRUE(run_sync(false));
  (void)emitted_paths();
  const std::string wal = fx::database_path(home.str()) + "-wal";
  // The writer must stay open through the test: when the last connection closes, SQLite moves the
  // WAL into the database and removes it, and there would be nothing left to read from it.
  fx::WalWriter writer(home.str());
  ASSERT_EQ(writer.open_error(), "");
  // Committed, but only in the WAL: the pass must read it from there.
  ASSERT_EQ(writer.update_note_body(fx::kWelcomeNote, fx::simple_body("Welcome", "From the WAL.\n"), 1.9e9), "");
  // Checks the setup itself: with an empty WAL the test would pass without reading from it.
  ASSERT_GT(fs::file_size(wal), 0u);
  // A write transaction stays open across the pass; it commits while the pass runs.
  ASSERT_EQ(writer.exec("BEGIN IMMEDIATE"), "");
  ASSERT_EQ(writer.exec("UPDATE ZICCLOUDSYNCINGOBJECT SET ZSNIPPET = 'Pending snippet', ZMODIFICATIONDATE1 = 1.9e9 "
                        "WHERE ZIDENTIFIER = 'N-SCRAP'"),
            "");
  // Doubles as the once-only flag for the hook and as the result. It starts unset, so the later
  // comparison with "" also proves that the hook ran.
  std::optional<std::string> commit;
  set_sync_hooks({[&](std::size_t) {
                    if (!commit) commit = writer.exec("COMMIT");
                  },
                  nullptr});
  auto pass = run_sync(false);
  set_sync_hooks({});
  ASSERT_TRUE(pass) << pass.error();
  EXPECT_EQ(commit, "");  // the writer never waits for the bridge
  EXPECT_EQ(read_file(mirror("Work/Welcome.md")), "# Welcome\nFrom the WAL.\n");
  // The commit happened during the pass, but the rows had been read before the hook ran, so the
  // old snippet stands until the next pass.
  EXPECT_EQ(read_file(mirror("Personal/Scrap.md")), "Saved snippet");  // not committed when the pass read
  EXPECT_GT(fs::file_size(wal), 0u);  // the bridge checkpoints nothing: it only reads
  ASSERT_TRUE(run_sync(false));
  EXPECT_EQ(read_file(mirror("Personal/Scrap.md")), "Pending snippet");
}

// The saved configuration says enabled, but this home has no database. Resuming must then do
// nothing at all: no watcher, no mirror and no stored error.
TEST(BridgeResume, WithoutDatabaseAccessNothingStarts) {
  BridgeHome home;
  ASSERT_TRUE(save_config(default_paths().config_file, BridgeConfig{true, true, {"F"}, "apple-notes"}));
  // Clears what earlier tests left in the shared state, so that the resume starts from the file
  // just saved.
  reset_bridge_state();
  bridge_resume_if_enabled();
  EXPECT_EQ(live_watcher_threads(), 0);
  BridgeState& state = bridge_state();
  std::lock_guard lock(state.lock);
  EXPECT_FALSE(state.runtime.watcher_running);
  EXPECT_EQ(state.runtime.last_error, std::nullopt);
  EXPECT_FALSE(fs::exists(home.mirror()));
}

}  // namespace
}  // namespace orvex::bridge
