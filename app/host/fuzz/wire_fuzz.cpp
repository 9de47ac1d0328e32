// libFuzzer target over the note body decoders and the whole note conversion:
// any byte sequence must decode or fall back without crashing or undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/convert.hpp"
#include "bridge/wire.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvex::bridge;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)try_parse_modern_document(bytes);
  (void)try_parse_note_store(bytes);
  (void)try_parse_document(bytes);
  (void)parse_note_content(bytes);
  (void)parse_attribute_run(bytes);
  (void)read_length_field(bytes);
  (void)sanitize_note_text(std::string(bytes));
  NotesNote note;
  note.body = std::string(bytes);
  note.snippet = "snippet";
  // Every attachment "exists", so the linking and stem code runs too.
  const AttachmentLookup lookup = [](const std::string& id, const std::optional<std::string>& name) {
    return std::optional<std::string>("/media/" + id + "/" + name.value_or("file"));
  };
  (void)convert_note(note, lookup);
  return 0;
}
