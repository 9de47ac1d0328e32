// How often and how recently each file was opened, kept in LMDB and mirrored in
// memory so that ranking never touches the disk. Paths are keyed by their
// components ("/a//b/./c.md" and "/a/b/c.md" are one file); links are not resolved.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/result.hpp"
#include "finder/lmdb_env.hpp"

namespace orvex::finder {

inline constexpr std::size_t kMaxAccessTimes = 10;
inline constexpr std::size_t kMaxFrecencyPaths = 10'000;
inline constexpr std::size_t kPrunedFrecencyPaths = 8'000;
inline constexpr int kMaxFrecency = 1000;
// LMDB refuses longer keys; longer paths are stored under a hash of themselves.
inline constexpr std::size_t kMaxKeyBytes = 511;

struct AccessHistory {
  std::uint32_t count = 0;
  std::vector<std::int64_t> times;  // milliseconds, newest first, at most kMaxAccessTimes
};

class FrecencyStore {
 public:
  static Result<std::unique_ptr<FrecencyStore>> open(const std::string& folder);

  // Records one opening of `path` at `now_ms` and writes it through to disk.
  Status record(std::string_view path, std::int64_t now_ms);
  // 0 to kMaxFrecency: recent openings weigh more, and so do many of them.
  int frecency(std::string_view path, std::int64_t now_ms) const;
  // Every stored path with its frecency, for building per-finder tables.
  void for_each(std::int64_t now_ms, const std::function<void(std::string_view path, int frecency)>& visit) const;
  // Changes with every record.
  std::uint64_t generation() const { return generation_; }
  std::size_t size() const { return records_.size(); }

  // The key a path is stored under (its component form, or "#" + 16 hex digits of its hash).
  static std::string storage_key(std::string_view normalized_path);

 private:
  explicit FrecencyStore(std::unique_ptr<LmdbEnv> env) : env_(std::move(env)) {}
  Status load();
  Status prune(WriteTxn& txn);

  std::unique_ptr<LmdbEnv> env_;
  std::unordered_map<std::string, AccessHistory> records_;
  std::uint64_t generation_ = 0;
};

int frecency_of(const AccessHistory& history, std::int64_t now_ms);

}  // namespace orvex::finder
