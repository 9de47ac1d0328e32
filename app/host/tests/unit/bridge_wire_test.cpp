// The note body decoder: malformed fields, the text choice, run fields, the
// three container layouts, and the two text measures.
#include <gtest/gtest.h>

#include <chrono>

#include "bridge/wire.hpp"
#include "notes_fixture/notes_fixture.hpp"

namespace orvex::bridge {
namespace {

namespace pb = notes_fixture::pb;
using notes_fixture::RunSpec;

// Appending byte by byte keeps a zero byte in the string, where a plain literal would end at it.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

TEST(BridgeWire, VarintsAndFieldHeaders) {
  EXPECT_EQ(read_varint(bytes({0x96, 0x01})), 150u);
  EXPECT_EQ(read_varint(bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01})), UINT64_MAX);
  EXPECT_EQ(read_varint(bytes({0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x02})), 0u);  // bit 63 only
  EXPECT_FALSE(read_varint(bytes({0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00})));
  EXPECT_FALSE(read_varint(bytes({0x80})));
  EXPECT_FALSE(read_varint(""));

  // The bytes are 1A 03 'a' 'b' 'c' 08 AC 02, where 0x1A is 3 << 3 | 2. The first header's next is
  // offset 5, and the payload of a varint field is its undecoded bytes: 44 + (2 << 7) = 300.
  const std::string message = pb::len(3, "abc") + pb::vint(1, 300);
  auto first = read_field_header(message, 0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->number, 3u);
  EXPECT_EQ(first->payload(message), "abc");
  auto second = read_field_header(message, first->next);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->payload(message), bytes({0xAC, 0x02}));
  EXPECT_FALSE(read_field_header(message, message.size()));
  EXPECT_FALSE(read_field_header(bytes({0x1A, 0x05, 'a'}), 0));        // payload past the end
  EXPECT_FALSE(read_field_header(bytes({0x0B}), 0));                   // group wire type
  EXPECT_FALSE(read_field_header(bytes({0x1A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}), 0));

  EXPECT_FALSE(read_length_field(""));
  // The size counts the bytes of the prefix alone, two here, and the length is not compared with
  // the input: 300 is returned although one byte follows.
  auto length = read_length_field(bytes({0xAC, 0x02, 0x00}));
  ASSERT_TRUE(length);
  EXPECT_EQ(length->value, 300u);
  EXPECT_EQ(length->size, 2u);
}

TEST(BridgeWire, MalformedInputGivesNothingOrWhatWasReadBefore) {
  EXPECT_FALSE(try_parse_document(""));
  EXPECT_FALSE(try_parse_note_store(""));
  EXPECT_FALSE(try_parse_modern_document(""));
  // Empty input is no container, but it is a valid empty note and a valid empty run, so these two
  // parsers return default values where the three above return nothing.
  EXPECT_TRUE(parse_note_content("").text.empty());
  ASSERT_TRUE(parse_attribute_run(""));
  EXPECT_EQ(parse_attribute_run("")->length, 0u);

  // A Document whose only field reaches one byte past the end.
  EXPECT_FALSE(try_parse_document(bytes({0x1A, 0x02, 0x12})));
  const std::string good_text = pb::len(2, "Hello");
  EXPECT_EQ(parse_note_content(good_text + bytes({0x1A, 0x02, 0x12})).text, "Hello");
  // A group wire type: nothing in a Document, the text so far in a Note.
  EXPECT_FALSE(try_parse_document(pb::len(3, good_text) + bytes({0x0B})));
  EXPECT_EQ(parse_note_content(good_text + bytes({0x0B}) + pb::len(2, "Hello there friend")).text, "Hello");
  // An eleven-byte varint as a key, or as the value of field 6.
  const std::string eleven = bytes({0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00});
  EXPECT_EQ(parse_note_content(good_text + eleven).text, "Hello");
  EXPECT_FALSE(parse_attribute_run(pb::key(6, 0) + eleven));
}

TEST(BridgeWire, TextChoice) {
  EXPECT_EQ(parse_note_content(pb::len(2, "Hi") + pb::len(2, "Hello there")).text, "Hello there");
  EXPECT_EQ(parse_note_content(pb::len(2, "Hello there") + pb::len(2, "Hi")).text, "Hello there");
  // Three control bytes in 21 are about 14 percent, less than the 15 percent that still scores in
  // QualityScore, so that share alone does not explain the empty result.
  EXPECT_EQ(parse_note_content(pb::len(2, "ab\x01" "cd\x02" "ef\x03" "gh long text")).text, "");
  EXPECT_EQ(parse_note_content(pb::len(2, "\xFF\xFE invalid")).text, "");
}

TEST(BridgeWire, FieldThreeRunsStopAtTheFirstRefusal) {
  const std::string run3 = pb::len(3, pb::vint(1, 2));
  const std::string refused = pb::len(3, pb::len(1, "x"));
  const std::string run5 = pb::len(5, pb::vint(1, 7));
  EXPECT_EQ(parse_note_content(pb::len(2, "Hello") + run3 + run3).runs.size(), 2u);
  // The first run3 is kept. The refused one has bytes in field 1, where a varint belongs, and it
  // ends the reading of field 3, so the last run3 is skipped; field 5 is read separately, which
  // puts length 7 at index 1.
  const Document doc = parse_note_content(pb::len(2, "Hello") + run3 + refused + run3 + run5);
  ASSERT_EQ(doc.runs.size(), 2u);
  EXPECT_EQ(doc.runs[1].length, 7u);
  // An empty field 4 ahead of the run has the same effect as a refusal, whereas an empty field 3
  // is itself a run of length 0.
  EXPECT_EQ(parse_note_content(pb::len(2, "Hello") + pb::len(4, "") + run3).runs.size(), 0u);
  EXPECT_EQ(parse_note_content(pb::len(2, "Hello") + pb::len(3, "")).runs.size(), 1u);
}

TEST(BridgeWire, RunFields) {
  // Field 5 overwrites the style bits and a font name adds to them, so order matters: 1 then
  // Oblique gives 1 | 2 = 3, while Oblique then 1 gives 1. For the length, field 1 wins over field
  // 2, which counts when field 1 is missing.
  struct Case {
    std::string message;
    std::uint32_t style_bits, length;
  } cases[] = {
      {pb::vint(5, 1) + pb::len(3, pb::len(1, "Helvetica-Oblique")), 3, 0},
      {pb::len(3, pb::len(1, "Helvetica-Oblique")) + pb::vint(5, 1), 1, 0},
      {pb::len(3, pb::len(1, "SF-BoldItalic")), 3, 0},
      {pb::len(3, pb::vint(3, 6)), 2, 0},
      {pb::vint(2, 7), 0, 7},
      {pb::vint(1, 5) + pb::vint(2, 7), 0, 5},
  };
  for (const Case& c : cases) {
    auto run = parse_attribute_run(c.message);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->style_bits, c.style_bits);
    EXPECT_EQ(run->length, c.length);
  }

  auto checklist = parse_attribute_run(notes_fixture::run_message(RunSpec{4, 103, true}));
  ASSERT_TRUE(checklist);
  EXPECT_TRUE(checklist->has_paragraph_style);
  EXPECT_EQ(checklist->paragraph_style, 103u);
  EXPECT_TRUE(checklist->checklist_done);
  // A truncated paragraph style message keeps the earlier values.
  auto truncated = parse_attribute_run(pb::key(2, 2) + pb::varint(3) + pb::vint(1, 103) + bytes({0x2A}));
  // The three bytes of the style message are 08 67 2A: style 103, then a key whose length is
  // missing. The run survives, but the 103 is not applied.
  ASSERT_TRUE(truncated);
  EXPECT_FALSE(truncated->has_paragraph_style);

  auto linked = parse_attribute_run(pb::vint(6, 1) + pb::vint(7, 2) + pb::len(9, "https://x\xFF") +
                                    pb::len(12, pb::len(1, "ATT") + pb::len(2, "public.jpeg")));
  ASSERT_TRUE(linked);
  EXPECT_TRUE(linked->underline);
  EXPECT_TRUE(linked->strikethrough);
  EXPECT_EQ(linked->link, "https://x\xEF\xBF\xBD");
  EXPECT_EQ(linked->attachment_identifier, "ATT");
  EXPECT_EQ(linked->attachment_uti, "public.jpeg");
  EXPECT_FALSE(linked->attachment_name);
  EXPECT_FALSE(parse_attribute_run(pb::len(12, bytes({0x0B}))));  // a malformed attachment drops the run
}

TEST(BridgeWire, ContainerLayouts) {
  const std::string note = notes_fixture::note_message("Title\nBody", {RunSpec{6, 1}, RunSpec{4}});
  const std::string document = notes_fixture::document_message({note});
  const std::string store = notes_fixture::note_store_message(document);
  // The worked example of the common layout: 34 bytes.
  EXPECT_EQ(store.size(), 34u);
  // 08 00 is field 1 with value 0, and 12 1E opens field 2 with 30 bytes, so 2 + 2 + 30 = 34.
  // There is no field 3 at this level, where a Document keeps its notes, which is why
  // try_parse_document refuses the same bytes below.
  EXPECT_EQ(store.substr(0, 4), bytes({0x08, 0x00, 0x12, 0x1E}));
  auto from_store = try_parse_note_store(store);
  ASSERT_TRUE(from_store);
  EXPECT_EQ(from_store->text, "Title\nBody");
  EXPECT_EQ(from_store->runs.size(), 2u);
  auto from_modern = try_parse_modern_document(store);
  ASSERT_TRUE(from_modern);
  EXPECT_EQ(document_key(*from_modern), document_key(*from_store));
  EXPECT_FALSE(try_parse_document(store));

  // A Document with two notes keeps the better one.
  auto best = try_parse_document(notes_fixture::document_message(
      {notes_fixture::note_message("Short", {}), notes_fixture::note_message("A longer text, indeed.", {})}));
  ASSERT_TRUE(best);
  EXPECT_EQ(best->text, "A longer text, indeed.");
  // A modern container whose first entry is malformed inside: the second decides.
  const std::string modern = pb::len(2, bytes({0x0B})) + pb::len(2, pb::len(3, notes_fixture::note_message("Second", {})));
  auto second = try_parse_modern_document(modern);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->text, "Second");
  // A broken entry is passed over, but a broken field at the container's own level refuses
  // everything, including the good entry before it.
  EXPECT_FALSE(try_parse_modern_document(modern + bytes({0x0B})));
}

TEST(BridgeWire, QualityScore) {
  EXPECT_EQ(note_text_quality_score(""), 0u);
  EXPECT_EQ(note_text_quality_score("   "), 0u);
  EXPECT_EQ(note_text_quality_score("Hi, you."), 25u);
  EXPECT_EQ(note_text_quality_score("1234"), 0u);
  std::string fifteen(85, 'a'), sixteen(84, 'a');
  fifteen += std::string(15, '\x01');
  sixteen += std::string(16, '\x01');
  EXPECT_GT(note_text_quality_score(fifteen), 0u);
  EXPECT_EQ(note_text_quality_score(sixteen), 0u);
}

TEST(BridgeWire, SanitizeNoteText) {
  // U+FFFD (EF BF BD) cuts the text and the space before it. U+FFFC (EF BF BC) stays at the end of
  // a text, but goes with what follows it when that is binary. Trailing spaces survive where
  // nothing is cut.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"Hello \xEF\xBF\xBD more", "Hello"},
      {"Ends with marker\xEF\xBF\xBC", "Ends with marker\xEF\xBF\xBC"},
      {"Text\xEF\xBF\xBC\x01\x02\x03 binary", "Text"},
      {"  \x01\x02Title", "Title"},
      {"12 Title", "12 Title"},
      {"Title   ", "Title   "},
      {"Body text \x1A\x01\x02\x03\x04\x05", "Body text"},
      {"Body \x1A" "a normal tail", "Body \x1A" "a normal tail"},
      {"\xEF\xBF\xBD starts broken", ""},
  };
  // A 0x1A byte cuts the text when control bytes follow it, as in the row with five of them, and
  // stays when ordinary words do.
  for (const Case& c : cases) EXPECT_EQ(sanitize_note_text(c.in), c.out) << c.in;
}

TEST(BridgeWire, SanitizeRunsInLinearTime) {
  // A megabyte of text dense with 0x1A bytes, none of which starts a binary tail.
  std::string text;
  while (text.size() < (1u << 20)) text += "word \x1A" "ab ";
  const auto start = std::chrono::steady_clock::now();
  const std::string out = sanitize_note_text(text);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(out.size(), text.size());
  // The nine-byte piece repeats 116,509 times. Rescanning the rest of the text from each 0x1A
  // would read about 61 billion bytes, which a second does not allow.
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(), 1000);
}

}  // namespace
}  // namespace orvex::bridge
