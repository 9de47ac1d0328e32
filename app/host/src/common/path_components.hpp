// Paths compared by their components: repeated and trailing "/" and "."
// components are ignored, ".." is kept as a component, nothing touches the disk.
// "/themes/dark2" is not inside "/themes/dark", whatever their bytes share.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvex {

// The components of `path`, without empty and "." components. An absolute path
// starts with the component "/".
std::vector<std::string_view> path_components(std::string_view path);

// The path rebuilt from its components ("/a//b/./" gives "/a/b"); "" stays "".
std::string normalize_components(std::string_view path);

// Component by component, each by its bytes: "/a/b" < "/a/b/c" < "/a/b-c".
int compare_components(std::string_view a, std::string_view b);
bool components_equal(std::string_view a, std::string_view b);

// True when `path` equals `folder` or lies below it.
bool is_inside_or_equal(std::string_view path, std::string_view folder);

// The one helper here that reads the disk: the absolute path with every link and
// "."/".." resolved; "" when it cannot be resolved (or holds a NUL byte).
std::string canonical_path(const std::string& path);

}  // namespace orvex
