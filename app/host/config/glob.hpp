// Glob patterns for path scopes and window labels.
#pragma once

#include <string>
#include <string_view>

namespace orvex::config {

// Path glob: "*" matches any run of characters except "/", "?" one such
// character, and "**" as a whole path component any number of folders
// (including none). A leading "." is matched like any other character, so
// hidden files and folders are inside a wildcard. Letter case is compared exactly.
bool path_glob_match(std::string_view pattern, std::string_view path);

// Text glob: "*" matches any run of characters, "/" included.
bool text_glob_match(std::string_view pattern, std::string_view text);

}  // namespace orvex::config
