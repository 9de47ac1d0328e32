// Shared state of the quick-open finder commands, one for the whole process.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "quick_open/finder_backend.hpp"

namespace orvex::quick_open {

// Orders folder paths by their components, so "/a/b" and "/a/b/" are one key.
struct ComponentLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

// Each value sits behind a lock of its own. Lock order: databases_ready alone;
// scope before pickers when both are held.
struct QuickOpenState {
  explicit QuickOpenState(std::shared_ptr<FinderBackend> finder_backend = make_finder_backend())
      : backend(std::move(finder_backend)) {}

  // The finder and its frecency and query-history stores.
  std::shared_ptr<FinderBackend> backend;

  std::mutex databases_mutex;
  bool databases_ready = false;

  std::mutex scope_mutex;
  std::vector<std::string> scope;

  std::mutex pickers_mutex;
  std::map<std::string, std::shared_ptr<RootFinder>, ComponentLess> pickers;
};

}  // namespace orvex::quick_open
