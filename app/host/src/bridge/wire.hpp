// Reading stored note bodies: a schema-less, tolerant reader of the protocol
// buffers wire format that knows only the handful of fields the mirror needs.
// Every parser gives a value or nothing; none reports an error or throws.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace orvex::bridge {

using Bytes = std::string_view;

// An optional text kept out of line: a note can hold tens of thousands of runs
// and almost none has a link or an attachment, so a run record stays small.
class OptionalText {
 public:
  OptionalText() = default;
  OptionalText(std::nullopt_t) {}
  OptionalText(std::string text) : value_(std::make_unique<std::string>(std::move(text))) {}
  OptionalText(const char* text) : OptionalText(std::string(text)) {}
  OptionalText(const OptionalText& other) : value_(other.value_ ? std::make_unique<std::string>(*other.value_) : nullptr) {}
  OptionalText(OptionalText&&) noexcept = default;
  OptionalText& operator=(const OptionalText& other) {
    if (this != &other) value_ = other.value_ ? std::make_unique<std::string>(*other.value_) : nullptr;
    return *this;
  }
  OptionalText& operator=(OptionalText&&) noexcept = default;

  explicit operator bool() const { return value_ != nullptr; }
  bool has_value() const { return value_ != nullptr; }
  const std::string& operator*() const { return *value_; }
  const std::string* operator->() const { return value_.get(); }
  std::string value_or(std::string fallback) const { return value_ ? *value_ : std::move(fallback); }

  friend bool operator==(const OptionalText& a, const OptionalText& b) {
    return a.value_ ? b.value_ && *a.value_ == *b.value_ : !b.value_;
  }
  friend bool operator==(const OptionalText& a, const std::string& b) { return a.value_ && *a.value_ == b; }
  friend bool operator==(const OptionalText& a, const char* b) { return a.value_ && *a.value_ == b; }

 private:
  std::unique_ptr<std::string> value_;
};

struct AttributeRun {
  // How much of the text the run covers, in UTF-16 code units (as the stored runs count).
  std::uint32_t length = 0;
  bool has_paragraph_style = false;
  std::uint32_t paragraph_style = 0;
  bool checklist_done = false;
  std::uint32_t style_bits = 0;  // bit 0 bold, bit 1 italic
  bool underline = false;
  bool strikethrough = false;
  OptionalText link;
  OptionalText attachment_identifier;
  OptionalText attachment_uti;
  OptionalText attachment_name;
};

struct Document {
  std::string text;
  std::vector<AttributeRun> runs;
};

enum class WireType : std::uint8_t { Varint = 0, Fixed64 = 1, Length = 2, Fixed32 = 5 };

struct FieldHeader {
  std::uint32_t number = 0;
  WireType wire_type = WireType::Varint;
  std::size_t payload_start = 0;
  std::size_t payload_length = 0;
  std::size_t next = 0;
  Bytes payload(Bytes message) const { return message.substr(payload_start, payload_length); }
};

struct LengthField {
  std::uint64_t value = 0;
  std::size_t size = 0;
};

// A varint of at most ten bytes; none when it runs past the data or past ten bytes.
std::optional<std::uint64_t> read_varint(Bytes bytes);
// The field at `pos`; none when it is malformed or `pos` is at or past the end.
std::optional<FieldHeader> read_field_header(Bytes message, std::size_t pos);
// A varint without a length limit (for the byte walk of the text path); none when the bytes end first.
std::optional<LengthField> read_length_field(Bytes bytes);

Document parse_note_content(Bytes bytes);
std::optional<AttributeRun> parse_attribute_run(Bytes bytes);
std::optional<Document> try_parse_document(Bytes bytes);
std::optional<Document> try_parse_note_store(Bytes bytes);
std::optional<Document> try_parse_modern_document(Bytes bytes);

// How much a text looks like prose: 0 for blank text or text under 85 per cent printable.
std::uint64_t note_text_quality_score(std::string_view text);
// Cuts decoding debris from a note text (replacement characters, object
// markers followed by binary, trailing binary after 0x1A, leading junk). Runs in linear time.
std::string sanitize_note_text(std::string_view text);

// Bytes 0x00-0x08, 0x0B, 0x0C and 0x0E-0x1F.
std::size_t control_byte_count(std::string_view text);
std::size_t char_count(std::string_view text);

// The order in which decoded candidates are compared: greater is better.
using DocumentKey = std::tuple<std::uint64_t, std::size_t, std::uint64_t, std::size_t>;
DocumentKey document_key(const Document& document);

}  // namespace orvex::bridge
