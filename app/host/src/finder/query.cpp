/*
 * Turns the typed text into a ParsedQuery and tests single globs. parse_query builds each token
 * twice, once as written for fnmatch and once with escapes resolved, then sorts it by shape: an
 * unescaped wildcard makes a glob, a trailing slash a folder segment, and what remains is a word
 * or, when negated, an excluded text. After the tokens it joins the words and works out their
 * other Unicode forms. escape_query_text goes the other way, from plain text to query syntax.
 */
#include "finder/query.hpp"

#include <fnmatch.h>

#include <algorithm>

#include "common/unicode.hpp"

namespace orvex::finder {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool has_glob_chars(std::string_view token) { return token.find_first_of("*?[") != std::string_view::npos; }

// The characters a backslash in front makes plain text of.
bool is_escapable(char c) { return is_blank(c) || c == '!' || c == '*' || c == '?' || c == '[' || c == '\\'; }

// "*.md" becomes the suffix ".md", which glob_matches compares without fnmatch. A lone "*", a
// second wildcard or a backslash keeps the full pattern, as the suffix test knows no syntax.
Glob make_glob(std::string_view token) {
  Glob glob;
  glob.pattern = std::string(token);
  glob.path_glob = token.find('/') != std::string_view::npos;
  if (!glob.path_glob && token.size() >= 2 && token[0] == '*' && !has_glob_chars(token.substr(1)) &&
      token.find('\\') == std::string_view::npos) {
    glob.is_suffix = true;
    glob.suffix = ascii_lower(token.substr(1));
  }
  return glob;
}

// Empty parts are dropped, so "a//b/" gives "a" and "b".
std::vector<std::string> segment_components(std::string_view token) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start < token.size()) {
    std::size_t end = token.find('/', start);
    if (end == std::string_view::npos) end = token.size();
    if (end > start) parts.push_back(ascii_lower(token.substr(start, end - start)));
    start = end + 1;
  }
  return parts;
}

}  // namespace

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

std::string escape_query_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // "!" is query syntax only where a token starts.
    if (c == '!' ? out.empty() : is_escapable(c)) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

ParsedQuery parse_query(std::string_view text) {
  ParsedQuery query;
  std::size_t i = 0;
  std::string raw;      // the token as written, escapes kept: a glob pattern goes to fnmatch, which reads them too
  std::string literal;  // the token with its escapes resolved
  while (i < text.size()) {
    while (i < text.size() && is_blank(text[i])) ++i;
    if (i == text.size()) break;
    raw.clear();
    literal.clear();
    bool glob = false;
    while (i < text.size() && !is_blank(text[i])) {
      // Any other backslash, one at the end of the text included, stays an ordinary character.
      if (text[i] == '\\' && i + 1 < text.size() && is_escapable(text[i + 1])) {
        raw.append(text.substr(i, 2));
        literal.push_back(text[i + 1]);
        i += 2;
        continue;
      }
      if (text[i] == '*' || text[i] == '?' || text[i] == '[') glob = true;
      raw.push_back(text[i]);
      literal.push_back(text[i++]);
    }
    // Tested on `raw`, where "\!a" still begins with its backslash and so is not negated. When
    // `raw` starts with "!", `literal` does too, so both drop one character.
    const bool negated = raw.size() > 1 && raw[0] == '!';
    std::string_view pattern = raw;
    std::string_view token = literal;
    if (negated) {
      pattern.remove_prefix(1);
      token.remove_prefix(1);
    }

    if (glob) {
      (negated ? query.excluded_globs : query.globs).push_back(make_glob(pattern));
    } else if (token.size() > 1 && token.back() == '/') {
      auto parts = segment_components(token);
      if (parts.empty()) continue;  // "//" names no folder
      (negated ? query.excluded_segments : query.segments).push_back(std::move(parts));
    } else if (negated) {
      query.excluded_texts.push_back(ascii_lower(token));
    } else {
      query.words.push_back(ascii_lower(token));
    }
  }
  for (const auto& word : query.words) {
    if (!query.joined_words.empty()) query.joined_words.push_back(' ');
    query.joined_words += word;
    std::vector<std::string> others;
    // An all-ASCII word equals both forms and gets an empty list, which is still pushed so that
    // the two vectors share indexes. A composed "é" gains its decomposed form.
    for (std::string form : {unicode_nfc(word), unicode_nfd(word)}) {
      if (form != word && std::find(others.begin(), others.end(), form) == others.end()) others.push_back(std::move(form));
    }
    query.other_word_forms.push_back(std::move(others));
  }
  return query;
}

bool glob_matches(const Glob& glob, std::string_view name, std::string_view relative_path) {
  if (glob.is_suffix) {
    if (name.size() < glob.suffix.size()) return false;
    const std::string_view tail = name.substr(name.size() - glob.suffix.size());
    for (std::size_t k = 0; k < tail.size(); ++k) {
      if (ascii_lower(tail[k]) != glob.suffix[k]) return false;
    }
    return true;
  }
  // Names with a NUL cannot exist on disk; the copy keeps fnmatch within bounds.
  const std::string subject(glob.path_glob ? relative_path : name);
  const int flags = FNM_CASEFOLD | (glob.path_glob ? FNM_PATHNAME : 0);
  return fnmatch(glob.pattern.c_str(), subject.c_str(), flags) == 0;
}

}  // namespace orvex::finder
