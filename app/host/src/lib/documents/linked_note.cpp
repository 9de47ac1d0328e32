// Creating the note that a missing wikilink names, kept inside the link folder.
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "common/file_io.hpp"
#include "lib/documents/documents.hpp"

namespace orvex::documents {
namespace {

constexpr const char* kOutside = "path is outside the link folder";

std::optional<std::string> real_path(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  std::string out(resolved);
  std::free(resolved);
  return out;
}

// Whole path components: "/a/bc" is not inside "/a/b".
bool inside(std::string_view path, std::string_view root) {
  if (root == "/") return path.starts_with('/');
  return path == root || (path.starts_with(root) && path.size() > root.size() && path[root.size()] == '/');
}

bool has_dot_segment(std::string_view path) {
  std::size_t at = 0;
  while (at <= path.size()) {
    const std::size_t slash = path.find('/', at);
    const std::string_view segment = path.substr(at, (slash == std::string_view::npos ? path.size() : slash) - at);
    if (segment == "." || segment == "..") return true;
    if (slash == std::string_view::npos) break;
    at = slash + 1;
  }
  return false;
}

std::string_view without_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

Result<std::string> create_markdown_file_within(const std::string& path, const std::string& text, const std::string& folder) {
  if (has_nul(path) || has_nul(folder) || !path.starts_with('/') || !folder.starts_with('/') || has_dot_segment(path)) {
    return fail(kOutside);
  }
  const std::string parent = parent_path(path);
  if (!inside(parent, without_trailing_slashes(folder))) return fail(kOutside);
  const auto root = real_path(folder);
  if (!root) return fail(kOutside);
  // A folder link inside the link folder may lead anywhere: what counts is where the parent
  // really is, symbolic links resolved. Checked on the deepest folder that exists before any
  // folder is made, and on the parent once it exists.
  std::string existing = parent;
  while (!stat_path(existing) && existing != "/") existing = parent_path(existing);
  const auto real_existing = real_path(existing);
  if (!real_existing || !inside(*real_existing, *root)) return fail(kOutside);
  if (auto made = create_directories(parent); !made) return fail("failed to create parent directory: " + made.error());
  const auto real_parent = real_path(parent);
  if (!real_parent || !inside(*real_parent, *root)) return fail(kOutside);
  return create_markdown_file(path, text);
}

}  // namespace orvex::documents
