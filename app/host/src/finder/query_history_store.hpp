// Which files the user opened from which searches, kept in LMDB and mirrored in
// memory. A search tells the store what it answered; opening one of those files
// within a minute ties the search's words to it, and later searches with the
// same words rank that file higher.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/result.hpp"
#include "finder/lmdb_env.hpp"

namespace orvex::finder {

// How long after a search an opening still counts as chosen from it.
inline constexpr std::int64_t kQueryOpenWindowMs = 60'000;
inline constexpr std::size_t kMaxQueryRecords = 10'000;
inline constexpr std::size_t kPrunedQueryRecords = 8'000;

// Searches hold only read access to the shared store, so the store guards its
// own state and writes through LMDB's own transactions.
class QueryHistoryStore {
 public:
  static Result<std::unique_ptr<QueryHistoryStore>> open(const std::string& folder);
  const std::string& folder() const { return env_->folder(); }

  // Remembers the files (full paths) a search with these fuzzy words answered.
  // Searches of one query over several roots add up.
  void note_results(std::string_view words, const std::vector<std::string>& paths, std::int64_t now_ms) const;
  // Ties the last search's words to `path` when that search answered it within
  // the window; any other opening changes nothing.
  Status note_open(std::string_view path, std::int64_t now_ms) const;
  // Every file opened from searches with these words, with how often.
  void for_each_opened(std::string_view words,
                       const std::function<void(std::string_view path, std::uint32_t count)>& visit) const;

 private:
  struct Record {
    std::uint32_t count = 0;
    std::int64_t last = 0;
  };
  explicit QueryHistoryStore(std::unique_ptr<LmdbEnv> env) : env_(std::move(env)) {}
  Status load();

  std::unique_ptr<LmdbEnv> env_;
  mutable std::mutex mutex_;
  // words → full path → record
  mutable std::unordered_map<std::string, std::unordered_map<std::string, Record>> records_;
  mutable std::size_t record_count_ = 0;
  mutable std::string last_words_;
  mutable std::unordered_set<std::string> last_paths_;
  mutable std::int64_t last_time_ = 0;
};

}  // namespace orvex::finder
