/*
 * Counts which path was opened for which query words, in memory and in an LMDB folder.
 * note_results remembers the words and paths last shown, and note_open credits a path only when it
 * was among them and the time window has not passed. Each credit is written to disk at once, and
 * past a limit the oldest records are pruned in the same transaction. for_each_opened answers from
 * memory, which open() has filled from disk beforehand. One mutex covers the records and the
 * remembered results.
 */
#include "finder/query_history_store.hpp"

#include <algorithm>
#include <cstdio>

#include "common/path_components.hpp"
#include "finder/frecency_store.hpp"
#include "finder/lmdb_records.hpp"
#include "finder/path_index.hpp"

namespace orvex::finder {
namespace {

// LmdbEnv::open moves a folder with another number aside, so changing this starts the history
// afresh.
constexpr int kSchema = 1;
constexpr std::size_t kMaxRememberedPaths = 1000;

// Words and path in one key; a key past LMDB's limit is stored under its hash,
// with the whole key after the record in the value.
std::string full_key(std::string_view words, std::string_view path) {
  // load() splits at the first line feed, so `words` must hold none, while a path may.
  std::string key(words);
  key.push_back('\n');
  key.append(path);
  return key;
}

std::string storage_key(const std::string& key) {
  if (key.size() <= kMaxKeyBytes) return key;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(fnv1a64(key)));
  return std::string("#") + hex;
}

// u32 count, i64 last opening (ms), then the full key for hashed keys.
std::string encode(std::uint32_t count, std::int64_t last, std::string_view key, bool hashed) {
  // Written low byte first by shifting, whatever the machine's own order: a count of 258 becomes
  // the bytes 02 01 00 00.
  std::string out;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((count >> (8 * i)) & 0xff));
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((static_cast<std::uint64_t>(last) >> (8 * i)) & 0xff));
  if (hashed) out.append(key);
  return out;
}

bool decode(std::string_view value, std::uint32_t& count, std::int64_t& last, std::string_view& tail) {
  if (value.size() < 12) return false;
  std::uint64_t c = 0, l = 0;
  for (int i = 0; i < 4; ++i) c |= std::uint64_t{static_cast<unsigned char>(value[i])} << (8 * i);
  for (int i = 0; i < 8; ++i) l |= std::uint64_t{static_cast<unsigned char>(value[4 + i])} << (8 * i);
  count = static_cast<std::uint32_t>(c);
  last = static_cast<std::int64_t>(l);
  tail = value.substr(12);
  return true;
}

}  // namespace

Result<std::unique_ptr<QueryHistoryStore>> QueryHistoryStore::open(const std::string& folder) {
  auto env = LmdbEnv::open(folder, kSchema);
  if (!env) return std::move(env).take_error();
  std::unique_ptr<QueryHistoryStore> store(new QueryHistoryStore(std::move(*env)));
  if (auto loaded = store->load(); !loaded) return std::move(loaded).take_error();
  return store;
}

Status QueryHistoryStore::load() {
  return for_each_record(*env_, [&](std::string_view k, std::string_view value) {
    Record record;
    std::string_view tail;
    // A value this version cannot read is skipped, not fatal.
    if (!decode(value, record.count, record.last, tail)) return;
    const bool hashed = !k.empty() && k.front() == '#';
    const std::string full(hashed ? tail : k);
    // A hashed record counts only if the full key it carries leads back to the key it was found
    // under.
    if (hashed && storage_key(full) != k) return;
    const std::size_t feed = full.find('\n');
    if (feed == std::string::npos) return;
    records_[full.substr(0, feed)][full.substr(feed + 1)] = record;
    ++record_count_;
  });
}

void QueryHistoryStore::note_results(std::string_view words, const std::vector<std::string>& paths,
                                     std::int64_t now_ms) const {
  if (words.empty()) return;
  std::lock_guard lock(mutex_);
  // The same words within the window add to the remembered paths; new words or a longer pause
  // start over.
  if (words != last_words_ || now_ms - last_time_ > kQueryOpenWindowMs) {
    last_words_ = std::string(words);
    last_paths_.clear();
  }
  last_time_ = now_ms;
  for (const std::string& path : paths) {
    if (last_paths_.size() >= kMaxRememberedPaths) break;
    last_paths_.insert(normalize_components(path));
  }
}

Status QueryHistoryStore::note_open(std::string_view path, std::int64_t now_ms) const {
  const std::string normalized = normalize_components(path);
  std::lock_guard lock(mutex_);
  // Nothing to credit is a success, not an error. The test comes before records_[last_words_],
  // which would create an empty group.
  if (last_words_.empty() || now_ms - last_time_ > kQueryOpenWindowMs || !last_paths_.contains(normalized)) return {};
  auto& by_path = records_[last_words_];
  auto [it, added] = by_path.try_emplace(normalized);
  if (added) ++record_count_;
  Record& record = it->second;
  record.count = record.count == UINT32_MAX ? record.count : record.count + 1;
  record.last = now_ms;

  // An early return below drops this transaction, so the put and the deletes reach the disk
  // together or not at all.
  WriteTxn txn(*env_);
  const std::string key = full_key(last_words_, normalized);
  const std::string stored = storage_key(key);
  if (auto put = txn.put(stored, encode(record.count, record.last, key, stored != key)); !put) return put;
  if (record_count_ > kMaxQueryRecords) {
    // The least recently chosen go first.
    std::vector<std::tuple<std::int64_t, std::string, std::string>> by_age;
    for (const auto& [words, paths] : records_) {
      for (const auto& [p, r] : paths) by_age.emplace_back(r.last, words, p);
    }
    std::sort(by_age.begin(), by_age.end());
    // Leaves the newest kPrunedQueryRecords. by_age holds copies of the strings, so erasing from
    // records_ does not disturb it, and the sum in the condition avoids an unsigned subtraction
    // below zero.
    for (std::size_t i = 0; i + kPrunedQueryRecords < by_age.size(); ++i) {
      const auto& [last, words, p] = by_age[i];
      if (auto removed = txn.del(storage_key(full_key(words, p))); !removed) return removed;
      auto group = records_.find(words);
      group->second.erase(p);
      if (group->second.empty()) records_.erase(group);
      --record_count_;
    }
  }
  return txn.commit();
}

void QueryHistoryStore::for_each_opened(std::string_view words,
                                        const std::function<void(std::string_view, std::uint32_t)>& visit) const {
  std::lock_guard lock(mutex_);
  const auto group = records_.find(std::string(words));
  if (group == records_.end()) return;
  // `visit` runs with the mutex held, so it must not call back into this store, and it has to copy
  // a path it keeps.
  for (const auto& [path, record] : group->second) visit(path, record.count);
}

}  // namespace orvex::finder
