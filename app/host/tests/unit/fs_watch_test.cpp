// The recursive watcher's timing and the theme watcher's rules of what counts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "fs_watch/fs_watch.hpp"
#include "support/temp_dir.hpp"
#include "support_paths/theme_watcher.hpp"

namespace orvex::fs_watch {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempDir;

// Collects the batches a watcher reports.
class Recorder {
 public:
  // The callback keeps a plain `this`, so the recorder must outlive the watcher that calls it. The
  // tests declare the recorder first; locals are destroyed in reverse order, so the watcher goes
  // before it.
  std::function<void(std::vector<Change>)> callback() {
    return [this](std::vector<Change> batch) {
      std::lock_guard lock(mutex_);
      batches_.push_back(std::move(batch));
      changed_.notify_all();
    };
  }
  // Waits until `count` batches arrived (or the time is up) and answers them.
  std::vector<std::vector<Change>> wait_for(std::size_t count, std::chrono::milliseconds limit = 3000ms) {
    std::unique_lock lock(mutex_);
    // `count` is the total since the recorder was made, not the number of further batches, so a
    // call returns at once when enough are already there. A timeout is not reported: the caller
    // just gets a shorter list.
    changed_.wait_for(lock, limit, [&] { return batches_.size() >= count; });
    // The copy is made under the lock, so a test can walk it while more batches arrive.
    return batches_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::vector<Change>> batches_;
};

std::unique_ptr<Watcher> watch(const std::string& root, Recorder& recorder, std::chrono::milliseconds quiet = 180ms) {
  auto watcher = Watcher::create();
  // EXPECT and not ASSERT, because a fatal assertion returns without a value and so only compiles
  // in a void function.
  EXPECT_TRUE(watcher);
  WatchOptions options{root, true, quiet, recorder.callback()};
  EXPECT_TRUE((*watcher)->start(std::move(options)));
  return std::move(watcher).value();
}

// Compares whole paths and ignores the kind of change, so `path` must be spelled exactly as the
// watcher reports it.
bool names(const std::vector<Change>& batch, const std::string& path) {
  for (const Change& change : batch) {
    if (change.path == path) return true;
  }
  return false;
}

TEST(FsWatch, TwoWritesWithinTheQuietPeriodGiveOneBatch) {
  TempDir temp;
  // The watcher and the expected paths share this one string with symlinks resolved, so a
  // temporary folder behind a link cannot make them differ.
  const std::string root = fs::canonical(temp.path()).string();
  Recorder recorder;
  auto watcher = watch(root, recorder);
  const auto started = std::chrono::steady_clock::now();
  temp.write("a.css", "one");
  std::this_thread::sleep_for(60ms);
  temp.write("b.css", "two");
  const auto batches = recorder.wait_for(1);
  const auto elapsed = std::chrono::steady_clock::now() - started;
  std::this_thread::sleep_for(300ms);  // nothing further may arrive
  // Asks for two batches with no waiting, which makes it a snapshot: a late batch for the second
  // write would show up as a size of 2.
  ASSERT_EQ(recorder.wait_for(2, 0ms).size(), 1u);
  EXPECT_TRUE(names(batches[0], root + "/a.css"));
  EXPECT_TRUE(names(batches[0], root + "/b.css"));
  EXPECT_GE(elapsed, 240ms);  // 60 ms apart, then 180 ms of quiet
}

TEST(FsWatch, WatchesNewFoldersAndReportsAtomicRenames) {
  TempDir temp;
  const std::string root = fs::canonical(temp.path()).string();
  Recorder recorder;
  auto watcher = watch(root, recorder, 50ms);
  // Waits until some batch names `path` with `kind`.
  auto reported = [&](const std::string& path, ChangeKind kind) {
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    // The list only grows, so each round asks for one batch more than the last. With a fixed
    // count, wait_for would return the same batches at once and the loop would spin.
    for (std::size_t seen = 1; std::chrono::steady_clock::now() < deadline; ++seen) {
      for (const auto& batch : recorder.wait_for(seen, 500ms)) {
        for (const Change& change : batch) {
          if (change.path == path && change.kind == kind) return true;
        }
      }
    }
    return false;
  };
  // Both levels and the file appear in quick succession, so the file may be there before its
  // folder is watched. It must still be reported as Created.
  fs::create_directories(temp.path() / "new" / "deeper");
  temp.write("new/deeper/early.txt", "written before the watch may exist");
  EXPECT_TRUE(reported(root + "/new/deeper/early.txt", ChangeKind::Created));

  // An editor's atomic save: write a temporary file, rename it over the target.
  temp.write("new/deeper/.save.tmp", "saved");
  // The target name did not exist before, and the rename must report it under that name as
  // Created, not only the temporary file.
  fs::rename(temp.path() / "new/deeper/.save.tmp", temp.path() / "new/deeper/theme-colors.css");
  EXPECT_TRUE(reported(root + "/new/deeper/theme-colors.css", ChangeKind::Created));
}

TEST(FsWatch, FailsForAMissingRootAndStopsPromptly) {
  auto watcher = Watcher::create();
  ASSERT_TRUE(watcher);
  EXPECT_FALSE((*watcher)->start(WatchOptions{"/no/such/folder", true, 180ms, nullptr}));
  TempDir temp;
  Recorder recorder;
  auto running = watch(temp.str(), recorder);
  const auto started = std::chrono::steady_clock::now();
  running.reset();
  // Without the stop signal the thread would sleep in poll() until the next change.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 500ms);
}

TEST(FsWatch, WatchesASingleFileOnlyWithoutRecursion) {
  TempDir temp;
  const std::string root = fs::canonical(temp.path()).string();
  const std::string database = temp.write("notes.sqlite", "one");
  auto recursive = Watcher::create();
  ASSERT_TRUE(recursive);
  // A file cannot be watched recursively: start() answers with a failure, while the same path
  // without recursion is accepted below.
  EXPECT_FALSE((*recursive)->start(WatchOptions{database, true, 0ms, nullptr}));

  Recorder recorder;
  auto watcher = Watcher::create();
  ASSERT_TRUE(watcher);
  ASSERT_TRUE((*watcher)->start(WatchOptions{database, false, 0ms, recorder.callback()}));
  // The unwatched file is written first. If it were wrongly reported, it would come no later than
  // the batch the test waits for.
  temp.write("beside.txt", "not watched");
  temp.write("notes.sqlite", "two");
  const auto batches = recorder.wait_for(1);
  ASSERT_FALSE(batches.empty());
  for (const auto& batch : batches) {
    EXPECT_FALSE(names(batch, root + "/beside.txt"));
  }
  EXPECT_TRUE(names(batches[0], database));
}

TEST(ThemeWatcher, CountsStylesheetsBackdropsAndExistingFiles) {
  TempDir temp;
  const std::string root = temp.str();
  // This file has to be on disk: an ordinary asset counts only while it exists, as the gone.png
  // case shows.
  temp.write("dark/img/tile.png", "png");
  fs::create_directories(temp.path() / "dark/empty-folder");
  auto change = [&](const std::string& rel, ChangeKind kind = ChangeKind::Modified, bool dir = false) {
    return Change{root + "/" + rel, kind, dir};
  };
  using support_paths::theme_change_profile;
  // changes -> profile reported
  EXPECT_EQ(theme_change_profile(root, {change("dark/img/tile.png")}), "dark");
  EXPECT_EQ(theme_change_profile(root, {change("dark/img/gone.png", ChangeKind::Removed)}), std::nullopt);
  // dark/theme-colors.css was never written either, yet its removal counts: a stylesheet matters
  // by name alone. The same holds for the backdrop in the next case, whose profile is the first
  // folder below the root, "x", however deep the file lies.
  EXPECT_EQ(theme_change_profile(root, {change("dark/theme-colors.css", ChangeKind::Removed)}), "dark");
  EXPECT_EQ(theme_change_profile(root, {change("x/a/b/background.webm", ChangeKind::Removed)}), "x");
  EXPECT_EQ(theme_change_profile(root, {change("dark/empty-folder", ChangeKind::Created, true)}), std::nullopt);
  // Several changes give one profile, here that of the second: not that of the light stylesheet
  // before it, and the uncounted removal after it does not clear it.
  EXPECT_EQ(theme_change_profile(root, {change("light/theme-typography.css"), change("dark/img/tile.png"),
                                        change("dark/nothing.txt", ChangeKind::Removed)}),
            "dark");
  // The path starts with the root's text but lies in a sibling folder, so the comparison must stop
  // at a folder boundary.
  EXPECT_EQ(theme_change_profile(root, {Change{root + "2/dark/theme-colors.css"}}), std::nullopt);
  // An overflow names only the root, and there is no folder below it to take a profile from.
  EXPECT_EQ(theme_change_profile(root, {Change{root, ChangeKind::Overflow, true}}), std::nullopt);
}

}  // namespace
}  // namespace orvex::fs_watch
