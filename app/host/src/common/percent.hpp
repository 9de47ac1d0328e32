// Percent-encoding of URL parts.
#pragma once

#include <string>
#include <string_view>

namespace orvex {

// The value of one hexadecimal digit (either case), or -1.
int hex_digit_value(char c);

// Decodes "%XX" sequences once; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

// Encodes every byte except the unreserved characters (A-Z a-z 0-9 - . _ ~) and
// those in `keep`, with upper-case hex digits.
std::string percent_encode(std::string_view text, std::string_view keep = {});

}  // namespace orvex
