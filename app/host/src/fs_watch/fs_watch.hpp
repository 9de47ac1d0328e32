// A recursive file-system watcher over inotify that reports changes in
// batches: every raw event restarts a quiet period, and when the period passes
// without events the changes gathered so far go to the callback at once.
//
// One watcher owns one thread. The callback runs on that thread; it must not
// block for long and must hand anything GTK-related to the main thread.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/result.hpp"

namespace orvex::fs_watch {

enum class ChangeKind {
  Created,    // a file or folder appeared (also: moved in)
  Modified,   // content written or closed after writing, or attributes changed
  Removed,    // removed (also: moved out)
  Overflow,   // the kernel dropped events; `path` is the root and anything below may have changed
};

struct Change {
  std::string path;  // absolute path of the entry the event names
  ChangeKind kind = ChangeKind::Modified;
  bool is_dir = false;
};

struct WatchOptions {
  std::string root;
  bool recursive = true;
  // Time without events after which the gathered changes are reported.
  std::chrono::milliseconds quiet_period{180};
  // Called on the watcher's thread with the changes in the order they happened.
  std::function<void(std::vector<Change>)> on_changes;
};

class Watcher {
 public:
  // Creates the inotify instance; fails with the system's error text.
  static Result<std::unique_ptr<Watcher>> create();
  ~Watcher();
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

  // Watches `options.root` (and, when recursive, every folder below it, and
  // folders created later) and starts the thread. Without recursion the root
  // may also be a single file, whose own changes are reported under its path.
  // Fails when the root cannot be watched; a folder below it that cannot be
  // watched is skipped. Call once (again only after a failed start).
  Status start(WatchOptions options);

  // Stops the thread and waits for it (also done by the destructor).
  void stop();

 private:
  Watcher(int inotify_fd, int stop_fd);
  struct State;

  int inotify_fd_ = -1;
  int stop_fd_ = -1;
  std::unique_ptr<State> state_;
  std::thread thread_;
};

}  // namespace orvex::fs_watch
