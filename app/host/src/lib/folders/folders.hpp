// Folder listing, the document scan of a folder tree, dropped files and
// folders, and the files that the new-note and new-canvas dialogs create.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"

namespace orvex::folders {

struct FolderEntry {
  std::string name;      // invalid UTF-8 replaced
  std::string rel_path;  // relative to the listed root, "/" separators
  bool is_dir = false;   // symbolic links followed
};

// Lists one folder (`dir_rel_path` below `folder_path`, or the folder itself),
// hidden entries skipped, sorted by lower-cased name. A `dir_rel_path` that is
// absolute or climbs with ".." is refused ("directory not found").
Result<std::vector<FolderEntry>> list_folder_entries(const std::string& folder_path,
                                                     const std::optional<std::string>& dir_rel_path);

struct ScannedDocument {
  std::string path;      // the absolute path the walk built (raw bytes)
  std::string rel_path;  // relative to the scan root, "/" separators, invalid UTF-8 replaced
};

// Every editable document below `root`, hidden folders included, in walk
// order. Enters no folder twice (so symbolic-link cycles end) and no linked
// folder that is the root or one of its ancestors. Unreadable folders and
// entries are skipped; never fails. Runs off the main thread: it may be long.
std::vector<ScannedDocument> collect_workspace_document_files(const std::string& root);

struct MarkdownDropResolveResult {
  std::vector<std::string> paths;
  std::size_t total = 0;
  bool truncated = false;
  std::vector<std::string> scope_paths;
};

// True when one of the paths is an existing folder, or an existing file that is an editable document.
bool can_accept_markdown_drop(const std::vector<std::string>& paths);

// The documents to open for dropped paths: documents as given, folders as
// their documents sorted by relative path; each file once, however it was reached.
MarkdownDropResolveResult resolve_markdown_drop_paths(const std::vector<std::string>& paths);

// The path with ".md" added when its name is no markdown name and has no extension.
std::string ensure_markdown_extension(std::string_view path);
// The path whose name ends in ".canvas", replacing another extension.
std::string ensure_canvas_extension(std::string_view path);

// Writes the new note ("# " + its stem + "\n") or empty canvas for a path
// chosen in a save dialog, after fixing up its extension. A path that the
// fix-up changed is created exclusively ("file already exists"), because the
// dialog only asked about replacing the name the user typed. Answers the
// path written.
Result<std::string> write_new_note(const std::string& chosen);
Result<std::string> write_new_canvas(const std::string& chosen);

// The content of a new, empty JSON Canvas document.
inline constexpr std::string_view kEmptyCanvas = "{\n  \"nodes\": [],\n  \"edges\": []\n}\n";

OrderedJson to_json(const std::vector<FolderEntry>& entries);
OrderedJson to_json(const MarkdownDropResolveResult& result);

}  // namespace orvex::folders
