// The folders whose files the asset URL scheme may serve to pages.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvex::config {

// The allowed patterns with "$HOME" standing for the home folder.
const std::vector<std::string_view>& asset_scope_patterns();

// True when `canonical_path` (absolute, symbolic links resolved) matches an
// allowed pattern. `home` and `canonical_home` both stand for "$HOME", so a home
// folder reached through a symbolic link still counts.
bool asset_scope_allows(std::string_view canonical_path, std::string_view home,
                        std::string_view canonical_home);

}  // namespace orvex::config
