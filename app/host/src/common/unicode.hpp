// Unicode helpers over UTF-8 text: white space, trimming and lower-casing.
#pragma once

#include <string>
#include <string_view>

namespace orvex {

// The Unicode White_Space property.
bool is_unicode_whitespace(char32_t c);

// `text` without the white-space characters at both ends. Invalid UTF-8 at an
// end is not white space and stops the trim.
std::string_view trim_unicode_whitespace(std::string_view text);

// Full Unicode lower-casing, independent of the process locale: the simple
// mappings plus the unconditional special ones (U+0130 becomes "i" and a
// combining dot) and the final-sigma rule. Invalid UTF-8 becomes U+FFFD.
std::string unicode_lower(std::string_view text);

// Decodes the code point at `i` of valid UTF-8 text and advances `i`; answers
// U+FFFD (advancing one byte) at an invalid sequence.
char32_t next_code_point(std::string_view text, std::size_t& i);

void append_utf8(std::string& out, char32_t c);

// The canonically composed (NFC) and decomposed (NFD) forms of valid UTF-8
// text; invalid UTF-8 comes back unchanged in both.
std::string unicode_nfc(std::string_view text);
std::string unicode_nfd(std::string_view text);

}  // namespace orvex
