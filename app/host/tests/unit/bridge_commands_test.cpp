// Every bridge command's exact answer through the dispatcher.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "bridge/bridge_commands.hpp"
#include "bridge/cache.hpp"
#include "bridge/privacy_pane.hpp"
#include "bridge/sync.hpp"
#include "lib/opener/system_open.hpp"
#include "notes_fixture/notes_fixture.hpp"
#include "support/bridge_home.hpp"
#include "support/command_runner.hpp"

namespace orvex::bridge {
namespace {

namespace fs = std::filesystem;
namespace fx = notes_fixture;
using testing::BridgeHome;
using testing::FakeApp;

// Waits until no sync pass is marked as running, for at most 500 rounds of 20 ms, about ten
// seconds, and returns false on timeout. The lock is held only for the check, never during the
// sleep, so the pass can take it to clear the flag.
bool wait_idle() {
  for (int i = 0; i < 500; ++i) {
    {
      BridgeState& state = bridge_state();
      std::lock_guard lock(state.lock);
      if (!state.runtime.syncing) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Runs the commands through a registry against a temporary home, with URI launches recorded
// instead of performed. The bridge state and the system opener are shared by the whole process, so
// each test has to leave both as it found them.
class BridgeCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The opener is copied first, and only its launch function is replaced.
    saved_ = system_opener();
    system_opener().launch_uri = [this](const std::string& uri) -> Status {
      // Recorded before the refusal, so launched also lists attempts that failed.
      launched.push_back(uri);
      if (refuse_launch) return fail("no handler");
      return {};
    };
    register_bridge_commands(registry);
  }
  // The order matters. The bridge is disabled and any pass has to end before the members go away,
  // since a pass still running would work on a home folder that is being removed. The opener is
  // restored because the replacement captures this fixture.
  void TearDown() override {
    (void)bridge_apple_notes_disable();
    EXPECT_TRUE(wait_idle());
    system_opener() = saved_;
  }

  // The answer as compact JSON text, or "!" and the error.
  std::string call(const std::string& name, Json args = Json::object()) {
    auto outcome = testing::run_command(registry, app, name, std::move(args));
    return outcome.ok ? outcome.text : "!" + outcome.text;
  }
  // Writes the runtime fields directly, so a status can be checked without running a sync pass.
  // The lock is needed because a pass may use the same fields from another thread.
  void set_runtime(double last_sync, std::optional<std::string> error) {
    BridgeState& state = bridge_state();
    std::lock_guard lock(state.lock);
    state.runtime.sync_state.last_sync_unix = last_sync;
    state.runtime.last_error = std::move(error);
  }

  BridgeHome home;
  FakeApp app;
  commands::CommandRegistry registry;
  std::vector<std::string> launched;
  bool refuse_launch = false;

 private:
  SystemOpener saved_;
};

TEST_F(BridgeCommandsTest, StatusAnswer) {
  EXPECT_EQ(call("bridge_apple_notes_get_status_cmd"),
            R"({"enabled":false,"appleNotesEnabled":false,"extensionInstalled":true,"mappedFolderIds":[],)"
            R"("noteCount":0,"lastSyncAt":null,"lastError":null,"syncing":false,"mountDisplayName":"Orvex - Apple Notes"})");
  // The fraction is cut off, not rounded: 1700000000.9 still gives second 20.
  set_runtime(1700000000.9, "boom");
  const Json status = Json::parse(call("bridge_apple_notes_get_status_cmd"));
  EXPECT_EQ(status["lastSyncAt"], "2023-11-14T22:13:20+00:00");
  EXPECT_EQ(status["lastError"], "boom");
  // Zero, a negative time, NaN and a value far beyond any calendar date are all reported as null.
  for (double t : {0.0, -5.0, std::nan(""), 1e300}) EXPECT_EQ(last_sync_at(t), nullptr) << t;
}

// Walks through the checks of the enable command in order: the source must be on, then the notes
// database must be readable, then a folder must be selected. Each step below removes one obstacle
// and expects the next message.
TEST_F(BridgeCommandsTest, SourceAndEnablePreconditions) {
  const std::string source_off = "!Turn on Apple Notes before mirroring to Finder.";
  const std::string no_access =
      "!Full Disk Access is required. Grant it to Orvex in System Settings → Privacy & Security → Full Disk Access.";
  EXPECT_EQ(call("bridge_apple_notes_enable_cmd"), source_off);
  // With the source off, listing folders gives an empty list, not an error; once it is on, the
  // missing database is reported.
  EXPECT_EQ(call("bridge_apple_notes_list_folders_cmd"), "[]");
  EXPECT_EQ(call("bridge_apple_notes_probe_permissions_cmd"), "!Turn on Apple Notes before checking permissions.");
  EXPECT_EQ(call("bridge_check_full_disk_access_cmd"), "false");

  EXPECT_EQ(call("bridge_apple_notes_set_source_enabled_cmd", {{"enabled", true}}), "null");
  EXPECT_EQ(call("bridge_apple_notes_enable_cmd"), no_access);  // the probe comes before the folder check
  const std::string path = notes_database_path();
  EXPECT_EQ(call("bridge_apple_notes_list_folders_cmd"), "!NoteStore.sqlite not found at " + path);

  ASSERT_EQ(fx::write_scenario(home.str(), "full"), "");
  EXPECT_EQ(call("bridge_check_full_disk_access_cmd"), "true");
  EXPECT_EQ(call("bridge_apple_notes_enable_cmd"), "!Select at least one Apple Notes folder before enabling the bridge.");
  // Clearing the selection is allowed; the need for a folder is only enforced when the bridge is
  // enabled.
  EXPECT_EQ(call("bridge_apple_notes_set_mappings_cmd", {{"folderIds", Json::array()}}), "null");
  // Only the start of the message is compared, enough to show which argument was refused.
  EXPECT_EQ(call("bridge_apple_notes_set_mappings_cmd", {{"folderIds", {1}}}).substr(0, 21), "!invalid args `folder");
  EXPECT_EQ(call("bridge_apple_notes_set_source_enabled_cmd", {{"enabled", "true"}}).substr(0, 22), "!invalid args `enabled");

  const std::string text = call("bridge_apple_notes_probe_permissions_cmd");
  EXPECT_TRUE(text.starts_with(R"({"fullDiskAccess":true,"appBundlePath":)")) << text;
  // The answer is compared in two pieces, because the bundle path between them and the sandboxed
  // value after them depend on where the tests run.
  EXPECT_NE(text.find(R"("notesDatabasePath":")" + path + R"(","notesDatabaseExists":true,"notesAccessError":null,"sandboxed":)"),
            std::string::npos)
      << text;
  {
    // With this variable in the environment the same probe must report a sandbox; the block limits
    // the change to this one check.
    testing::ScopedEnv sandbox("APP_SANDBOX_CONTAINER_ID", "");
    EXPECT_EQ(Json::parse(call("bridge_apple_notes_probe_permissions_cmd"))["sandboxed"], true);
  }
}

TEST_F(BridgeCommandsTest, EnableMirrorsAndDisableRemoves) {
  ASSERT_EQ(fx::write_scenario(home.str(), "full"), "");
  EXPECT_EQ(call("bridge_apple_notes_set_source_enabled_cmd", {{"enabled", true}}), "null");
  EXPECT_EQ(call("bridge_apple_notes_set_mappings_cmd", {{"folderIds", {"F-WORK", "F-WORK"}}}), "null");
  // The selection is stored as given, with the repeated identifier kept.
  EXPECT_EQ(load_config(default_paths().config_file).mapped_folder_ids, (std::vector<std::string>{"F-WORK", "F-WORK"}));
  EXPECT_EQ(call("bridge_apple_notes_enable_cmd"), "null");
  EXPECT_TRUE(fs::is_directory(home.mirror()));
  ASSERT_TRUE(wait_idle());
  // The file is polled for up to four seconds, because an idle flag alone does not show that the
  // pass has already done its work.
  for (int i = 0; i < 200 && !fs::exists(home.mirror() + "/Work/Welcome.md"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The note can appear while the pass is still running, so idle is awaited again before the count
  // is read.
  ASSERT_TRUE(wait_idle());
  EXPECT_TRUE(fs::exists(home.mirror() + "/Work/Welcome.md"));
  const Json status = Json::parse(call("bridge_apple_notes_get_status_cmd"));
  EXPECT_EQ(status["enabled"], true);
  EXPECT_EQ(status["noteCount"], 7);

  const std::string tree = call("bridge_apple_notes_list_folders_cmd");
  EXPECT_TRUE(tree.starts_with(R"([{"id":"F-ORPHAN","name":"Orphan","parentId":null,"children":[]},)")) << tree;
  // A subfolder appears inside its parent's children and also names the parent in parentId.
  EXPECT_NE(tree.find(R"({"id":"F-PROJ","name":"Projects","parentId":"F-WORK","children":[]})"), std::string::npos);

  // Turning the source off disables first: the mirror goes, the folders stay.
  EXPECT_EQ(call("bridge_apple_notes_set_source_enabled_cmd", {{"enabled", false}}), "null");
  EXPECT_FALSE(fs::exists(home.mirror()));
  const BridgeConfig stored = load_config(default_paths().config_file);
  EXPECT_FALSE(stored.enabled);
  EXPECT_FALSE(stored.apple_notes_enabled);
  EXPECT_EQ(stored.mapped_folder_ids.size(), 2u);
  // The count from the last pass survives disabling, although the mirror is gone.
  EXPECT_EQ(Json::parse(call("bridge_apple_notes_get_status_cmd"))["noteCount"], 7);
  EXPECT_EQ(call("bridge_apple_notes_disable_cmd"), "null");
  // Disabling a bridge that is already off succeeds and can be repeated.
  EXPECT_EQ(call("bridge_apple_notes_disable_cmd"), "null");
}

TEST_F(BridgeCommandsTest, OpenInFinderAndPrivacyPane) {
  // The bridge was never enabled here, so the command itself has to create the folder before
  // opening it.
  EXPECT_EQ(call("bridge_apple_notes_open_in_finder_cmd"), "null");
  EXPECT_TRUE(fs::is_directory(home.mirror()));
  ASSERT_EQ(launched.size(), 1u);
  // The folder name contains spaces, which must be escaped for the path to form a valid URI.
  EXPECT_TRUE(launched[0].ends_with("/Orvex%20-%20Apple%20Notes")) << launched[0];

  EXPECT_EQ(call("bridge_open_full_disk_access_settings_cmd"), "null");
  ASSERT_EQ(launched.size(), 2u);  // the first link opened, so the second is never tried
  EXPECT_EQ(launched[1], "x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?Privacy_AllFiles");
  EXPECT_STREQ(orvex_bridge_last_error(), "");

  refuse_launch = true;
  EXPECT_EQ(call("bridge_open_full_disk_access_settings_cmd"),
            "!failed to open System Settings: Could not open System Settings");
  // When the first link is refused the second one is tried, and only after both have failed is the
  // error returned.
  EXPECT_EQ(launched.back(), "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles");
  EXPECT_EQ(call("bridge_apple_notes_open_in_finder_cmd"), "!failed to open mirror folder in Finder: no handler");
  // The C entry point reports failure as 1 and leaves the reason in the last error text.
  EXPECT_EQ(orvex_bridge_open_privacy_pane(nullptr), 1);
  EXPECT_STREQ(orvex_bridge_last_error(), "missing privacy pane anchor");
  const std::size_t before = launched.size();
  EXPECT_EQ(open_privacy_pane("with space").error(), "failed to open System Settings: Could not open System Settings");
  EXPECT_EQ(launched.size(), before);  // no URL could be made
  // The explicit length keeps the NUL inside the string. A C string would end there and silently
  // name a different anchor, so the call is refused before anything is launched.
  EXPECT_TRUE(open_privacy_pane(std::string("a\0b", 3)).error().starts_with("invalid C string: "));
  EXPECT_EQ(launched.size(), before);
  refuse_launch = false;
  EXPECT_TRUE(open_privacy_pane(kFullDiskAccessAnchor));
  EXPECT_STREQ(orvex_bridge_last_error(), "");
}

TEST_F(BridgeCommandsTest, StatusAnswersAtOnceWhileAPassRuns) {
  ASSERT_EQ(fx::write_scenario(home.str(), "full"), "");
  {
    BridgeState& state = bridge_state();
    std::lock_guard lock(state.lock);
    // Sets the selection in memory and leaves the bridge disabled, so the pass started by the
    // resync below is the one being held.
    state.runtime.config = BridgeConfig{false, true, {"F-WORK", "F-PERS"}, "apple-notes"};
  }
  // Atomic because the hook runs on the sync thread while the test reads and sets these flags from
  // its own.
  std::atomic<bool> in_pass{false}, release{false};
  // The hook reports that the pass has begun and then holds it until release is set.
  set_sync_hooks({[&](std::size_t) {
                    in_pass = true;
                    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                  },
                  nullptr});
  // This has to return while the pass is held, so a resync only starts the work and does not wait
  // for it.
  EXPECT_EQ(call("bridge_apple_notes_resync_cmd"), "null");
  for (int i = 0; i < 500 && !in_pass; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(in_pass);
  const auto start = std::chrono::steady_clock::now();
  const Json status = Json::parse(call("bridge_apple_notes_get_status_cmd"));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // Released before the results are checked, so a failed expectation cannot leave the pass
  // blocked.
  release = true;
  ASSERT_TRUE(wait_idle());
  // The hook refers to local variables of this test, so it is removed once the pass has ended and
  // before they go out of scope.
  set_sync_hooks({});
  EXPECT_EQ(status["syncing"], true);
  // Answered while the pass still runs (a status held behind the pass would wait for it forever);
  // the bound leaves room for a loaded machine.
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(), 1000);
}

}  // namespace
}  // namespace orvex::bridge
