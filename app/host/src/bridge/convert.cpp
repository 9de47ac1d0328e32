/*
 * Turns a note row into markdown by trying ever plainer readings of its body until one gives
 * visible text. convert_note unpacks the bytes, asks structured_path for formatted text with
 * attachments, then text_path for bare text, and last falls back to the snippet or a fixed
 * message. A failed reading comes back as an empty optional, which hands control to the next one.
 * The functions share no state, so the order of the fallbacks lives in convert_note alone.
 */
#include "bridge/convert.hpp"

#include <zlib.h>

#include "common/utf8.hpp"
#include "common/unicode.hpp"

namespace orvex::bridge {
namespace {

// Inflates in 64 KiB steps. Any final status but Z_STREAM_END gives none, so partial output of a
// damaged, cut-off or oversized body is never returned.
std::optional<std::string> inflate_stream(std::string_view body, int window_bits) {
  z_stream stream{};
  if (inflateInit2(&stream, window_bits) != Z_OK) return std::nullopt;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  stream.avail_in = static_cast<uInt>(body.size());
  std::string out;
  char buffer[1 << 16];
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    status = inflate(&stream, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) break;
    out.append(buffer, sizeof buffer - stream.avail_out);
    // Checked after each append, so the text passes the limit by at most one buffer. It overrides
    // Z_STREAM_END too: a stream that ends just over the limit is refused.
    if (out.size() > kMaxBodyBytes) status = Z_MEM_ERROR;
    else if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) status = Z_BUF_ERROR;  // truncated
  }
  inflateEnd(&stream);
  if (status != Z_STREAM_END) return std::nullopt;
  return out;
}

bool is_blank(std::string_view text) { return trim_unicode_whitespace(text).empty(); }

// The text the byte walk finds in a body of the common stored layout.
std::optional<std::string> byte_walk_text(std::string_view data) {
  // Example: 08 00 12 0B, 08 00 10 00, 1A 05, 12 03, "abc". The walk skips 0B and 00, reads 05
  // without using it, and takes 3 bytes of text.
  if (data.size() <= 3 || !data.starts_with(std::string_view("\x08\x00\x12", 3))) return std::nullopt;
  std::size_t pos = 0;
  auto expect = [&](std::string_view bytes) {
    if (data.substr(pos, bytes.size()) != bytes) return false;
    pos += bytes.size();
    return true;
  };
  // A set high bit means another byte follows, so B2 01 is skipped as one number. Input that ends
  // before the last byte fails the walk.
  auto skip_short_varint = [&] {
    while (pos < data.size() && (static_cast<unsigned char>(data[pos]) & 0x80)) ++pos;
    if (pos >= data.size()) return false;
    ++pos;
    return true;
  };
  auto length_field = [&]() -> std::optional<std::uint64_t> {
    auto field = read_length_field(data.substr(pos));
    if (!field) return std::nullopt;
    pos += field->size;
    return field->value;
  };
  if (!expect(std::string_view("\x08\x00\x12", 3)) || !skip_short_varint()) return std::nullopt;
  if (!expect(std::string_view("\x08\x00\x10", 3)) || !skip_short_varint()) return std::nullopt;
  if (!expect("\x1A") || !length_field()) return std::nullopt;
  if (!expect("\x12")) return std::nullopt;
  const auto length = length_field();
  // Comparing with the bytes left avoids adding a 64-bit length to pos, which could wrap.
  if (!length || *length > data.size() - pos) return std::nullopt;
  std::string_view text = data.substr(pos, static_cast<std::size_t>(*length));
  if (!is_valid_utf8(text)) return std::nullopt;
  return std::string(text);
}

std::optional<ConvertedNote> structured_path(std::string_view data, const AttachmentLookup& find_attachment) {
  std::optional<Document> chosen;
  DocumentKey chosen_key{};
  // Later parsers run even after one succeeds, because the greatest key decides; a key starting
  // with 0 rules a document out.
  for (auto parse : {try_parse_modern_document, try_parse_note_store, try_parse_document}) {
    auto doc = parse(data);
    if (!doc) continue;
    const DocumentKey key = document_key(*doc);
    if (std::get<0>(key) == 0) continue;
    if (!chosen || key >= chosen_key) {  // a tie goes to the later one
      chosen = std::move(doc);
      chosen_key = key;
    }
  }
  if (!chosen) return std::nullopt;
  const Document* best = &*chosen;
  const std::string cleaned = sanitize_note_text(best->text);
  ConvertedNote out;
  out.markdown = best->runs.empty() ? render_plain_text(cleaned)
                                    : render_runs(cleaned, best->runs, find_attachment, out.attachments);
  // Returning none also drops the attachments gathered in out, so text_path starts afresh.
  if (is_blank(out.markdown)) return std::nullopt;
  return out;
}

std::optional<std::string> text_path(std::string_view data) {
  std::vector<std::string> texts;
  for (auto parse : {try_parse_modern_document, try_parse_note_store}) {
    if (auto doc = parse(data); doc && !doc->text.empty()) texts.push_back(sanitize_note_text(doc->text));
  }
  if (auto walked = byte_walk_text(data)) texts.push_back(sanitize_note_text(*walked));
  // Points into texts, which must not grow from here on. Sizes are in bytes, and of two equally
  // long texts the earlier stays.
  const std::string* longest = nullptr;
  for (const std::string& text : texts) {
    if (note_text_quality_score(text) == 0) continue;
    if (longest == nullptr || text.size() > longest->size()) longest = &text;
  }
  if (longest == nullptr || is_blank(*longest)) return std::nullopt;
  return render_plain_text(*longest);
}

}  // namespace

std::optional<std::string> decompress_body(std::string_view body) {
  // Too short for the two-byte test below, so it passes unchanged.
  if (body.size() <= 1) return std::string(body);
  // 15 is zlib's largest window; 31 below adds 16, which makes zlib expect a gzip header.
  if (static_cast<unsigned char>(body[0]) == 0x78) return inflate_stream(body, 15);
  if (static_cast<unsigned char>(body[0]) == 0x1F && static_cast<unsigned char>(body[1]) == 0x8B) {
    return inflate_stream(body, 31);
  }
  if (body.size() > kMaxBodyBytes) return std::nullopt;
  return std::string(body);
}

ConvertedNote convert_note(const NotesNote& note, const AttachmentLookup& find_attachment) {
  if (note.locked) return {std::string(kLockedNoteText), {}};
  if (note.body) {
    if (auto data = decompress_body(*note.body)) {
      if (auto structured = structured_path(*data, find_attachment)) return std::move(*structured);
      // text_path tests for blank before rendering, this test after it.
      if (auto text = text_path(*data); text && !is_blank(*text)) return {std::move(*text), {}};
    }
  }
  if (note.snippet) return {render_plain_text(*note.snippet), {}};
  return {std::string(kUndecodableNoteText), {}};
}

std::string note_stem_for_attachments(std::string_view markdown_so_far) {
  if (markdown_so_far.empty()) return "note";
  std::string_view line = markdown_so_far.substr(0, markdown_so_far.find('\n'));
  if (line.ends_with('\r') && markdown_so_far.find('\n') != std::string_view::npos) line.remove_suffix(1);
  // A line of only "#" gives npos, which min turns into the whole line, leading to "note". "##
  // Plan: A/B" becomes "Plan- A-B".
  line.remove_prefix(std::min(line.size(), line.find_first_not_of('#')));
  line = trim_unicode_whitespace(line);
  std::size_t end = 0;
  // Counts code points, not bytes, so the cut never splits a character.
  for (int n = 0; n < 48 && end < line.size(); ++n) next_code_point(line, end);
  std::string stem(line.substr(0, end));
  if (stem.empty()) return "note";
  for (char& c : stem) {
    if (c == '/' || c == ':') c = '-';
  }
  return stem;
}

}  // namespace orvex::bridge
