#include "bridge/change_watch.hpp"

#include <condition_variable>
#include <mutex>
#include <vector>

#include "fs_watch/fs_watch.hpp"

namespace orvex::bridge {
namespace {

// Set by the watchers' threads, taken by the one thread that waits.
struct WakeUp {
  std::mutex lock;
  std::condition_variable changed;
  bool pending = false;

  void signal() {
    {
      std::lock_guard guard(lock);
      pending = true;
    }
    changed.notify_one();
  }
};

class SharedWatcherChanges final : public ChangeWatch {
 public:
  explicit SharedWatcherChanges(std::unique_ptr<fs_watch::Watcher> first) { spare_ = std::move(first); }

  // The watchers stop (and join their threads) before the wake-up they signal goes away.
  ~SharedWatcherChanges() override { watchers_.clear(); }

  void watch_tree(const std::string& folder) override { watch(folder, true); }
  void watch_file(const std::string& file) override { watch(file, false); }

  bool wait(std::chrono::milliseconds timeout) override {
    std::unique_lock guard(wake_->lock);
    wake_->changed.wait_for(guard, timeout, [this] { return wake_->pending; });
    const bool came = wake_->pending;
    wake_->pending = false;
    return came;
  }

 private:
  void watch(const std::string& path, bool recursive) {
    std::unique_ptr<fs_watch::Watcher> watcher = std::move(spare_);
    if (!watcher) {
      auto created = fs_watch::Watcher::create();
      if (!created) return;
      watcher = std::move(*created);
    }
    fs_watch::WatchOptions options;
    options.root = path;
    options.recursive = recursive;
    options.quiet_period = std::chrono::milliseconds(0);  // wake at once; the pass timing spaces the passes
    options.on_changes = [wake = wake_](std::vector<fs_watch::Change> changes) {
      for (const fs_watch::Change& change : changes) {
        // A lost-events report is no change of its own; the next timed pass catches up.
        if (change.kind == fs_watch::ChangeKind::Overflow) continue;
        wake->signal();
        return;
      }
    };
    if (!watcher->start(std::move(options))) {
      spare_ = std::move(watcher);  // a path that cannot be watched is skipped
      return;
    }
    watchers_.push_back(std::move(watcher));
  }

  std::shared_ptr<WakeUp> wake_ = std::make_shared<WakeUp>();
  std::unique_ptr<fs_watch::Watcher> spare_;  // created but not started
  std::vector<std::unique_ptr<fs_watch::Watcher>> watchers_;
};

}  // namespace

Result<std::unique_ptr<ChangeWatch>> create_change_watch() {
  auto first = fs_watch::Watcher::create();
  if (!first) return fail(first.error());
  return std::unique_ptr<ChangeWatch>(std::make_unique<SharedWatcherChanges>(std::move(*first)));
}

}  // namespace orvex::bridge
