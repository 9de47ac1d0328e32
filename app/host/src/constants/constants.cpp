/*
 * Reduces a theme profile setting to a plain folder name, so that separators, dots and non-ASCII
 * bytes cannot reach a path built from it.
 */
#include "constants/constants.hpp"

#include "common/unicode.hpp"

namespace orvex::constants {
namespace {

bool ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

std::string sanitize_disk_theme_profile(std::optional<std::string_view> value, std::string_view fallback) {
  std::string_view candidate = value ? trim_unicode_whitespace(*value) : std::string_view{};
  // An absent or blank value makes the fallback the candidate, which then runs through the same
  // checks.
  if (candidate.empty()) candidate = fallback;
  if (candidate == "generated" || candidate == "default") return "generated";
  // The length is tested after trimming, and the test for an empty candidate must come before
  // front(), which needs at least one character.
  if (candidate.empty() || candidate.size() > 64 || !ascii_alnum(candidate.front())) return std::string(fallback);
  for (const char c : candidate) {
    if (!ascii_alnum(c) && c != '_' && c != '-') return std::string(fallback);
  }
  return std::string(candidate);
}

}  // namespace orvex::constants
