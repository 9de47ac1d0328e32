/*
 * Decodes, encodes, trims, lower-cases and normalizes UTF-8 text, leaning on GLib for character
 * classes, simple case mappings and normalization. next_code_point is the shared decoder: trimming
 * calls it from the front and, through previous_code_point, from the back, and lower-casing uses
 * it to turn the input into an array of code points. Trimming only narrows the caller's view,
 * while lower-casing and normalization build new strings.
 */
#include "common/unicode.hpp"

#include <glib.h>

#include <vector>

#include "common/utf8.hpp"

namespace orvex {
namespace {

// The code point that ends at `end` (exclusive) and its first byte, or none.
bool previous_code_point(std::string_view text, std::size_t end, char32_t& c, std::size_t& start) {
  if (end == 0) return false;
  // Steps back over continuation bytes (10xxxxxx) to a possible lead byte, at most four bytes from
  // the end because no UTF-8 sequence is longer.
  std::size_t i = end - 1;
  while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80 && end - i < 4) --i;
  std::size_t j = i;
  c = next_code_point(text, j);
  // Decoding forward must land exactly on the end. In "a" followed by a stray 0x80 it starts at
  // "a" and stops one byte short, so there is no valid last code point.
  if (j != end) return false;
  start = i;
  return true;
}

bool is_cased(gunichar c) { return g_unichar_isupper(c) || g_unichar_islower(c) || g_unichar_istitle(c); }

// Approximates the Case_Ignorable property: marks, format characters,
// modifiers and the word-internal punctuation the property lists.
bool is_case_ignorable(gunichar c) {
  switch (g_unichar_type(c)) {
    case G_UNICODE_NON_SPACING_MARK:
    case G_UNICODE_ENCLOSING_MARK:
    case G_UNICODE_FORMAT:
    case G_UNICODE_MODIFIER_LETTER:
    case G_UNICODE_MODIFIER_SYMBOL:
      return true;
    default:
      break;
  }
  switch (c) {
    case '\'': case '.': case ':': case '^': case '`':
    case 0x00B7: case 0x2018: case 0x2019: case 0x2024: case 0x2027:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool is_unicode_whitespace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

char32_t next_code_point(std::string_view text, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  // The lead byte gives the number of continuation bytes; 0 here means a stray continuation byte.
  // The caller must keep i below the text size, since the first byte is read unchecked.
  const std::size_t need = b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC0 ? 1 : 0;
  if (need == 0 || i + need >= text.size() || !is_valid_utf8(text.substr(i, need + 1))) {
    ++i;
    return 0xFFFD;
  }
  // The shift leaves the payload bits of the lead byte: 5, 4 or 3 for one, two or three
  // continuation bytes. E2 80 A8 gives 2, then 0x80, then 0x2028.
  char32_t c = b0 & (0x3F >> need);
  for (std::size_t k = 1; k <= need; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  i += need + 1;
  return c;
}

void append_utf8(std::string& out, char32_t c) {
  // GLib may write up to six bytes and adds no terminator, so the returned length decides what is
  // appended.
  char buffer[6];
  const int n = g_unichar_to_utf8(static_cast<gunichar>(c), buffer);
  out.append(buffer, static_cast<std::size_t>(n));
}

std::string_view trim_unicode_whitespace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    const char32_t c = next_code_point(text, next);
    if (!is_unicode_whitespace(c)) break;
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    char32_t c = 0;
    std::size_t start = 0;
    // The back scan looks at the whole text, so a start before begin must end it, or the view
    // could reach into the part already trimmed.
    if (!previous_code_point(text, end, c, start) || start < begin || !is_unicode_whitespace(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string unicode_lower(std::string_view input) {
  // Replacing invalid bytes first means the decoding loop meets valid sequences only.
  const std::string valid = lossy_utf8(input);
  std::vector<char32_t> chars;
  chars.reserve(valid.size());
  for (std::size_t i = 0; i < valid.size();) chars.push_back(next_code_point(valid, i));

  std::string out;
  out.reserve(valid.size());
  for (std::size_t k = 0; k < chars.size(); ++k) {
    const char32_t c = chars[k];
    if (c < 0x80) {
      out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
      continue;
    }
    if (c == 0x0130) {  // capital I with dot above: "i" followed by a combining dot
      out += "i\xCC\x87";
      continue;
    }
    if (c == 0x03A3) {  // capital sigma: final form at the end of a word
      // The nearest characters that are not case-ignorable decide on each side. In "ΟΔΟΣ" a cased
      // letter comes before and nothing after, so the last letter becomes U+03C2; a sigma standing
      // alone becomes U+03C3.
      bool before = false, after = false;
      for (std::size_t j = k; j-- > 0;) {
        if (is_case_ignorable(chars[j])) continue;
        before = is_cased(chars[j]);
        break;
      }
      for (std::size_t j = k + 1; j < chars.size(); ++j) {
        if (is_case_ignorable(chars[j])) continue;
        after = is_cased(chars[j]);
        break;
      }
      append_utf8(out, before && !after ? 0x03C2 : 0x03C3);
      continue;
    }
    append_utf8(out, g_unichar_tolower(static_cast<gunichar>(c)));
  }
  return out;
}

namespace {

std::string normalized(std::string_view text, GNormalizeMode mode) {
  gchar* out = g_utf8_normalize(text.data(), static_cast<gssize>(text.size()), mode);
  // GLib answers null for invalid UTF-8, and the input is then copied as it is. Otherwise the
  // buffer belongs to this function and is freed after the copy.
  if (out == nullptr) return std::string(text);
  std::string result(out);
  g_free(out);
  return result;
}

}  // namespace

std::string unicode_nfc(std::string_view text) { return normalized(text, G_NORMALIZE_NFC); }

std::string unicode_nfd(std::string_view text) { return normalized(text, G_NORMALIZE_NFD); }

}  // namespace orvex
