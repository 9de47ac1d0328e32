/*
 * Matches by two nested searches: wildcards inside one piece of text, and "**" across whole
 * folders. A path match cuts pattern and path at "/" and compares them component by component,
 * handing each pair to the character matcher with "?" enabled. A text match goes straight to that
 * matcher, where "?" is a plain character. Both succeed only when pattern and text are used up
 * together.
 */
#include "config/glob.hpp"

#include <vector>

namespace orvex::config {
namespace {

std::vector<std::string_view> split_components(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // Empty components are kept: "/a/" gives "", "a" and "", so a leading or trailing slash has to
  // match too.
  while (start <= path.size()) {
    const auto slash = path.find('/', start);
    const auto end = slash == std::string_view::npos ? path.size() : slash;
    parts.push_back(path.substr(start, end - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return parts;
}

// Matches `text` against `pattern`, where "*" stands for any run of characters
// and, when `question_mark` is set, "?" for any one character.
bool wildcard_match(std::string_view pattern, std::string_view text, bool question_mark) {
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] != '*' && ((question_mark && pattern[p] == '?') || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (star != std::string_view::npos) {
      // Goes back to the latest "*" and lets it take one more character; earlier stars need no
      // retry.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool components_match(const std::vector<std::string_view>& pattern, std::size_t pi,
                      const std::vector<std::string_view>& path, std::size_t ti) {
  while (pi < pattern.size()) {
    if (pattern[pi] == "**") {
      for (std::size_t skip = ti; skip <= path.size(); ++skip) {
        if (components_match(pattern, pi + 1, path, skip)) return true;
      }
      return false;
    }
    if (ti >= path.size() || !wildcard_match(pattern[pi], path[ti], true)) return false;
    ++pi;
    ++ti;
  }
  return ti == path.size();
}

}  // namespace

bool path_glob_match(std::string_view pattern, std::string_view path) {
  return components_match(split_components(pattern), 0, split_components(path), 0);
}

bool text_glob_match(std::string_view pattern, std::string_view text) {
  return wildcard_match(pattern, text, false);
}

}  // namespace orvex::config
