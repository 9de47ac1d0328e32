// The fuzzy file finder behind quick open: one Finder per root folder keeps an
// in-memory index of the root's files and folders, filled by a background scan
// and kept current through inotify, and answers ranked searches in the query
// syntax of query.hpp. Frecency (how often and how recently a file was opened)
// lifts files among equal matches.
//
// Scores share one absolute scale across finders (higher is better); results
// come best first, equal scores by relative path bytes, so the order is stable.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "common/result.hpp"
#include "finder/frecency_store.hpp"
#include "finder/path_index.hpp"
#include "finder/query.hpp"
#include "finder/query_history_store.hpp"

namespace orvex::finder {

// A value behind a readers-writer lock; the value may be absent.
template <class T>
struct RwSlot {
  mutable std::shared_mutex mutex;
  std::unique_ptr<T> value;
};
using SharedFrecency = std::shared_ptr<RwSlot<FrecencyStore>>;
using SharedQueryHistory = std::shared_ptr<RwSlot<QueryHistoryStore>>;

SharedFrecency share_frecency_store(std::unique_ptr<FrecencyStore> store);
SharedQueryHistory share_query_history_store(std::unique_ptr<QueryHistoryStore> store);

struct FinderOptions {
  std::string base_path;
  bool skip_hidden = true;  // names starting with "."
  std::vector<std::string> skip_dir_names{"node_modules"};
  bool watch = true;
  std::size_t max_entries = 1'000'000;
  // When inotify runs out of watches, or the root folder itself is gone, the
  // whole tree is scanned again this often.
  std::chrono::milliseconds rescan_interval{60'000};
  // The most inotify watches (one per folder) this root may hold; past them it
  // falls back to rescans.
  std::size_t max_watches = SIZE_MAX;
};

// Added to the score of a file whose stem equals the query's words: no partial
// match and no frecency reaches it.
inline constexpr std::int32_t kExactStemBonus = 100'000;

struct Item {
  EntryKind kind = EntryKind::File;
  std::string relative_path;
  std::string file_name;  // files only
};

struct MixedResult {
  std::vector<Item> items;
  std::vector<std::int32_t> scores;
};

class Finder {
 public:
  // Starts the scan (and the watch) on a thread of its own.
  Finder(FinderOptions options, std::string real_base, SharedFrecency frecency);
  // Stops scanning and watching; returns within milliseconds.
  ~Finder();
  Finder(const Finder&) = delete;
  Finder& operator=(const Finder&) = delete;

  bool wait_for_scan(std::chrono::milliseconds timeout) const;
  // Files chosen before from searches with the same words (in `history`) rank higher.
  MixedResult search(const ParsedQuery& query, std::size_t offset, std::size_t max,
                     const QueryHistoryStore* history = nullptr) const;

  const std::string& base() const { return base_; }
  std::size_t entry_count() const;
  std::size_t memory_bytes() const;
  // True once inotify could not watch every folder (periodic rescans instead).
  bool watch_exhausted() const { return watch_exhausted_; }
  // Rebuilds the index from disk on the finder's thread, as after a lost event queue.
  void request_rebuild();

 private:
  class Scan;
  void run();
  // Lists the folder `relative_dir` (folder index `folder` in `target`) and
  // everything below it into `target`, which `target_lock` guards, on
  // `threads` walker threads (the calling one included).
  void scan_tree(const std::string& relative_dir, std::uint32_t folder, PathIndex& target,
                 std::shared_mutex& target_lock, unsigned threads);
  void walk(Scan& scan);
  void rebuild();
  void add_watch(const std::string& relative_dir);
  void drop_watches_under(const std::string& relative_dir);
  void handle_events();
  void handle_entry_created(const std::string& relative_path);
  // Adds an entry that appeared under a watch, within the entry cap.
  bool add_created(const std::string& relative_path, EntryKind kind, std::uint32_t* folder);
  void refresh_bonuses(std::int64_t now_ms) const;
  bool stopping() const { return stop_.load(std::memory_order_relaxed); }

  FinderOptions options_;
  std::string base_;                             // as given, by components
  std::vector<std::vector<std::string>> base_components_;  // lower-cased, given and resolved
  SharedFrecency frecency_;

  mutable std::shared_mutex index_mutex_;
  PathIndex index_;

  mutable std::mutex scan_mutex_;
  mutable std::condition_variable scan_cv_;
  bool scan_done_ = false;

  mutable std::mutex bonus_mutex_;
  mutable std::vector<std::uint16_t> bonus_;
  mutable std::uint64_t bonus_index_version_ = UINT64_MAX;
  mutable std::uint64_t bonus_generation_ = UINT64_MAX;
  mutable std::int64_t bonus_time_ = 0;

  std::atomic<bool> stop_{false};
  std::atomic<bool> rebuild_requested_{false};
  std::atomic<bool> watch_exhausted_{false};
  bool root_missing_ = false;  // finder thread only
  std::atomic<bool> cap_reported_{false};
  int stop_fd_ = -1;
  int inotify_fd_ = -1;
  // Written by the walkers while a scan runs, otherwise by the finder thread only.
  std::mutex watches_mutex_;
  std::unordered_map<int, std::string> watches_;
  std::thread thread_;
};

// A finder handle shared between the quick-open state and a running search; it
// may hold no finder.
struct SharedFinder {
  mutable std::shared_mutex mutex;
  std::unique_ptr<Finder> finder;
};

// Fails for a base that does not exist, is not a folder, or is the file-system
// root or the home folder (after resolving links).
Status create_finder(const std::shared_ptr<SharedFinder>& handle, SharedFrecency frecency, FinderOptions options);
// Whether the first scan finished, waiting at most `timeout`.
bool scan_wait(const SharedFinder& handle, std::chrono::milliseconds timeout);
// Results offset..offset+max of the ranked matches. With a query history, files
// chosen before from searches with the same words rank higher, and the files
// answered are remembered, so that opening one of them soon ties it to the words.
MixedResult mixed_search(const Finder& finder, const ParsedQuery& query, const QueryHistoryStore* history,
                         std::size_t offset, std::size_t max);

std::int64_t now_ms();

}  // namespace orvex::finder
