// Reading a command's arguments by key from its JSON argument object.
//
// Keys match exactly; keys a command does not read are ignored; an optional key
// may be absent or null. Records (objects with named fields) are read by key or,
// as an array, by position in field order. Every failure names the command and
// the key, e.g. "invalid args `path` for command `read_markdown_file`: ...".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"

namespace orvex::commands {

class Args;

// One record argument, read field by field.
class Record {
 public:
  Result<std::string> string(std::string_view field) const;
  Result<std::optional<std::string>> optional_string(std::string_view field) const;
  Result<bool> boolean(std::string_view field) const;
  Result<std::optional<bool>> optional_boolean(std::string_view field) const;
  Result<std::optional<std::uint64_t>> optional_u64(std::string_view field) const;
  Result<std::vector<std::uint8_t>> bytes(std::string_view field) const;
  // Bytes given as standard Base64 text; none when the field is absent or null.
  Result<std::optional<std::vector<std::uint8_t>>> optional_base64_bytes(std::string_view field) const;
  // True when the field is there and not null.
  bool given(std::string_view field) const;
  Error field_error(std::string_view field, std::string_view detail) const;

 private:
  friend class Args;
  Record(std::string_view command, std::string_view key, const Json& value,
         std::vector<std::string_view> fields)
      : command_(command), key_(key), value_(&value), fields_(std::move(fields)) {}
  const Json* field_value(std::string_view field) const;

  std::string_view command_;
  std::string_view key_;
  const Json* value_;
  std::vector<std::string_view> fields_;
};

class Args {
 public:
  // `keys` are the command's declared argument keys: reading any other key
  // fails, so a declaration cannot drift from what its handler reads.
  Args(std::string_view command, const Json& object, const std::vector<std::string_view>& keys)
      : command_(command), object_(&object), keys_(&keys) {}

  Result<std::string> string(std::string_view key) const;
  Result<std::optional<std::string>> optional_string(std::string_view key) const;
  Result<std::vector<std::string>> string_list(std::string_view key) const;
  Result<bool> boolean(std::string_view key) const;
  Result<std::optional<std::uint64_t>> optional_u64(std::string_view key) const;
  // Any JSON value (null included) under a required key.
  Result<Json> value(std::string_view key) const;
  // A record whose fields are `fields` in order; given as an object or an array. The
  // last `trailing_optional` fields are optional fields added later: an array may end
  // before them, so arrays written for the older record still read.
  Result<Record> record(std::string_view key, std::vector<std::string_view> fields,
                        std::size_t trailing_optional = 0) const;

  std::string_view command() const { return command_; }

 private:
  const Json* find(std::string_view key) const;
  Error error(std::string_view key, std::string_view detail) const;
  bool declared(std::string_view key) const;

  std::string_view command_;
  const Json* object_;
  const std::vector<std::string_view>* keys_;
};

// The argument error text shared by the argument reader and the shell.
std::string argument_error(std::string_view command, std::string_view key, std::string_view detail);

// A short description of a JSON value's kind for error messages.
std::string json_kind(const Json& value);

}  // namespace orvex::commands
