/*
 * Reads typed values out of a command's JSON arguments and words the errors when they do not fit.
 * Args looks up top-level keys, and its readers accept only keys the command has declared.
 * Args::record checks the outer shape of one argument and wraps it in a Record, whose readers then
 * fetch named fields from either a map or a sequence. Required readers fail on a missing value,
 * while optional ones treat missing and null alike as no value.
 */
#include "lib/commands/args.hpp"

#include <algorithm>

#include "common/base64.hpp"

namespace orvex::commands {
namespace {

// Reported when a handler reads a key that its registration does not list, even if the caller did
// send it.
constexpr std::string_view kUndeclared = "not a declared argument of the command";

// The integer 5 in place of a string gives "invalid type: integer `5`, expected a string".
std::string expected(std::string_view what, const Json& got) {
  return "invalid type: " + json_kind(got) + ", expected " + std::string(what);
}

// Missing and null both mean no value. Negative numbers and floating point values are refused,
// even 3.0. The on_error callback lets Args and Record each wrap the detail in their own error
// text.
Result<std::optional<std::uint64_t>> read_u64(const Json* value, const auto& on_error) {
  if (value == nullptr || value->is_null()) return std::optional<std::uint64_t>{};
  if (!value->is_number_unsigned()) return on_error(expected("an unsigned integer", *value));
  return std::optional<std::uint64_t>{value->get<std::uint64_t>()};
}

}  // namespace

// Describes a value for error texts. Scalars are shown with their content, sequences and maps by
// kind alone, so a large argument does not end up in the message.
std::string json_kind(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::string: return "string " + json_text(value);
    case Json::value_t::number_integer: return "integer `" + json_text(value) + "`";
    case Json::value_t::number_unsigned: return "integer `" + json_text(value) + "`";
    case Json::value_t::number_float: return "floating point `" + json_text(value) + "`";
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

// A missing display name, for example, reads "invalid args `displayName` for command
// `theme_create_user_profile`: missing required key".
std::string argument_error(std::string_view command, std::string_view key, std::string_view detail) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(detail);
}

bool Args::declared(std::string_view key) const {
  return std::find(keys_->begin(), keys_->end(), key) != keys_->end();
}

// A null pointer means the key is absent, or that the arguments are not an object at all. A key
// holding JSON null gives a valid pointer to that null, so callers have to test for the two cases
// separately.
const Json* Args::find(std::string_view key) const {
  if (!object_->is_object()) return nullptr;
  const auto it = object_->find(key);
  return it == object_->end() ? nullptr : &*it;
}

Error Args::error(std::string_view key, std::string_view detail) const {
  return fail(argument_error(command_, key, detail));
}

// An explicit null is not treated as missing here: it fails the type check and is reported as null
// where a string was expected.
Result<std::string> Args::string(std::string_view key) const {
  if (!declared(key)) return error(key, kUndeclared);
  const Json* v = find(key);
  if (v == nullptr) return error(key, "missing required key");
  if (!v->is_string()) return error(key, expected("a string", *v));
  return v->get<std::string>();
}

// An empty string still counts as a given value; only a missing key or null gives nullopt.
Result<std::optional<std::string>> Args::optional_string(std::string_view key) const {
  if (!declared(key)) return error(key, kUndeclared);
  const Json* v = find(key);
  if (v == nullptr || v->is_null()) return std::optional<std::string>{};
  if (!v->is_string()) return error(key, expected("a string", *v));
  return std::optional<std::string>{v->get<std::string>()};
}

Result<std::vector<std::string>> Args::string_list(std::string_view key) const {
  if (!declared(key)) return error(key, kUndeclared);
  const Json* v = find(key);
  if (v == nullptr) return error(key, "missing required key");
  if (!v->is_array()) return error(key, expected("a sequence", *v));
  std::vector<std::string> out;
  out.reserve(v->size());
  // One item of another type fails the whole list. The error gives that item's kind, not its
  // position.
  for (const auto& item : *v) {
    if (!item.is_string()) return error(key, expected("a string", item));
    out.push_back(item.get<std::string>());
  }
  return out;
}

Result<bool> Args::boolean(std::string_view key) const {
  if (!declared(key)) return error(key, kUndeclared);
  const Json* v = find(key);
  if (v == nullptr) return error(key, "missing required key");
  if (!v->is_boolean()) return error(key, expected("a boolean", *v));
  return v->get<bool>();
}

Result<std::optional<std::uint64_t>> Args::optional_u64(std::string_view key) const {
  if (!declared(key)) return error(key, kUndeclared);
  return read_u64(find(key), [&](const std::string& detail) { return error(key, detail); });
}

// Returns a copy of whatever JSON is there, null included, and leaves the type check to the
// caller.
Result<Json> Args::value(std::string_view key) const {
  if (!declared(key)) return error(key, kUndeclared);
  const Json* v = find(key);
  if (v == nullptr) return error(key, "missing required key");
  return *v;
}

// The order of fields matters, because a sequence is matched to them by position. For a map
// nothing is checked beyond its being one: a missing field is noticed when it is read, and names
// outside the list are not rejected.
Result<Record> Args::record(std::string_view key, std::vector<std::string_view> fields,
                            std::size_t trailing_optional) const {
  if (!declared(key)) return error(key, kUndeclared);
  const Json* v = find(key);
  if (v == nullptr) return error(key, "missing required key");
  if (v->is_array()) {
    // Only fields at the end may be left out of a sequence. The optional count is capped at the
    // number of fields so that the unsigned subtraction cannot wrap. With 4 fields and 1 optional,
    // 3 or 4 elements pass, and other lengths report "expected 3 to 4 elements".
    const std::size_t fewest = fields.size() - std::min(trailing_optional, fields.size());
    if (v->size() < fewest || v->size() > fields.size()) {
      const std::string expected_length = fewest == fields.size()
                                              ? std::to_string(fields.size())
                                              : std::to_string(fewest) + " to " + std::to_string(fields.size());
      return error(key, "invalid length " + std::to_string(v->size()) + ", expected " + expected_length +
                            " elements in sequence");
    }
  } else if (!v->is_object()) {
    return error(key, expected("a map or a sequence", *v));
  }
  return Record(command_, key, *v, std::move(fields));
}

// In a sequence, a field's place in fields_ is its index. For fields a, b, c and the value [1, 2],
// b gives 2, while c lies past the end and reads as missing, as does a name not in the list.
const Json* Record::field_value(std::string_view field) const {
  if (value_->is_array()) {
    const auto it = std::find(fields_.begin(), fields_.end(), field);
    const auto index = static_cast<std::size_t>(it - fields_.begin());
    if (it == fields_.end() || index >= value_->size()) return nullptr;
    return &(*value_)[index];
  }
  const auto it = value_->find(field);
  return it == value_->end() ? nullptr : &*it;
}

// Puts the field's name in front of the detail, so the message names the command, the argument and
// the field inside it.
Error Record::field_error(std::string_view field, std::string_view detail) const {
  return fail(argument_error(command_, key_, "field `" + std::string(field) + "`: " + std::string(detail)));
}

Result<std::string> Record::string(std::string_view field) const {
  const Json* v = field_value(field);
  if (v == nullptr) return field_error(field, "missing field");
  if (!v->is_string()) return field_error(field, expected("a string", *v));
  return v->get<std::string>();
}

Result<std::optional<std::string>> Record::optional_string(std::string_view field) const {
  const Json* v = field_value(field);
  if (v == nullptr || v->is_null()) return std::optional<std::string>{};
  if (!v->is_string()) return field_error(field, expected("a string", *v));
  return std::optional<std::string>{v->get<std::string>()};
}

Result<bool> Record::boolean(std::string_view field) const {
  const Json* v = field_value(field);
  if (v == nullptr) return field_error(field, "missing field");
  if (!v->is_boolean()) return field_error(field, expected("a boolean", *v));
  return v->get<bool>();
}

// Keeps "not given" apart from false, so the caller can choose its own default.
Result<std::optional<bool>> Record::optional_boolean(std::string_view field) const {
  const Json* v = field_value(field);
  if (v == nullptr || v->is_null()) return std::optional<bool>{};
  if (!v->is_boolean()) return field_error(field, expected("a boolean", *v));
  return std::optional<bool>{v->get<bool>()};
}

Result<std::optional<std::uint64_t>> Record::optional_u64(std::string_view field) const {
  return read_u64(field_value(field), [&](const std::string& detail) { return field_error(field, detail); });
}

// Expects the bytes as a sequence of numbers from 0 to 255. Values such as 256, -1 or 1.0 are
// refused, and a single one fails the whole field.
Result<std::vector<std::uint8_t>> Record::bytes(std::string_view field) const {
  const Json* v = field_value(field);
  if (v == nullptr) return field_error(field, "missing field");
  if (!v->is_array()) return field_error(field, expected("a sequence", *v));
  std::vector<std::uint8_t> out;
  out.reserve(v->size());
  for (const auto& item : *v) {
    // The type is tested before the value is fetched, so no negative number reaches the
    // comparison, and the limit of 255 keeps the narrowing below free of loss.
    if (!item.is_number_unsigned() || item.get<std::uint64_t>() > 255) {
      return field_error(field, expected("u8", item));
    }
    out.push_back(static_cast<std::uint8_t>(item.get<std::uint64_t>()));
  }
  return out;
}

Result<std::optional<std::vector<std::uint8_t>>> Record::optional_base64_bytes(std::string_view field) const {
  const Json* v = field_value(field);
  if (v == nullptr || v->is_null()) return std::optional<std::vector<std::uint8_t>>{};
  if (!v->is_string()) return field_error(field, expected("a string", *v));
  // Text that does not decode is reported with the decoder's own message under this field.
  auto decoded = decode_base64(v->get_ref<const std::string&>());
  if (!decoded) return field_error(field, decoded.error());
  return std::optional<std::vector<std::uint8_t>>{std::move(*decoded)};
}

// Uses the same idea of absence as the optional readers, so null counts as not given. The type is
// not checked, so a later read of the field can still fail.
bool Record::given(std::string_view field) const {
  const Json* v = field_value(field);
  return v != nullptr && !v->is_null();
}

}  // namespace orvex::commands
