/*
 * Splits paths into components and bases comparison, containment and rebuilding on that one split,
 * so they agree on which spellings are the same path. The components are views into the caller's
 * text, which must outlive them. Because ".." is matched like a name, a caller that needs it
 * resolved has to go through canonical_path first.
 */
#include "common/path_components.hpp"

#include <algorithm>
#include <cstdlib>

#include "common/file_io.hpp"

namespace orvex {

std::vector<std::string_view> path_components(std::string_view path) {
  std::vector<std::string_view> parts;
  if (!path.empty() && path.front() == '/') parts.emplace_back("/");
  std::size_t start = 0;
  // A trailing slash leads to one last round with start at size(), which substr allows; its empty
  // part is dropped.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    start = end + 1;
  }
  return parts;
}

std::string normalize_components(std::string_view path) {
  std::string out;
  for (const std::string_view part : path_components(path)) {
    if (part == "/") {
      out = "/";
      continue;
    }
    // The root already ends in a slash, so "/" and "a" join to "/a".
    if (!out.empty() && out.back() != '/') out.push_back('/');
    out.append(part);
  }
  return out;
}

int compare_components(std::string_view a, std::string_view b) {
  const auto left = path_components(a);
  const auto right = path_components(b);
  const std::size_t n = std::min(left.size(), right.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Comparing whole strings would sort "/a/b-c" before "/a/b/c", because "-" is a lower byte
    // than "/".
    if (const int c = left[i].compare(right[i]); c != 0) return c < 0 ? -1 : 1;
  }
  if (left.size() == right.size()) return 0;
  return left.size() < right.size() ? -1 : 1;
}

bool components_equal(std::string_view a, std::string_view b) { return compare_components(a, b) == 0; }

bool is_inside_or_equal(std::string_view path, std::string_view folder) {
  const auto inner = path_components(path);
  const auto outer = path_components(folder);
  // Without the empty test, std::equal would match zero components and "" would contain every
  // path.
  if (outer.empty() || outer.size() > inner.size()) return false;
  return std::equal(outer.begin(), outer.end(), inner.begin());
}

std::string canonical_path(const std::string& path) {
  if (path.empty() || has_nul(path)) return {};
  // With a null buffer realpath allocates the result by malloc, hence the free() below.
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return {};
  std::string out(resolved);
  std::free(resolved);
  return out;
}

}  // namespace orvex
