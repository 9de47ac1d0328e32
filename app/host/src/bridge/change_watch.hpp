// The file-system changes the database watcher waits for: creations, modifications
// and removals below a folder tree or of single files, seen through the shared
// watcher (fs_watch) and turned into wake-ups that one thread waits for.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "common/result.hpp"

namespace orvex::bridge {

class ChangeWatch {
 public:
  virtual ~ChangeWatch() = default;
  // Watches `folder` and every folder below it, including ones created later.
  // A path that cannot be watched is skipped.
  virtual void watch_tree(const std::string& folder) = 0;
  // Watches one existing file; a missing one is skipped.
  virtual void watch_file(const std::string& file) = 0;
  // Waits up to `timeout` for a change; true when one came. Changes that came
  // while nobody waited are reported by the next wait.
  virtual bool wait(std::chrono::milliseconds timeout) = 0;
};

// Fails with the system's description when the watcher cannot be created.
Result<std::unique_ptr<ChangeWatch>> create_change_watch();

}  // namespace orvex::bridge
