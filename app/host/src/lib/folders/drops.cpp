// Files and folders dropped on a window.
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <utility>

#include "common/file_io.hpp"
#include "common/utf8.hpp"
#include "lib/folders/folders.hpp"
#include "path_utils/document_kinds.hpp"

namespace orvex::folders {
namespace {

// Remembers the files taken so far. Files are told apart by identity (device
// and inode, links followed), so a file reached twice, through a link or
// another spelling of its path, opens once, while two names that differ only
// in letter case stay two files on a case-sensitive file system. A path that
// cannot be examined falls back to its normalised text.
class SeenFiles {
 public:
  bool first_time(const std::string& path) {
    if (const auto info = stat_path(path)) return ids_.insert({info->st_dev, info->st_ino}).second;
    return keys_.insert(path_utils::normalize_path_key(path)).second;
  }

 private:
  std::set<std::pair<dev_t, ino_t>> ids_;
  std::set<std::string> keys_;
};

}  // namespace

bool can_accept_markdown_drop(const std::vector<std::string>& paths) {
  return std::any_of(paths.begin(), paths.end(), [](const std::string& path) {
    const auto info = stat_path(path);
    if (!info) return false;
    return S_ISDIR(info->st_mode) || (S_ISREG(info->st_mode) && path_utils::is_editable_document_path(path));
  });
}

MarkdownDropResolveResult resolve_markdown_drop_paths(const std::vector<std::string>& paths) {
  MarkdownDropResolveResult result;
  SeenFiles seen;
  for (const std::string& dropped : paths) {
    const auto info = stat_path(dropped);
    if (!info) continue;
    if (S_ISREG(info->st_mode)) {
      if (path_utils::is_editable_document_path(dropped) && seen.first_time(dropped)) {
        result.paths.push_back(lossy_utf8(dropped));
      }
    } else if (S_ISDIR(info->st_mode)) {
      auto documents = collect_workspace_document_files(dropped);
      std::stable_sort(documents.begin(), documents.end(),
                       [](const auto& a, const auto& b) { return a.rel_path < b.rel_path; });
      for (const auto& document : documents) {
        if (seen.first_time(document.path)) result.paths.push_back(lossy_utf8(document.path));
      }
    }
  }
  result.total = result.paths.size();
  result.scope_paths = paths;
  return result;
}

OrderedJson to_json(const MarkdownDropResolveResult& r) {
  OrderedJson out;
  out["paths"] = r.paths;
  out["total"] = r.total;
  out["truncated"] = r.truncated;
  out["scopePaths"] = r.scope_paths;
  return out;
}

}  // namespace orvex::folders
