// The document scan: a depth-first walk of a folder tree on an explicit stack.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <set>
#include <utility>

#include "common/file_io.hpp"
#include "common/utf8.hpp"
#include "lib/folders/folders.hpp"
#include "path_utils/document_kinds.hpp"

namespace orvex::folders {
namespace {

// A folder's identity: two paths name the same folder exactly when their
// canonical paths are equal, which for folders is when device and inode are.
using FolderId = std::pair<dev_t, ino_t>;

FolderId id_of(const struct stat& info) { return {info.st_dev, info.st_ino}; }

// The root and every folder above it: a link back to one of them is never followed.
std::set<FolderId> root_and_ancestors(const std::string& root) {
  std::set<FolderId> ids;
  char canonical[PATH_MAX];
  if (::realpath(root.c_str(), canonical) == nullptr) return ids;
  std::string path = canonical;
  for (;;) {
    if (const auto info = stat_path(path)) ids.insert(id_of(*info));
    if (path == "/" || path.empty()) break;
    path = parent_path(path);
  }
  return ids;
}

struct Pending {
  std::string path;
  std::string rel;  // raw bytes, "" for the root
};

}  // namespace

std::vector<ScannedDocument> collect_workspace_document_files(const std::string& root) {
  std::vector<ScannedDocument> out;
  const auto root_info = stat_path(root);
  if (!root_info || !S_ISDIR(root_info->st_mode)) return out;
  const std::set<FolderId> blocked = root_and_ancestors(root);
  std::set<FolderId> entered{id_of(*root_info)};

  std::vector<Pending> stack{{root, ""}};
  while (!stack.empty()) {
    Pending folder = std::move(stack.back());
    stack.pop_back();
    DIR* dir = ::opendir(folder.path.c_str());
    if (dir == nullptr) continue;
    const int dir_fd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      bool is_dir = entry->d_type == DT_DIR;
      struct stat info {};
      if (entry->d_type == DT_DIR || entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
        // Links are followed; one that leads nowhere is judged by its name.
        const bool known = ::fstatat(dir_fd, entry->d_name, &info, 0) == 0;
        is_dir = known && S_ISDIR(info.st_mode);
        if (entry->d_type == DT_DIR && !known) continue;
      }
      std::string rel = folder.rel.empty() ? std::string(name) : folder.rel + "/" + std::string(name);
      if (is_dir) {
        const FolderId id = id_of(info);
        if (blocked.contains(id) || !entered.insert(id).second) continue;
        stack.push_back({join_path(folder.path, name), std::move(rel)});
        continue;
      }
      if (!path_utils::is_editable_document_path(name)) continue;
      std::string rel_text = lossy_utf8(rel);
      for (char& c : rel_text) {
        if (c == '\\') c = '/';
      }
      out.push_back({join_path(folder.path, name), std::move(rel_text)});
    }
    ::closedir(dir);
  }
  return out;
}

}  // namespace orvex::folders
