/*
 * Keeps the opening history of each path in a map and in LMDB, and turns it into a capped score.
 * Opening a store loads the readable records into the map, and lookups then use the map alone. A
 * recorded opening changes the map first and then goes to disk in one write transaction, together
 * with any pruning. No lock is taken here, so callers that share a store must hold one around it.
 */
#include "finder/frecency_store.hpp"
#include "finder/lmdb_records.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/path_components.hpp"
#include "finder/path_index.hpp"

namespace orvex::finder {
namespace {

constexpr int kSchema = 1;
constexpr std::uint8_t kValueVersion = 1;

// Points for one opening by its age.
int age_points(std::int64_t age_ms) {
  constexpr std::int64_t hour = 3'600'000;
  constexpr std::int64_t day = 24 * hour;
  if (age_ms <= 4 * hour) return 100;
  if (age_ms <= day) return 80;
  if (age_ms <= 3 * day) return 60;
  if (age_ms <= 7 * day) return 40;
  if (age_ms <= 30 * day) return 20;
  if (age_ms <= 90 * day) return 10;
  return 0;
}

template <class T>
void put_le(std::string& out, T value) {
  for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xff));
}

template <class T>
bool get_le(std::string_view& in, T& value) {
  if (in.size() < sizeof(T)) return false;
  std::uint64_t v = 0;
  // The cast to unsigned char keeps bytes from 0x80 up from sign-extending into the higher bits.
  for (std::size_t i = 0; i < sizeof(T); ++i) v |= std::uint64_t{static_cast<unsigned char>(in[i])} << (8 * i);
  value = static_cast<T>(v);
  in.remove_prefix(sizeof(T));
  return true;
}

// u8 version, u8 n, u32 count, n × i64 times (newest first), then the full path for hashed keys.
std::string encode(const AccessHistory& history, std::string_view path, bool hashed) {
  std::string out;
  out.push_back(static_cast<char>(kValueVersion));
  out.push_back(static_cast<char>(history.times.size()));
  put_le<std::uint32_t>(out, history.count);
  for (const std::int64_t t : history.times) put_le<std::int64_t>(out, t);
  if (hashed) out.append(path);
  return out;
}

// tail is a view into value's bytes, so it must be used while they live. On false, history may be
// half filled.
bool decode(std::string_view value, AccessHistory& history, std::string_view& tail) {
  if (value.size() < 2 || static_cast<std::uint8_t>(value[0]) != kValueVersion) return false;
  const std::size_t n = static_cast<std::uint8_t>(value[1]);
  if (n > kMaxAccessTimes) return false;
  value.remove_prefix(2);
  if (!get_le(value, history.count)) return false;
  history.times.resize(n);
  for (auto& t : history.times) {
    if (!get_le(value, t)) return false;
  }
  tail = value;
  return true;
}

}  // namespace

// The mean points per kept time, multiplied by the total count. Three openings aged 1 hour, 2 days
// and 20 days give (100 + 60 + 20) * 3 / 3 = 180; 12 openings with ten recent times kept give 1000
// * 12 / 10 = 1200, capped to 1000.
int frecency_of(const AccessHistory& history, std::int64_t now_ms) {
  if (history.times.empty()) return 0;
  std::int64_t points = 0;
  // A time in the future, as after a clock change, counts as age 0.
  for (const std::int64_t t : history.times) points += age_points(std::max<std::int64_t>(0, now_ms - t));
  const std::int64_t value = points * history.count / static_cast<std::int64_t>(history.times.size());
  return static_cast<int>(std::min<std::int64_t>(value, kMaxFrecency));
}

// A path of 511 bytes is its own key; one of 512 becomes a key of 17 bytes.
std::string FrecencyStore::storage_key(std::string_view normalized_path) {
  if (normalized_path.size() <= kMaxKeyBytes) return std::string(normalized_path);
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(fnv1a64(normalized_path)));
  return std::string("#") + hex;
}

Result<std::unique_ptr<FrecencyStore>> FrecencyStore::open(const std::string& folder) {
  auto env = LmdbEnv::open(folder, kSchema);
  if (!env) return std::move(env).take_error();
  std::unique_ptr<FrecencyStore> store(new FrecencyStore(std::move(*env)));
  if (auto loaded = store->load(); !loaded) return std::move(loaded).take_error();
  return store;
}

Status FrecencyStore::load() {
  return for_each_record(*env_, [&](std::string_view k, std::string_view value) {
    AccessHistory history;
    std::string_view tail;
    // A value this version cannot read is skipped, not fatal.
    if (!decode(value, history, tail)) return;
    const bool hashed = !k.empty() && k.front() == '#';
    std::string path(hashed ? tail : k);
    // Hashing the stored path again must give the key, or the record is skipped.
    if (hashed && storage_key(path) != k) return;
    records_[std::move(path)] = std::move(history);
  });
}

Status FrecencyStore::record(std::string_view path, std::int64_t now_ms) {
  const std::string key = normalize_components(path);
  if (key.empty()) return fail("empty path");
  AccessHistory& history = records_[key];
  history.count = history.count == UINT32_MAX ? history.count : history.count + 1;
  history.times.insert(history.times.begin(), now_ms);
  if (history.times.size() > kMaxAccessTimes) history.times.resize(kMaxAccessTimes);
  // Tells finders that the bonus tables they built from this store are stale.
  ++generation_;

  WriteTxn txn(*env_);
  const std::string storage = storage_key(key);
  if (auto put = txn.put(storage, encode(history, key, storage != key)); !put) return put;
  if (records_.size() > kMaxFrecencyPaths) {
    if (auto pruned = prune(txn); !pruned) return pruned;
  }
  return txn.commit();
}

// At 10,001 paths, 2,001 go and 8,000 stay, so pruning does not run again on the next new path. It
// needs more than 8,000 records, or the subtraction below wraps.
Status FrecencyStore::prune(WriteTxn& txn) {
  std::vector<std::pair<std::int64_t, std::string>> by_age;
  by_age.reserve(records_.size());
  // Sorting puts the longest unopened paths first, equal times by path. Paths are copied because
  // their map entries are erased below.
  for (const auto& [path, history] : records_) by_age.emplace_back(history.times.empty() ? 0 : history.times.front(), path);
  std::sort(by_age.begin(), by_age.end());
  const std::size_t drop = records_.size() - kPrunedFrecencyPaths;
  for (std::size_t i = 0; i < drop; ++i) {
    if (auto removed = txn.del(storage_key(by_age[i].second)); !removed) return removed;
    records_.erase(by_age[i].second);
  }
  return {};
}

int FrecencyStore::frecency(std::string_view path, std::int64_t now_ms) const {
  const auto it = records_.find(normalize_components(path));
  return it == records_.end() ? 0 : frecency_of(it->second, now_ms);
}

// visit runs while the map is being iterated, so it must not record an opening.
void FrecencyStore::for_each(std::int64_t now_ms, const std::function<void(std::string_view, int)>& visit) const {
  for (const auto& [path, history] : records_) visit(path, frecency_of(history, now_ms));
}

}  // namespace orvex::finder
