// What quick open needs of the fuzzy finder, behind an interface so that the
// command rules (scope, query text, filtering, order, limits, messages) can be
// tested against a scripted finder. Errors are the finder's own texts; the
// commands put their messages in front.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "common/result.hpp"
#include "finder/finder.hpp"

namespace orvex::quick_open {

// One scope root's finder.
class RootFinder {
 public:
  virtual ~RootFinder() = default;
  // Whether the first scan is done, waiting at most `timeout`.
  virtual bool scan_wait(std::chrono::milliseconds timeout) = 0;
  // Parses `query` and answers at most `max` ranked items, best first.
  virtual Result<finder::MixedResult> search(const std::string& query, std::size_t max) = 0;
};

class FinderBackend {
 public:
  virtual ~FinderBackend() = default;
  virtual Status open_frecency_store(const std::string& folder) = 0;
  virtual Status open_query_history_store(const std::string& folder) = 0;
  // Starts scanning and watching `root`.
  virtual Result<std::shared_ptr<RootFinder>> create_finder(const std::string& root) = 0;
  // Records an opening of `path` (a no-op while the store is not open).
  virtual Status record_access(const std::string& path) = 0;
};

// The real finder with its LMDB stores.
std::shared_ptr<FinderBackend> make_finder_backend();

}  // namespace orvex::quick_open
