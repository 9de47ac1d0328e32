/*
 * Turns Base64 text into bytes in a single pass. Each character is looked up in a 256-entry table
 * built at compile time, and four 6-bit values gather into a 24-bit group that leaves as three
 * bytes. Length and padding are settled before the loop, so the loop expects digits only, and an
 * "=" left among them is reported like a foreign character.
 */
#include "common/base64.hpp"

#include <array>
#include <cstdio>
#include <string>

namespace orvex {
namespace {

constexpr std::uint8_t kNotInAlphabet = 0xFF;

constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> table{};
  table.fill(kNotInAlphabet);
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
  return table;
}

constexpr std::array<std::uint8_t, 256> kValues = make_table();

// Bytes that are not visible ASCII are written as hex, so a line feed appears as 0x0A and the
// message stays on one line.
std::string shown(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x21 && byte < 0x7F) return std::string("\"") + c + "\"";
  char code[8];
  std::snprintf(code, sizeof code, "0x%02X", byte);
  return code;
}

Error bad_character(std::string_view text, std::size_t at) {
  return fail("not base64: character " + shown(text[at]) + " at offset " + std::to_string(at));
}

}  // namespace

Result<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  if (text.size() % 4 != 0) {
    return fail("not base64: length " + std::to_string(text.size()) + " is not a multiple of 4");
  }
  std::size_t padding = 0;
  // The length is a non-zero multiple of 4 here, so size() - 2 is in range.
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  const std::size_t digits = text.size() - padding;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t group = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    const std::uint8_t value = kValues[static_cast<unsigned char>(text[i])];
    if (value == kNotInAlphabet) return bad_character(text, i);
    group = (group << 6) | value;
    if (i % 4 == 3) {
      out.push_back(static_cast<std::uint8_t>(group >> 16));
      out.push_back(static_cast<std::uint8_t>(group >> 8));
      out.push_back(static_cast<std::uint8_t>(group));
      group = 0;
    }
  }
  // The last group: two digits carry one byte, three digits two.
  if (padding == 2) {
    // "TQ==" has the digits 19 and 16, so group is 0x4D0; shifting out the 4 filler bits leaves
    // 0x4D, "M".
    out.push_back(static_cast<std::uint8_t>(group >> 4));
  } else if (padding == 1) {
    // Three digits hold 18 bits, the last 2 of them filler: "TWE=" gives 0x13584, whose shifts by
    // 10 and 2 yield 0x4D and 0x61, "Ma".
    out.push_back(static_cast<std::uint8_t>(group >> 10));
    out.push_back(static_cast<std::uint8_t>(group >> 2));
  }
  return out;
}

}  // namespace orvex
