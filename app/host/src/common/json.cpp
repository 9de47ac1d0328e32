/*
 * Converts between text and JSON values, with two templates serving both the sorted and the
 * ordered type. Parse errors come back as a Result, so the library's parse exceptions stay inside.
 * Strict parsing watches the keys through the parser's callback, since the finished value no
 * longer shows that a key was repeated. Writing chooses the replacing error handler because the
 * library's default throws on invalid UTF-8.
 */
#include "common/json.hpp"

#include <set>
#include <vector>

namespace orvex {
namespace {

// An indent of -1 makes the library write everything on one line.
template <class J>
std::string dump(const J& value, int indent) {
  return value.dump(indent, ' ', false, nlohmann::detail::error_handler_t::replace);
}

template <class J>
Result<J> parse_strict(std::string_view text) {
  // One set for each object still open, innermost last. So {"a":{"a":1}} passes, while
  // {"a":1,"a":2} fails with "duplicate field `a`".
  std::vector<std::set<std::string>> keys;
  std::string duplicate;
  auto callback = [&](int /*depth*/, nlohmann::detail::parse_event_t event, J& parsed) {
    using E = nlohmann::detail::parse_event_t;
    if (event == E::object_start) {
      keys.emplace_back();
    } else if (event == E::object_end) {
      if (!keys.empty()) keys.pop_back();
    } else if (event == E::key && !keys.empty()) {
      const auto& key = parsed.template get_ref<const std::string&>();
      if (!keys.back().insert(key).second && duplicate.empty()) duplicate = key;
    }
    // Returning false would make the parser discard the element.
    return true;
  };
  J value = J::parse(text.begin(), text.end(), callback, /*allow_exceptions=*/false);
  // Tested before the syntax result, so text with both faults is answered with its first
  // duplicate.
  if (!duplicate.empty()) return fail("duplicate field `" + duplicate + "`");
  if (value.is_discarded()) {
    // The parse above fails without a reason. Parsing again with exceptions enabled is done just
    // to obtain the library's message.
    try {
      J ignored = J::parse(text.begin(), text.end());
      (void)ignored;
    } catch (const std::exception& e) {
      return fail(e.what());
    }
    return fail("invalid JSON");
  }
  return value;
}

}  // namespace

std::string json_text(const Json& value) { return dump(value, -1); }
std::string json_text(const OrderedJson& value) { return dump(value, -1); }
std::string json_pretty(const Json& value, int indent) { return dump(value, indent); }
std::string json_pretty(const OrderedJson& value, int indent) { return dump(value, indent); }

std::string json_script_text(const Json& value) {
  const std::string text = json_text(value);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // U+2028 and U+2029 are the UTF-8 bytes E2 80 A8 and E2 80 A9. In JSON text they can stand
    // only inside strings, where the escape means the same character.
    if (i + 2 < text.size() && static_cast<unsigned char>(text[i]) == 0xE2 &&
        static_cast<unsigned char>(text[i + 1]) == 0x80) {
      const auto third = static_cast<unsigned char>(text[i + 2]);
      if (third == 0xA8 || third == 0xA9) {
        out += third == 0xA8 ? "\\u2028" : "\\u2029";
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

Result<Json> parse_json_strict(std::string_view text) { return parse_strict<Json>(text); }
Result<OrderedJson> parse_ordered_json_strict(std::string_view text) {
  return parse_strict<OrderedJson>(text);
}

Result<Json> parse_json(std::string_view text) {
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}

}  // namespace orvex
