// Scoring one fuzzy word against a path: a case-insensitive subsequence match,
// found greedily forward and then shrunk backward to its shortest window, so a
// compact match scores better than a scattered one.
#pragma once

#include <cstdint>
#include <string_view>

namespace orvex::finder {

// Per matched character, and the extras for where it sits.
inline constexpr int kMatchPoints = 16;
inline constexpr int kBoundaryBonus = 8;     // after "/", "-", "_", ".", a blank, a lower→upper change, or at the start
inline constexpr int kConsecutiveBonus = 4;  // right after the previous matched character (at least the run's start bonus)
inline constexpr int kGapOpen = 3;
inline constexpr int kGapExtension = 1;

// The score of the lower-cased `word` in `text`, or -1 when it does not match.
// `lower` is `text` with ASCII letters lower-cased (same length).
int fuzzy_score(std::string_view word, std::string_view lower, std::string_view text);
int fuzzy_score(std::string_view word, std::string_view text);

// A 64-bit presence mask of the (lower-cased) bytes of `text`: a candidate whose
// mask lacks a bit of the word's mask cannot match it.
std::uint64_t char_mask(std::string_view text);

}  // namespace orvex::finder
