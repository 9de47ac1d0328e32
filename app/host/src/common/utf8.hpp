// UTF-8 checks and lossy conversion (invalid sequences become U+FFFD).
#pragma once

#include <string>
#include <string_view>

namespace orvex {

bool is_valid_utf8(std::string_view bytes);

// Replaces every maximal invalid subsequence with U+FFFD, as decoders that
// follow the Unicode "substitution of maximal subparts" practice do.
std::string lossy_utf8(std::string_view bytes);

}  // namespace orvex
