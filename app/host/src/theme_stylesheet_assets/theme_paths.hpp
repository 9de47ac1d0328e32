// Path checks shared by the scheme and the url() rewriting.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvex::theme_stylesheet_assets {

// realpath(3); none when it fails or the path holds a NUL byte.
std::optional<std::string> canonical_path(const std::string& path);

// The path below `folder` (both canonical), compared by whole components; none
// when the path is the folder itself or lies outside it.
std::optional<std::string> relative_inside(const std::string& path, const std::string& folder);

// True when every component is a plain name or "." (no "..", not absolute, not empty).
bool only_plain_components(std::string_view rel);

// Percent-decoded once; the text as it was when the result is not UTF-8.
std::string decode_lossless(std::string_view text);

}  // namespace orvex::theme_stylesheet_assets
