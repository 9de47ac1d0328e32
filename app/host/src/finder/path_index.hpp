// The in-memory list of one root's files and folders. Paths are relative to the
// root, "/"-separated, without a leading "/", and live in one byte arena; each
// entry is a small fixed record. Not thread safe: the finder guards it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvex::finder {

enum class EntryKind : std::uint8_t { File, Folder };

struct Entry {
  std::uint64_t mask = 0;       // char_mask of the relative path
  std::uint64_t name_mask = 0;  // char_mask of the last component
  std::uint32_t path_offset = 0;
  std::uint16_t path_length = 0;
  std::uint16_t name_offset = 0;  // where the last component starts
  std::uint32_t parent = 0;       // folder index of the parent (0 = the root)
  std::uint16_t depth = 0;        // how many "/" the relative path holds
  EntryKind kind = EntryKind::File;
  bool alive = true;
};

class PathIndex {
 public:
  PathIndex();

  static constexpr std::uint32_t kUnknownFolder = UINT32_MAX;

  // Adds a file or folder; false when it is already there, its path is empty,
  // or it is too long to index. A caller that knows the folder index of the
  // parent passes it (saving a lookup); a new folder's own folder index goes to
  // `new_folder`.
  bool add(std::string_view relative_path, EntryKind kind, std::uint32_t parent_folder = kUnknownFolder,
           std::uint32_t* new_folder = nullptr);
  // Removes the entry and, for a folder, everything below it. Answers how many went.
  std::size_t remove(std::string_view relative_path);
  void clear();

  std::string_view path(const Entry& entry) const { return {arena_.data() + entry.path_offset, entry.path_length}; }
  // The same path with ASCII letters lower-cased, for matching.
  std::string_view lower_path(const Entry& entry) const { return {lower_arena_.data() + entry.path_offset, entry.path_length}; }
  std::string_view name(const Entry& entry) const { return path(entry).substr(entry.name_offset); }
  const std::vector<Entry>& entries() const { return entries_; }
  std::size_t live_count() const { return live_; }
  // The relative path of a folder index ("" for the root).
  std::string_view folder_path(std::uint32_t folder) const;
  std::size_t folder_count() const { return folders_.size(); }
  // The entry index of a live path, or -1.
  std::int64_t find(std::string_view relative_path) const;
  // Bytes held by the index, for the memory budget.
  std::size_t memory_bytes() const;
  // Changes whenever entries are added, removed or renumbered.
  std::uint64_t version() const { return version_; }

 private:
  struct Folder {
    std::uint32_t entry;  // entry index of the folder (unused for the root)
    bool alive;
  };
  std::uint32_t folder_index(std::string_view relative_folder) const;
  void compact();
  void insert_slot(std::uint32_t tag, std::uint32_t index);
  static std::uint32_t tag_of(std::string_view relative_path);

  std::string arena_;
  std::string lower_arena_;  // same offsets as arena_
  std::vector<Entry> entries_;
  std::vector<Folder> folders_;
  // Open-addressing table of every entry (dead ones too, until compaction), for
  // de-duplication and removal: (32-bit path hash << 32 | entry index), 0 = empty.
  std::vector<std::uint64_t> slots_;
  std::unordered_map<std::uint32_t, std::uint32_t> folder_of_entry_;
  std::size_t live_ = 0;
  std::size_t dead_ = 0;
  std::uint64_t version_ = 0;
};

std::uint64_t fnv1a64(std::string_view bytes);

}  // namespace orvex::finder
