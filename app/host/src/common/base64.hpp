// Standard Base64 (RFC 4648: "+" and "/", padded with "=") read strictly.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace orvex {

// The bytes `text` encodes. Refused, with a message naming the first fault and its
// offset: a length that is not a multiple of four, a character outside the alphabet
// (white space and line breaks included), and "=" anywhere but in the last two places.
Result<std::vector<std::uint8_t>> decode_base64(std::string_view text);

}  // namespace orvex
