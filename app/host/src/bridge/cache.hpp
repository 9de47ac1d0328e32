// The bridge's three JSON files in the app group container (read by an outside
// extension too, so their layout is fixed), the mirror folder's layout, writing
// and removing mirrored notes and attachments, and a note's content fingerprint.
//
// Everything written into the mirror is checked to lie inside the mirror folder
// and is written without following symbolic links; whole files are replaced
// atomically (temporary file, flush, rename), so readers never see half a file.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bridge/notes_types.hpp"
#include "common/result.hpp"

namespace orvex::bridge {

struct BridgeConfig {
  bool enabled = false;
  bool apple_notes_enabled = false;
  std::vector<std::string> mapped_folder_ids;
  std::string domain_identifier = "apple-notes";
  bool operator==(const BridgeConfig&) const = default;
};

using NoteMap = std::unordered_map<std::string, std::string>;

struct SyncState {
  double last_sync_unix = 0;
  NoteMap note_paths;  // note identifier -> path relative to the mirror folder
  std::uint64_t anchor = 0;
  NoteMap note_fingerprints;
};

struct ManifestItem {
  std::string id;
  std::string parent_id;
  std::string filename;
  std::string relative_path;
  bool is_directory = false;
  double modified = 0;
};

struct Manifest {
  std::uint32_t version = 1;
  std::string generated_at;
  std::uint64_t anchor = 0;
  std::vector<ManifestItem> items;
};

struct BridgePaths {
  std::string config_file;
  std::string sync_state_file;
  std::string manifest_file;
  std::string mirror_root;
};

BridgePaths default_paths();

// Reading never fails: a missing or bad file reads as the defaults.
BridgeConfig load_config(const std::string& path);
SyncState load_sync_state(const std::string& path);

Status save_config(const std::string& path, const BridgeConfig& config);
Status save_sync_state(const std::string& path, const SyncState& state);
Status save_manifest(const std::string& path, const Manifest& manifest);

// The file texts, pretty-printed with two spaces and no final line break.
std::string config_text(const BridgeConfig& config);
std::string sync_state_text(const SyncState& state);
std::string manifest_text(const Manifest& manifest);

// The folder names from the top down to `folder_id` (at most 32 levels, the nearest kept).
std::vector<std::string> folder_path_segments(const std::string& folder_id, const std::vector<NotesFolder>& folders);

using UsedNames = std::unordered_map<std::string, std::uint32_t>;
// The note's file path; a second note of the same name in the same folder gets
// a suffix made of its identifier's first eight characters and a count.
std::string note_output_path(const std::string& mirror_root, const std::vector<std::string>& segments,
                             std::string_view title, std::string_view identifier, UsedNames& used);

// Writes a note file (read-only afterwards). `mirror_root` bounds where it may go.
Status write_note_file(const std::string& mirror_root, const std::string& path, std::string_view text);
// Copies an attachment to `folder`/_attachments/`stem`/`name` (both cleaned) and answers the copy's path.
Result<std::string> copy_attachment(const std::string& mirror_root, const std::string& source,
                                    const std::string& folder, std::string_view stem, std::string_view name);
// Removes the files of notes whose identifier is in `previous` but not in `current`.
Status remove_stale_notes(const std::string& mirror_root, const NoteMap& current, const NoteMap& previous);

// `path` relative to the mirror folder, "/"-separated; the whole path when it lies outside.
std::string relative_from_cache(const std::string& mirror_root, const std::string& path);

// True when `path` lies strictly inside `root`, has no "." or ".." component,
// and no existing component below `root` is a symbolic link.
bool lies_inside_mirror(const std::string& root, const std::string& path);

// SipHash-1-3 (key 0) of the text's bytes and 0xFF, as decimal text.
std::string note_content_fingerprint(std::string_view text);

}  // namespace orvex::bridge
