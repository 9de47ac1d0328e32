// The finder's query syntax. Tokens are split on ASCII blanks. A backslash
// makes plain text of a blank, "!", "*", "?", "[" or backslash after it, so a
// folder named "My Notes" or "[old]" can be written "My\ Notes/", "\[old]/":
//   "!" + token   negates that token (a lone "!" is a plain word)
//   *, ? or [     a glob: without "/" against the file name, with "/" against
//                 the relative path; positive globs are OR-ed and filter files only
//   ends in "/"   a folder segment ("Daily/", "a/b/"): a run of the item's
//                 ancestor folders (the base folder's own path included) equals it
//   anything else a fuzzy word; every word must match the relative path in order,
//                 in the word's composed or decomposed Unicode form
// Letters compare ASCII case-insensitively throughout.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvex::finder {

struct Glob {
  std::string pattern;  // as typed
  bool path_glob = false;  // holds "/": matched against the relative path
  // A pattern of the form "*.ext" (no other wildcard) is checked as a suffix.
  bool is_suffix = false;
  std::string suffix;  // lower-cased ".ext"
};

struct ParsedQuery {
  std::vector<std::string> words;  // lower-cased fuzzy words
  // For each word, its other canonical Unicode forms (composed, decomposed):
  // "café" typed on a keyboard must find a note whose name was written
  // decomposed, and the other way round. Empty for a word with one form.
  std::vector<std::vector<std::string>> other_word_forms;
  std::vector<Glob> globs;
  std::vector<Glob> excluded_globs;
  std::vector<std::vector<std::string>> segments;  // lower-cased components per segment
  std::vector<std::vector<std::string>> excluded_segments;
  std::vector<std::string> excluded_texts;  // lower-cased substrings the path must not hold
  // All fuzzy words joined by one blank, for the exact-stem test.
  std::string joined_words;
};

ParsedQuery parse_query(std::string_view text);

// `text` with a backslash before every character the parser would read as
// syntax, so that it parses as one plain token ("My Notes" -> "My\\ Notes").
std::string escape_query_text(std::string_view text);

// ASCII case-insensitive glob match (fnmatch rules; "/" must be matched
// literally by path globs).
bool glob_matches(const Glob& glob, std::string_view name, std::string_view relative_path);

inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
std::string ascii_lower(std::string_view text);

}  // namespace orvex::finder
