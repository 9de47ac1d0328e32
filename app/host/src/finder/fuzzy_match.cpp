#include "finder/fuzzy_match.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "finder/query.hpp"

namespace orvex::finder {
namespace {

bool is_separator(char c) { return c == '/' || c == '-' || c == '_' || c == '.' || c == ' '; }

bool at_boundary(std::string_view text, std::size_t i) {
  if (i == 0) return true;
  const char prev = text[i - 1];
  const char cur = text[i];
  return is_separator(prev) || (prev >= 'a' && prev <= 'z' && cur >= 'A' && cur <= 'Z');
}

int bit_of(unsigned char c) {
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= '0' && c <= '9') return 26 + (c - '0');
  return 36 + (c % 28);
}

}  // namespace

std::uint64_t char_mask(std::string_view text) {
  std::uint64_t mask = 0;
  for (const char c : text) mask |= std::uint64_t{1} << bit_of(static_cast<unsigned char>(ascii_lower(c)));
  return mask;
}

int fuzzy_score(std::string_view word, std::string_view text) { return fuzzy_score(word, ascii_lower(text), text); }

int fuzzy_score(std::string_view word, std::string_view lower, std::string_view text) {
  if (word.empty()) return 0;
  // Forward: the earliest end of a match, one memchr per word character.
  std::size_t from = 0;
  std::size_t end = 0;
  for (const char c : word) {
    if (from >= lower.size()) return -1;
    const void* hit = std::memchr(lower.data() + from, c, lower.size() - from);
    if (hit == nullptr) return -1;
    end = static_cast<std::size_t>(static_cast<const char*>(hit) - lower.data());
    from = end + 1;
  }
  // Backward: the latest start of a match ending there.
  std::size_t start = end;
  std::size_t w = word.size();
  for (std::size_t i = end + 1; i-- > 0;) {
    if (lower[i] == word[w - 1] && --w == 0) {
      start = i;
      break;
    }
  }
  // Score the match inside the window, preferring boundaries.
  int score = 0;
  w = 0;
  bool previous_matched = false;
  bool in_gap = false;
  int chunk_bonus = 0;  // the boundary bonus of the current run's first character
  for (std::size_t i = start; i <= end && w < word.size(); ++i) {
    if (lower[i] == word[w]) {
      score += kMatchPoints;
      const int boundary = at_boundary(text, i) ? kBoundaryBonus : 0;
      if (previous_matched) {
        // A run continues: it keeps the bonus its start earned, so "plan" in "a-plan" beats "pl-an".
        score += std::max({boundary, kConsecutiveBonus, chunk_bonus});
      } else {
        score += boundary;
        chunk_bonus = boundary;
      }
      previous_matched = true;
      in_gap = false;
      ++w;
    } else {
      score -= in_gap ? kGapExtension : kGapOpen;
      in_gap = true;
      previous_matched = false;
    }
  }
  return score < 0 ? 0 : score;
}

}  // namespace orvex::finder
