// The two text measures every choice among decoded note texts relies on: the
// quality score and the clean-up of decoding debris.
#include <unicode/uchar.h>

#include "bridge/wire.hpp"
#include "common/unicode.hpp"

namespace orvex::bridge {
namespace {

// Tab, line feed and carriage return are left out because plain text holds them. Bytes of 0x80 and
// above never match, so multi-byte UTF-8 characters add nothing.
bool is_control_byte(unsigned char b) { return b <= 0x08 || b == 0x0B || b == 0x0C || (b >= 0x0E && b <= 0x1F); }
bool is_cc(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }
bool is_alphabetic(char32_t c) {
  // Setting bit 0x20 folds upper case onto lower: 'A' (0x41) becomes 'a' (0x61), while '@' becomes
  // 0x60 and '[' becomes 0x7B, both just outside the range.
  if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}
bool is_scored_punctuation(char32_t c) {
  switch (c) {
    case '!': case '"': case '\'': case ',': case '-': case '.': case ':': case ';': case '?':
      return true;
    default:
      return false;
  }
}

// Counts that decide a text's quality; additive, so a suffix's counts are the
// whole text's minus its prefix's.
struct TextCounts {
  std::uint64_t chars = 0, printable = 0, whitespace = 0, alphabetic = 0, punctuation = 0, non_whitespace = 0,
                control_bytes = 0;

  // Control bytes are counted over the raw bytes from bytes_start up to bytes_end; the other
  // counts go by code point.
  void add(char32_t c, std::size_t bytes_start, std::string_view text, std::size_t bytes_end) {
    ++chars;
    if (!is_cc(c) || c == '\t' || c == '\n' || c == '\r') ++printable;
    if (is_unicode_whitespace(c)) ++whitespace;
    else ++non_whitespace;
    if (is_alphabetic(c)) ++alphabetic;
    if (is_scored_punctuation(c)) ++punctuation;
    for (std::size_t i = bytes_start; i < bytes_end; ++i) {
      if (is_control_byte(static_cast<unsigned char>(text[i]))) ++control_bytes;
    }
  }
  // `o` must hold the counts of a prefix of the same text, else the unsigned differences wrap
  // around.
  TextCounts minus(const TextCounts& o) const {
    return {chars - o.chars,         printable - o.printable,         whitespace - o.whitespace,
            alphabetic - o.alphabetic, punctuation - o.punctuation, non_whitespace - o.non_whitespace,
            control_bytes - o.control_bytes};
  }
  std::uint64_t score() const {
    if (non_whitespace == 0) return 0;
    // The check above also keeps `chars` from being zero here. The division rounds down: 17
    // printable of 20 gives 85 and passes, 16 of 19 gives 84 and scores 0.
    if (printable * 100 / chars < 85) return 0;
    // "Hi, you." has one blank, five letters and two marks, so it scores 1 + 20 + 4 = 25.
    return whitespace + 4 * alphabetic + 2 * punctuation;
  }
};

TextCounts count_text(std::string_view text) {
  TextCounts counts;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // Must count exactly as `add` would for these bytes, since `cut_debris` subtracts counts made
    // by `add` from counts made here.
    if (byte >= 0x20 && byte < 0x7F) {  // the common case, counted without decoding
      ++counts.chars;
      ++counts.printable;
      if (byte == ' ') {
        ++counts.whitespace;
      } else {
        ++counts.non_whitespace;
        if ((byte | 0x20) >= 'a' && (byte | 0x20) <= 'z') ++counts.alphabetic;
        else if (is_scored_punctuation(byte)) ++counts.punctuation;
      }
      ++i;
      continue;
    }
    const std::size_t start = i;
    const char32_t c = next_code_point(text, i);
    counts.add(c, start, text, i);
  }
  return counts;
}

// Keeps leading blanks: for "  ab  " the trimmed view starts at offset 2 with length 2, so the
// first four bytes stay.
std::string_view trim_end(std::string_view text) {
  const std::string_view trimmed = trim_unicode_whitespace(text);
  if (trimmed.empty()) return {};
  return text.substr(0, static_cast<std::size_t>(trimmed.data() - text.data()) + trimmed.size());
}

// The first cut that applies: a replacement character, an object marker followed
// by binary, or a 0x1A that starts a binary tail. None when the text stays whole.
std::optional<std::string_view> cut_debris(std::string_view text) {
  if (auto at = text.find("\xEF\xBF\xBD"); at != std::string_view::npos) return trim_end(text.substr(0, at));
  if (auto at = text.find("\xEF\xBF\xBC"); at != std::string_view::npos) {
    const std::string_view after = text.substr(at + 3);
    if (!after.empty() && control_byte_count(after) > 2) return trim_end(text.substr(0, at));
    return std::nullopt;
  }
  if (text.find('\x1A') == std::string_view::npos) return std::nullopt;
  // Counting the whole once and growing the prefix gives each candidate tail by subtraction,
  // without rescanning it.
  const TextCounts total = count_text(text);
  TextCounts prefix;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '\x1A' && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0x80) {
      const TextCounts tail = total.minus(prefix);
      // The 0x1A is itself one of the three control bytes. For 0x1A 0x01 0x02 "ab", two of five
      // characters are printable, so the score is 0 and the tail goes.
      if (tail.control_bytes >= 3 && tail.score() == 0) return trim_end(text.substr(0, i));
    }
    const std::size_t start = i;
    const char32_t c = next_code_point(text, i);
    prefix.add(c, start, text, i);
  }
  return std::nullopt;
}

}  // namespace

std::size_t control_byte_count(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) n += is_control_byte(static_cast<unsigned char>(c));
  return n;
}

std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) ++i;
    else next_code_point(text, i);
    ++n;
  }
  return n;
}

std::uint64_t note_text_quality_score(std::string_view text) { return count_text(text).score(); }

std::string sanitize_note_text(std::string_view text) {
  // An empty view is still a cut and gives an empty result; the whole text is used only when there
  // was no cut.
  const std::string_view kept = cut_debris(text).value_or(text);
  // Leading debris before the first letter: dropped when it is binary or only blanks and controls.
  for (std::size_t i = 0; i < kept.size();) {
    const std::size_t start = i;
    const char32_t c = next_code_point(kept, i);
    if (!is_alphabetic(c)) continue;
    if (start == 0) break;
    const std::string_view before = kept.substr(0, start);
    bool only_blank = true;
    for (std::size_t j = 0; j < before.size() && only_blank;) {
      const char32_t d = next_code_point(before, j);
      only_blank = is_unicode_whitespace(d) || is_cc(d);
    }
    // "\t\n Hello" becomes "Hello", but "12. Buy" stays whole because digits are neither blank nor
    // control. A text without letters never gets here.
    if (control_byte_count(before) > 2 || only_blank) return std::string(kept.substr(start));
    break;
  }
  return std::string(kept);
}

}  // namespace orvex::bridge
