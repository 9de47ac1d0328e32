/*
 * Decides whether a file path lies in the permitted folders by matching it against glob patterns,
 * with each pattern tried for both spellings of the home folder.
 */
#include "config/asset_scope.hpp"

#include "config/glob.hpp"

namespace orvex::config {
namespace {

std::string expand_home(std::string_view pattern, std::string_view home) {
  constexpr std::string_view kHome = "$HOME";
  if (pattern.substr(0, kHome.size()) != kHome) return std::string(pattern);
  std::string trimmed(home);
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  return trimmed + std::string(pattern.substr(kHome.size()));
}

}  // namespace

const std::vector<std::string_view>& asset_scope_patterns() {
  // Mounted volumes live below these folders on Linux desktops.
  static const std::vector<std::string_view> patterns = {"$HOME/**", "/media/**", "/run/media/**",
                                                         "/mnt/**"};
  return patterns;
}

bool asset_scope_allows(std::string_view canonical_path, std::string_view home,
                        std::string_view canonical_home) {
  if (canonical_path.empty() || canonical_path.front() != '/') return false;
  for (const auto pattern : asset_scope_patterns()) {
    for (const auto h : {home, canonical_home}) {
      if (pattern.starts_with("$HOME") && (h.empty() || h.front() != '/' || h == "/")) continue;
      if (path_glob_match(expand_home(pattern, h), canonical_path)) return true;
    }
  }
  return false;
}

}  // namespace orvex::config
