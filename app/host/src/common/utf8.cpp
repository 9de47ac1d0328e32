/*
 * Checks UTF-8 and repairs it by replacing invalid bytes. Both public functions walk the bytes
 * with sequence_length, which either gives the length of a valid sequence or says how many bytes
 * to skip as one error.
 */
#include "common/utf8.hpp"

namespace orvex {
namespace {

// Length of the valid sequence starting at i, or 0 when it is invalid.
// `maximal` receives how many bytes form the maximal invalid subpart.
std::size_t sequence_length(std::string_view s, std::size_t i, std::size_t& maximal) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  maximal = 1;
  if (b0 < 0x80) return 1;
  std::size_t need = 0;
  // Only the second byte has a narrower range for some lead bytes: E0 and F0 exclude overlong
  // forms, ED excludes surrogates and F4 excludes values above U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) return 0;
    const auto b = static_cast<unsigned char>(s[i + k]);
    const unsigned char l = (k == 1) ? lo : 0x80;
    const unsigned char h = (k == 1) ? hi : 0xBF;
    if (b < l || b > h) return 0;
    // Counts the bytes that still formed a valid beginning. For E2 82 41 the result is 0 with
    // maximal at 2, so lossy_utf8 writes one U+FFFD and resumes at the "A".
    maximal = k + 1;
  }
  return need + 1;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0, maximal = 0;
  while (i < bytes.size()) {
    const auto n = sequence_length(bytes, i, maximal);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  std::size_t i = 0, maximal = 0;
  while (i < bytes.size()) {
    const auto n = sequence_length(bytes, i, maximal);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      // maximal is at least 1, so the loop moves on even when the lead byte itself is bad.
      i += maximal;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

}  // namespace orvex
