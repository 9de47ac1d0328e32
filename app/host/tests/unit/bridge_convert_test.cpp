// Note conversion: stored bodies in, the mirror file's markdown out, byte for byte.
#include <gtest/gtest.h>

#include "bridge/convert.hpp"
#include "notes_fixture/notes_fixture.hpp"

namespace orvex::bridge {
namespace {

namespace fx = notes_fixture;
using fx::AttachmentSpec;
using fx::RunSpec;

// The space in the file name matters: a link to this file is expected in the angle-bracket form,
// while the link to a.png is written bare.
const std::string kImage = "/notes/Accounts/A/Media/ATT-IMG/1_A/photo one.jpg";

// Takes the place of the search on disk. Two identifiers lead to the same image, so the different
// link for the jpeg type cannot come from the path. An unknown identifier gives nullopt, which
// makes the converter write the "[Attachment: ...]" text. The second argument is ignored.
std::optional<std::string> fake_lookup(const std::string& id, const std::optional<std::string>&) {
  if (id == "ATT-IMG" || id == "ATT-JPEG") return kImage;
  if (id == "ATT-PNG") return std::string("/notes/Accounts/A/Media/ATT-PNG/x/a.png");
  return std::nullopt;
}

// The length is 1 because an attachment takes the place of one marker character in the text. A
// wrong length would shift the runs that follow it.
RunSpec att(std::string id, std::optional<std::string> uti, std::optional<std::string> name = std::nullopt) {
  RunSpec run;
  run.length = 1;
  run.attachment = AttachmentSpec{std::move(id), std::move(uti), std::move(name)};
  return run;
}
// In the cases below bit 1 gives bold and bit 2 italic, so 3 gives both. Runs written in braces
// set length, paragraph style, checked flag and these bits in that order: {2, 1, false, 1} is two
// units of bold heading text.
RunSpec styled(std::uint32_t length, std::uint32_t bits) {
  RunSpec run;
  run.length = length;
  run.style_bits = bits;
  return run;
}

// The note is left unlocked, so the result depends on the body alone unless nothing can be decoded
// from it; then the snippet shows.
ConvertedNote convert_body(std::string body, std::optional<std::string> snippet = std::nullopt) {
  NotesNote note;
  note.body = std::move(body);
  note.snippet = std::move(snippet);
  return convert_note(note, fake_lookup);
}

TEST(BridgeConvert, RunsRenderAsTheNoteReads) {
  RunSpec strike_underline = styled(4, 1);
  strike_underline.strikethrough = strike_underline.underline = true;
  RunSpec italic_link = styled(4, 2);
  italic_link.link = "https://a.example/x y";
  // An empty link is a set value, not a missing one, so the text is still wrapped and comes out as
  // "[site]()".
  RunSpec empty_link{4};
  empty_link.link = "";
  // U+FFFC, the object replacement character: three bytes in UTF-8 but one UTF-16 unit, which is
  // why att() uses a length of 1.
  const std::string marker = "\xEF\xBF\xBC";
  // Run lengths must be counted in UTF-16 units, not bytes. In the emoji case {3} covers the
  // emoji's two units and the space, so bold starts at "bold". In the cut case {10} uses up both
  // units of "Hi", and the attachment run after it has no text left and writes nothing.
  struct Case {
    const char* name;
    std::string text;
    std::vector<RunSpec> runs;
    std::string markdown;
  } cases[] = {
      {"heading", "Title\nBody", {{6, 1}, {4}}, "# Title\nBody"},
      {"prefix once per paragraph", "Heading\n", {{3, 1}, {2, 1, false, 1}, {3, 1}}, "# Hea**di**ng\n"},
      {"numbered restart after a blank line", "One\nTwo\n\nThree\n", {{4, 102}, {4, 102}, {1}, {6, 102}},
       "1. One\n2. Two\n\n1. Three\n"},
      {"numbered alternative style", "A\nB\n", {{2, 104}, {2, 104}}, "1. A\n2. B\n"},
      {"checklist", "Buy milk\nDone\n", {{9, 103, false}, {5, 103, true}}, "- [ ] Buy milk\n- [x] Done\n"},
      {"dotted and dashed lists", "a\nb\n", {{2, 100}, {2, 101}}, "- a\n- b\n"},
      {"headings two and three", "B\nC\n", {{2, 2}, {2, 3}}, "## B\n### C\n"},
      {"code block opened once and closed", "let a\nlet b\nafter\n", {{6, 4}, {6, 4}, {6}},
       "```\nlet a\nlet b\n```\nafter\n"},
      {"code keeps markup as written", "a *b*\n", {{6, 4}}, "```\na *b*\n```\n"},
      {"markers never around blanks", "Bold text \n", {styled(10, 1), {1}}, "**Bold text** \n"},
      {"same emphasis shares one pair", "Boldtext", {styled(4, 1), styled(4, 1)}, "**Boldtext**"},
      {"bold italic", "both", {styled(4, 3)}, "***both***"},
      {"strike and underline around bold", "word", {strike_underline}, "<u>~~**word**~~</u>"},
      {"link inside italic", "site", {italic_link}, "*[site](<https://a.example/x y>)*"},
      {"empty link", "site", {empty_link}, "[site]()"},
      {"runs count UTF-16 units", "\xF0\x9F\x98\x80 bold", {{3}, styled(4, 1)}, "\xF0\x9F\x98\x80 **bold**"},
      {"escaped text", "<b>x</b> *y* [z] $1", {{19}}, "\\<b\\>x\\</b\\> \\*y\\* \\[z\\] \\$1"},
      {"escaped line starts", "# no\n1. no\n- no\n", {{5}, {6}, {5}}, "\\# no\n1\\. no\n\\- no\n"},
      {"tail appended unformatted", "Covered tail text", {{8}}, "Covered tail text"},
      {"lone line feed tail dropped", "Abc\n", {{3}}, "Abc"},
      {"runs past the text are cut", "Hi", {{10}, att("ATT-IMG", "public.image")}, "Hi"},
      {"image attachment after a heading", "Trip: Rome/Paris\n" + marker + "\n",
       {{17, 1}, att("ATT-IMG", "public.image", "photo one.jpg"), {1}},
       "# Trip: Rome/Paris\n![photo one.jpg](<_attachments/Trip- Rome-Paris/photo one.jpg>)\n"},
      {"first-run attachment", marker + "\nText", {att("ATT-PNG", "public.image"), {5}},
       "![a.png](_attachments/note/a.png)\nText"},
      {"jpeg type gets the plain link", "A\n" + marker, {{2}, att("ATT-JPEG", "public.jpeg")},
       "A\n[photo one.jpg](<_attachments/A/photo one.jpg>)"},
      {"missing attachment without a name", "x" + marker, {{1}, att("ATT-GONE", std::nullopt)},
       "x> [Attachment: ATT-GONE]"},
      {"missing attachment with an empty name", "x" + marker, {{1}, att("ATT-GONE", std::nullopt, "")},
       "x> [Attachment: ]"},
  };
  for (const Case& c : cases) {
    const ConvertedNote out = convert_body(fx::stored_body(c.text, c.runs));
    EXPECT_EQ(out.markdown, c.markdown) << c.name;
  }
}

// Two markers follow a title of 17 units, but only the first identifier resolves. The list holds
// files to copy, so the missing one must leave no entry, although it still leaves text in the
// markdown.
TEST(BridgeConvert, AttachmentsAreListedWhereTheLinksPoint) {
  const std::string marker = "\xEF\xBF\xBC";
  const ConvertedNote out = convert_body(fx::stored_body(
      "Trip: Rome/Paris\n" + marker + marker,
      {{17, 1}, att("ATT-IMG", "public.image", "photo one.jpg"), att("ATT-GONE", std::nullopt)}));
  // A fatal check, because the lines below index the first element.
  ASSERT_EQ(out.attachments.size(), 1u);
  EXPECT_EQ(out.attachments[0].file, "photo one.jpg");
  EXPECT_EQ(out.attachments[0].source, kImage);
  EXPECT_EQ(out.attachments[0].stem, "Trip- Rome-Paris");
}

// Shows the order of the sources: the lock text wins over a readable body, decoded text and the
// byte walk win over the snippet, and the fixed undecodable text comes last, when there is no
// snippet either.
TEST(BridgeConvert, FallbacksInOrder) {
  const std::string readable = fx::stored_body("Readable body", {});
  NotesNote locked;
  locked.locked = true;
  locked.body = readable;
  EXPECT_EQ(convert_note(locked, fake_lookup).markdown, kLockedNoteText);

  // A gzip stream ends with an eight-byte trailer, so dropping six bytes leaves the compressed
  // data whole and its checksum cut. The snippet is expected even so: a stream without its full
  // ending does not count as decoded.
  std::string truncated = readable;
  truncated.resize(truncated.size() - 6);
  // A note whose text has three control bytes is refused by the decoders; the byte walk reads it.
  const std::string walked = fx::gzip(fx::note_store_message(fx::document_message(
      {fx::note_message("Readable text with \x01\x02\x03 controls in it", {{4}})})));
  struct Case {
    const char* name;
    std::optional<std::string> body;
    std::optional<std::string> snippet;
    std::string markdown;
  } cases[] = {
      {"structured", readable, "snippet", "Readable body"},
      {"no body", std::nullopt, "Saved *snippet*", "Saved \\*snippet\\*"},
      {"one byte 0x78 is not inflated", std::string("\x78"), "snippet", "snippet"},
      {"0x78 and junk", std::string("\x78junk"), "snippet", "snippet"},
      {"truncated gzip", truncated, "snippet", "snippet"},
      {"nothing decodes, no snippet", std::string("\x01\x02\x03\x04"), std::nullopt, std::string(kUndecodableNoteText)},
      {"empty snippet used as stored", std::string("\x78junk"), "", ""},
      {"a bare Note message is no layout", fx::note_message("Bare note text", {}), "snippet", "snippet"},
      {"byte walk", walked, "snippet", "Readable text with \x01\x02\x03 controls in it"},
  };
  // The note is built here rather than with convert_body because the body itself may be absent. An
  // empty snippet and an absent one differ: the first gives empty markdown, the second the
  // undecodable text.
  for (const Case& c : cases) {
    NotesNote note;
    note.body = c.body;
    note.snippet = c.snippet;
    EXPECT_EQ(convert_note(note, fake_lookup).markdown, c.markdown) << c.name;
  }
}

TEST(BridgeConvert, InflatingPastTheCapFallsBack) {
  const std::string bomb = fx::gzip_zeros(kMaxBodyBytes + 1024);
  // The stored form stays under 1 MiB although it expands to 1024 bytes past the cap, so the limit
  // has to act on the inflated output; the stored size gives no warning.
  EXPECT_LT(bomb.size(), 1u << 20);
  EXPECT_EQ(convert_body(bomb, "too big").markdown, "too big");
}

// Only the first line counts. Heading marks go only when they start the line, so " # spaced" loses
// its blank but keeps the mark. A colon or slash becomes a dash, an empty result becomes "note",
// and 60 letters are cut to 48.
TEST(BridgeConvert, StemRule) {
  EXPECT_EQ(note_stem_for_attachments(""), "note");
  EXPECT_EQ(note_stem_for_attachments("## Trip: Rome/Paris\r\nmore"), "Trip- Rome-Paris");
  EXPECT_EQ(note_stem_for_attachments(" # spaced"), "# spaced");
  EXPECT_EQ(note_stem_for_attachments("###   \nx"), "note");
  EXPECT_EQ(note_stem_for_attachments(std::string(60, 'a')), std::string(48, 'a'));
}

}  // namespace
}  // namespace orvex::bridge
