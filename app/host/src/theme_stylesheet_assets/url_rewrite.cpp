// Rewriting relative url() references of a profile's stylesheets into scheme
// URLs, with a hand-written scanner (no regular expressions).
#include <cstdio>

#include "common/file_io.hpp"
#include "common/unicode.hpp"
#include "theme_stylesheet_assets/theme_paths.hpp"
#include "theme_stylesheet_assets/theme_stylesheet_assets.hpp"

namespace orvex::theme_stylesheet_assets {
namespace {

bool ascii_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && ascii_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && ascii_space(s.back())) s.remove_suffix(1);
  return s;
}

// The next "url" (any case), optional Unicode white space and "(" at or after
// `from`: the match's start and the position after "(".
std::optional<std::pair<std::size_t, std::size_t>> find_url_open(std::string_view css, std::size_t from) {
  for (std::size_t i = from; i + 3 <= css.size(); ++i) {
    if (lower(css[i]) != 'u' || lower(css[i + 1]) != 'r' || lower(css[i + 2]) != 'l') continue;
    std::size_t j = i + 3;
    while (j < css.size()) {
      if (css[j] == '(') return std::pair{i, j + 1};
      std::size_t next = j;
      const char32_t c = next_code_point(css, next);
      if (!is_unicode_whitespace(c)) break;
      j = next;
    }
  }
  return std::nullopt;
}

bool starts_with_lower(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (lower(text[i]) != prefix[i]) return false;
  }
  return true;
}

// The scheme URL of a reference to a file inside the profile, or none when the
// reference stays as it is.
std::optional<std::string> rewrite_target(std::string_view argument, const std::string& profile_dir) {
  const std::string_view arg = trim(argument);
  if (arg.empty() || starts_with_lower(arg, "var(") || arg.front() == '#' || starts_with_lower(arg, "data:") ||
      starts_with_lower(arg, "blob:") || arg.find("://") != std::string_view::npos || arg.front() == '/' ||
      arg.front() == '\\') {
    return std::nullopt;
  }
  const std::string rel = decode_lossless(arg);
  if (has_nul(rel) || !only_plain_components(rel)) return std::nullopt;
  const auto real = canonical_path(join_path(profile_dir, rel));
  if (!real) return std::nullopt;
  const auto inside = relative_inside(*real, profile_dir);
  if (!inside) return std::nullopt;
  return std::string(kThemeSchemePrefix) + encode_rel_path_for_uri(*inside);
}

}  // namespace

std::string expand_theme_stylesheet_urls_in(std::string_view css, const std::string& profile_dir) {
  std::string out;
  out.reserve(css.size() + 64);
  std::size_t copied = 0;  // everything before this is in `out`
  while (const auto match = find_url_open(css, copied)) {
    const auto [start, open_end] = *match;
    out.append(css.substr(copied, open_end - copied));
    copied = open_end;
    std::size_t at = open_end;
    while (at < css.size() && ascii_space(css[at])) ++at;
    if (at >= css.size()) break;  // the rest is copied below

    std::string_view argument;
    std::optional<char> quote;
    std::size_t after;  // the position after ")"
    if (css[at] == '"' || css[at] == '\'') {
      quote = css[at];
      const auto close = css.find(*quote, at + 1);
      std::size_t paren = close == std::string_view::npos ? css.size() : close + 1;
      while (paren < css.size() && ascii_space(css[paren])) ++paren;
      if (close == std::string_view::npos || paren >= css.size() || css[paren] != ')') {
        copied = at;  // copy the rest from the argument on, unchanged
        break;
      }
      argument = css.substr(at + 1, close - at - 1);
      after = paren + 1;
    } else {
      const auto paren = css.find(')', at);
      if (paren == std::string_view::npos) {
        copied = at;
        break;
      }
      argument = trim(css.substr(at, paren - at));
      after = paren + 1;
    }
    if (const auto url = rewrite_target(argument, profile_dir)) {
      out += '"';
      out += *url;
      out += "\")";
    } else if (quote) {
      out += *quote;
      out.append(argument);
      out += *quote;
      out += ')';
    } else {
      out.append(argument);
      out += ')';
    }
    copied = after;
  }
  out.append(css.substr(copied));
  return out;
}

std::string expand_theme_stylesheet_urls(std::string_view css) {
  auto folder = canonical_theme_profile_dir();
  if (!folder) {
    std::fprintf(stderr, "theme_stylesheet_assets: skip expand: %s\n", folder.error().c_str());
    return std::string(css);
  }
  return expand_theme_stylesheet_urls_in(css, *folder);
}

}  // namespace orvex::theme_stylesheet_assets
