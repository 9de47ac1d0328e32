// Listing one folder.
#include <dirent.h>

#include <algorithm>
#include <cerrno>

#include "common/file_io.hpp"
#include "common/unicode.hpp"
#include "common/utf8.hpp"
#include "lib/folders/folders.hpp"

namespace orvex::folders {
namespace {

// Compares whole segments, so "a/../b" is refused while "a..b" passes. An empty path has one empty
// segment and is accepted.
bool climbs_or_is_absolute(std::string_view rel) {
  if (rel.starts_with('/')) return true;
  std::size_t at = 0;
  while (at <= rel.size()) {
    std::size_t slash = rel.find('/', at);
    if (slash == std::string_view::npos) slash = rel.size();
    if (rel.substr(at, slash - at) == "..") return true;
    at = slash + 1;
  }
  return false;
}

}  // namespace

Result<std::vector<FolderEntry>> list_folder_entries(const std::string& folder_path,
                                                     const std::optional<std::string>& dir_rel_path) {
  if (!is_directory(folder_path)) return fail("folder path is not a directory");
  std::string rel = dir_rel_path.value_or("");
  // Must come before the check below, which splits on "/" only: "a\..\b" would otherwise look like
  // one harmless segment.
  std::replace(rel.begin(), rel.end(), '\\', '/');
  if (has_nul(rel) || climbs_or_is_absolute(rel)) return fail("directory not found");
  const std::string listed = rel.empty() ? folder_path : join_path(folder_path, rel);
  if (!is_directory(listed)) return fail("directory not found");

  DIR* dir = ::opendir(listed.c_str());
  if (dir == nullptr) return fail("failed to read directory: " + errno_message(errno));
  std::vector<std::pair<std::string, FolderEntry>> keyed;
  for (;;) {
    // readdir returns null both at the end and on failure, and only errno tells them apart. It is
    // cleared on each pass because other calls in the loop body may have set it.
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) {
        // Saved first, because closedir may overwrite errno.
        const int error = errno;
        ::closedir(dir);
        return fail("failed to read directory entry: " + errno_message(error));
      }
      break;
    }
    const std::string_view raw = entry->d_name;
    if (raw.starts_with('.')) continue;  // hidden entries, "." and ".." among them
    const std::string name = lossy_utf8(raw);
    FolderEntry item;
    // Uses the raw bytes, not `name`: once invalid UTF-8 has been replaced, the text no longer
    // names the entry on disk.
    item.is_dir = is_directory(join_path(listed, raw));
    item.rel_path = rel.empty() ? name : rel + "/" + name;
    item.name = name;
    // The lower-cased key is stored beside the entry, so it is computed once per name and not in
    // each comparison of the sort.
    keyed.emplace_back(unicode_lower(name), std::move(item));
  }
  ::closedir(dir);
  // Names that differ only in case, such as "A.md" and "a.md", have equal keys and keep the order
  // in which readdir gave them.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<FolderEntry> out;
  out.reserve(keyed.size());
  for (auto& [key, item] : keyed) out.push_back(std::move(item));
  return out;
}

OrderedJson to_json(const std::vector<FolderEntry>& entries) {
  OrderedJson list = OrderedJson::array();
  for (const auto& e : entries) {
    // Built as a map: the keys come out sorted ("isDir", "name", "relPath").
    list.push_back(OrderedJson(Json{{"name", e.name}, {"relPath", e.rel_path}, {"isDir", e.is_dir}}));
  }
  return OrderedJson{{"entries", std::move(list)}};
}

}  // namespace orvex::folders
