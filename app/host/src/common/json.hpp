// JSON values and text. `Json` keeps object keys sorted (maps); `OrderedJson`
// keeps them in insertion order (records written in field order).
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace orvex {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Compact JSON text. Invalid UTF-8 in strings becomes U+FFFD instead of failing.
std::string json_text(const Json& value);
std::string json_text(const OrderedJson& value);

// JSON text indented by `indent` spaces, no trailing newline, invalid UTF-8 replaced.
std::string json_pretty(const Json& value, int indent = 2);
std::string json_pretty(const OrderedJson& value, int indent = 2);

// JSON text safe to embed in a <script> or a user script: U+2028 and U+2029 are
// escaped as well, so the text is valid JavaScript on every engine.
std::string json_script_text(const Json& value);

// Parses JSON text, refusing a key that appears twice in one object.
Result<Json> parse_json_strict(std::string_view text);
Result<OrderedJson> parse_ordered_json_strict(std::string_view text);

// Parses JSON text leniently (last duplicate wins); an error yields the message.
Result<Json> parse_json(std::string_view text);

}  // namespace orvex
