/*
 * Builds a comparison key in three passes over a copy of the input: trimming and separators, then
 * letter case and doubled slashes, then the markdown extension.
 */
#include "wikilink_normalize/wikilink_normalize.hpp"

#include "common/unicode.hpp"
#include "path_utils/document_kinds.hpp"

namespace orvex::wikilink_normalize {

std::string normalize_wikilink_target(std::string_view input) {
  std::string text(trim_unicode_whitespace(input));
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  // The "./" prefixes go before the slashes, so ".//a" becomes "a" but "/./a" becomes "./a".
  std::size_t start = 0;
  while (text.compare(start, 2, "./") == 0) start += 2;
  while (start < text.size() && text[start] == '/') ++start;
  text.erase(0, start);

  std::string folded;
  folded.reserve(text.size());
  for (const char c : text) {
    if (c == '/' && !folded.empty() && folded.back() == '/') continue;  // "//" repeatedly becomes "/"
    folded += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }

  for (const std::string_view extension : path_utils::kMarkdownExtensions) {
    const std::string suffix = "." + std::string(extension);
    // The first listed extension that matches is the one stripped, so mixed endings lose just the
    // last kind.
    if (!folded.ends_with(suffix)) continue;
    while (folded.ends_with(suffix)) folded.resize(folded.size() - suffix.size());
    return folded;
  }
  return folded;
}

}  // namespace orvex::wikilink_normalize
