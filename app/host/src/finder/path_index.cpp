/*
 * Keeps a root's paths back to back in one arena, with a lower-cased twin at the same offsets, and
 * finds them through a hash table of entry indexes. add() appends bytes, record and slot; find()
 * goes from hash to slot to record, then compares the bytes. remove() marks records dead and
 * leaves their bytes and slots in place until compact() rebuilds from the live ones. That rebuild
 * renumbers entries and folders, so a kept index or view holds only while version() stays the
 * same.
 */
#include "finder/path_index.hpp"

#include <algorithm>
#include <limits>

#include "finder/fuzzy_match.hpp"
#include "finder/query.hpp"

namespace orvex::finder {

// The query history store names long keys on disk by this hash, so changing either constant would
// leave those records unrecognised at the next load.
std::uint64_t fnv1a64(std::string_view bytes) {
  std::uint64_t hash = 1469598103934665603ULL;
  for (const unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ULL;
  }
  return hash;
}

namespace {
constexpr std::uint64_t kEmptySlot = 0;
// The index is stored plus one, so that tag 0 with index 0 gives 1 and not kEmptySlot. Tag 5 with
// index 2 gives 0x0000000500000003.
std::uint64_t slot_value(std::uint32_t tag, std::uint32_t index) { return (std::uint64_t{tag} << 32) | (index + 1u); }
std::uint32_t slot_index(std::uint64_t slot) { return static_cast<std::uint32_t>(slot) - 1u; }
std::uint32_t slot_tag(std::uint64_t slot) { return static_cast<std::uint32_t>(slot >> 32); }
}  // namespace

PathIndex::PathIndex() { clear(); }

std::uint32_t PathIndex::tag_of(std::string_view relative_path) {
  const std::uint64_t hash = fnv1a64(relative_path);
  return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

// Runs before add() pushes the entry, hence the + 1 below. The first entry makes 64 slots; after
// 32 entries the next one gives 66 > 64 and doubles them to 128. Sizes stay powers of two, which
// the mask needs. Duplicates are ruled out by add(), not here.
void PathIndex::insert_slot(std::uint32_t tag, std::uint32_t index) {
  // Kept at most half full, so probes stay short.
  if ((entries_.size() + 1) * 2 > slots_.size()) {
    std::vector<std::uint64_t> old = std::move(slots_);
    slots_.assign(std::max<std::size_t>(64, old.size() * 2), kEmptySlot);
    // The nested calls see the enlarged table and the same entry count, so they do not grow it
    // again.
    for (const std::uint64_t slot : old) {
      if (slot != kEmptySlot) insert_slot(slot_tag(slot), slot_index(slot));
    }
  }
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = tag & mask;; at = (at + 1) & mask) {
    if (slots_[at] == kEmptySlot) {
      slots_[at] = slot_value(tag, index);
      return;
    }
  }
}

void PathIndex::clear() {
  arena_.clear();
  lower_arena_.clear();
  entries_.clear();
  slots_.clear();
  folder_of_entry_.clear();
  folders_.assign(1, Folder{0, true});  // the root
  live_ = 0;
  dead_ = 0;
  ++version_;
}

std::int64_t PathIndex::find(std::string_view relative_path) const {
  if (slots_.empty()) return -1;
  const std::uint32_t tag = tag_of(relative_path);
  const std::size_t mask = slots_.size() - 1;
  // Dead entries keep their slots, so a probe chain does not break at a removed path. The
  // half-empty table guarantees that the loop ends.
  for (std::size_t at = tag & mask; slots_[at] != kEmptySlot; at = (at + 1) & mask) {
    if (slot_tag(slots_[at]) != tag) continue;
    const std::uint32_t index = slot_index(slots_[at]);
    const Entry& entry = entries_[index];
    if (entry.alive && entry.path_length == relative_path.size() && path(entry) == relative_path) return index;
  }
  return -1;
}

// 0 stands for the root and also for a folder that is not indexed: adding "a/b.md" before "a"
// files it under the root, so folders go first.
std::uint32_t PathIndex::folder_index(std::string_view relative_folder) const {
  if (relative_folder.empty()) return 0;
  const std::int64_t entry = find(relative_folder);
  if (entry < 0) return 0;
  const auto it = folder_of_entry_.find(static_cast<std::uint32_t>(entry));
  return it == folder_of_entry_.end() ? 0 : it->second;
}

std::string_view PathIndex::folder_path(std::uint32_t folder) const {
  if (folder == 0 || folder >= folders_.size()) return {};
  return path(entries_[folders_[folder].entry]);
}

bool PathIndex::add(std::string_view relative_path, EntryKind kind, std::uint32_t parent_folder, std::uint32_t* new_folder) {
  if (relative_path.empty() || relative_path.size() > std::numeric_limits<std::uint16_t>::max()) return false;
  if (arena_.size() + relative_path.size() > std::numeric_limits<std::uint32_t>::max()) return false;
  if (find(relative_path) >= 0) return false;
  const std::size_t slash = relative_path.rfind('/');
  Entry entry;
  entry.name_mask = char_mask(relative_path.substr(slash == std::string_view::npos ? 0 : slash + 1));
  entry.mask = entry.name_mask | char_mask(relative_path.substr(0, slash == std::string_view::npos ? 0 : slash));
  entry.path_offset = static_cast<std::uint32_t>(arena_.size());
  entry.path_length = static_cast<std::uint16_t>(relative_path.size());
  // For "Daily/plan.md" the slash is at 5, so the name starts at 6 and the depth is 1.
  entry.name_offset = static_cast<std::uint16_t>(slash == std::string_view::npos ? 0 : slash + 1);
  if (slash == std::string_view::npos) entry.parent = 0;
  else if (parent_folder != kUnknownFolder && parent_folder < folders_.size()) entry.parent = parent_folder;
  else entry.parent = folder_index(relative_path.substr(0, slash));
  entry.depth = static_cast<std::uint16_t>(std::count(relative_path.begin(), relative_path.end(), '/'));
  entry.kind = kind;
  arena_.append(relative_path);
  const std::size_t lower_start = lower_arena_.size();
  lower_arena_.append(relative_path);
  for (std::size_t i = lower_start; i < lower_arena_.size(); ++i) lower_arena_[i] = ascii_lower(lower_arena_[i]);
  const auto index = static_cast<std::uint32_t>(entries_.size());
  insert_slot(tag_of(relative_path), index);
  entries_.push_back(entry);
  if (kind == EntryKind::Folder) {
    if (new_folder != nullptr) *new_folder = static_cast<std::uint32_t>(folders_.size());
    folder_of_entry_.emplace(index, static_cast<std::uint32_t>(folders_.size()));
    folders_.push_back(Folder{index, true});
  }
  ++live_;
  ++version_;
  return true;
}

std::size_t PathIndex::remove(std::string_view relative_path) {
  const std::int64_t found = find(relative_path);
  if (found < 0) return 0;
  std::size_t removed = 0;
  auto kill = [&](std::uint32_t index) {
    Entry& entry = entries_[index];
    if (!entry.alive) return;
    entry.alive = false;
    if (entry.kind == EntryKind::Folder) {
      if (auto it = folder_of_entry_.find(index); it != folder_of_entry_.end()) folders_[it->second].alive = false;
    }
    ++removed;
  };
  kill(static_cast<std::uint32_t>(found));
  if (entries_[found].kind == EntryKind::Folder) {
    // The added "/" spares a sibling such as "ab/x" when "a" is removed. The scan covers the whole
    // list, since folders keep no record of their children.
    const std::string prefix = std::string(relative_path) + "/";
    for (std::uint32_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].alive && path(entries_[i]).starts_with(prefix)) kill(i);
    }
  }
  live_ -= removed;
  dead_ += removed;
  ++version_;
  // Both limits must be passed: with 1,000 live entries it takes 4,097 dead ones, with 20,000 live
  // it takes 5,001.
  if (dead_ > 4096 && dead_ > live_ / 4) compact();
  return removed;
}

void PathIndex::compact() {
  std::vector<std::pair<std::string, EntryKind>> keep;
  keep.reserve(live_);
  // Paths are copied out because clear() empties the arena that the views point into.
  for (const Entry& entry : entries_) {
    if (entry.alive) keep.emplace_back(std::string(path(entry)), entry.kind);
  }
  clear();
  // Parents come before their children in the old order, so folder indexes resolve.
  for (const auto& [relative, kind] : keep) add(relative, kind);
}

std::size_t PathIndex::memory_bytes() const {
  const std::size_t hash_nodes = slots_.capacity() * sizeof(std::uint64_t);
  // A node-based hash table: a node (value, hash, next pointer) plus a bucket pointer each.
  const std::size_t folder_nodes = folder_of_entry_.size() * (sizeof(std::uint32_t) * 2 + sizeof(void*) * 2) +
                                   folder_of_entry_.bucket_count() * sizeof(void*);
  return arena_.capacity() + lower_arena_.capacity() + entries_.capacity() * sizeof(Entry) + folders_.capacity() * sizeof(Folder) + hash_nodes +
         folder_nodes;
}

}  // namespace orvex::finder
