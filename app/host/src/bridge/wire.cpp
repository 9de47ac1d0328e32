/*
 * Decodes note bodies straight from protocol buffers bytes, with no schema. One loop walks the
 * fields of a message by reading a header and jumping to where it ends, and each parser supplies a
 * visitor that picks fields by number and wire type and passes over the rest. Nested messages are
 * parsed by walking a payload view, which points into the caller's buffer, so that buffer must
 * outlive the walk. The document parsers differ in how deep they look for a note and, where
 * several qualify, keep the one with the greatest key. Nothing is shared between calls.
 */
#include "bridge/wire.hpp"

#include "common/utf8.hpp"

namespace orvex::bridge {
namespace {

struct Varint {
  std::uint64_t value = 0;
  std::size_t next = 0;
};

// A varint of at most ten bytes starting at `pos`; the tenth byte adds only bit 63.
std::optional<Varint> varint_at(Bytes bytes, std::size_t pos) {
  std::uint64_t value = 0;
  for (int i = 0; i < 10; ++i) {
    if (pos + i >= bytes.size()) return std::nullopt;
    const auto byte = static_cast<unsigned char>(bytes[pos + i]);
    // The tenth byte would be shifted by 63, so just one of its bits fits; a continuation bit here
    // means an eleventh byte, which is refused.
    if (i == 9) {
      if (byte & 0x80) return std::nullopt;
      value |= static_cast<std::uint64_t>(byte & 1) << 63;
      return Varint{value, pos + 10};
    }
    // Seven bits per byte, lowest group first: AC 02 gives 0x2C + (2 << 7) = 300, with `next` two
    // past `pos`.
    value |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * i);
    if (!(byte & 0x80)) return Varint{value, pos + i + 1};
  }
  return std::nullopt;
}

// Calls `visit(header)` for each field until the end (true) or a malformed field (false).
// `visit` answers false to stop early, which also answers true.
template <class Visit>
bool for_each_field(Bytes message, Visit&& visit) {
  std::size_t pos = 0;
  while (pos < message.size()) {
    auto field = read_field_header(message, pos);
    if (!field) return false;
    if (!visit(*field)) return true;
    // `next` lies beyond `pos` for every header that was read, so the walk ends.
    pos = field->next;
  }
  return true;
}

bool is_length(const FieldHeader& f) { return f.wire_type == WireType::Length; }
bool is_varint(const FieldHeader& f) { return f.wire_type == WireType::Varint; }

// Can be empty even for a field the walk accepted: the header reader finds a varint's end without
// a length limit, while decoding stops at ten bytes.
std::optional<std::uint64_t> varint_value(Bytes message, const FieldHeader& f) {
  return read_varint(f.payload(message));
}

bool contains(std::string_view text, std::string_view needle) { return text.find(needle) != std::string_view::npos; }

// Changes A to Z alone, whatever the locale, and leaves the bytes of multi-byte characters as they
// are.
std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

struct ParagraphStyle {
  bool has_style = false;
  std::uint32_t style = 0;
  bool done = false;
};

// The first varint field 2 decides and ends the walk. A malformed checklist counts as not done and
// does not spoil the style around it.
bool checklist_done(Bytes checklist) {
  bool done = false;
  for_each_field(checklist, [&](const FieldHeader& f) {
    if (f.number == 2 && is_varint(f)) {
      const auto value = varint_value(checklist, f);
      done = value && *value != 0;
      return false;
    }
    return true;
  });
  return done;
}

std::optional<ParagraphStyle> parse_paragraph_style(Bytes message) {
  ParagraphStyle out;
  bool ok = true;
  const bool complete = for_each_field(message, [&](const FieldHeader& f) {
    if (f.number == 1 && is_varint(f)) {
      const auto value = varint_value(message, f);
      // Assigns and returns false in one go. Stopping early makes the walk answer true, so `ok` is
      // what carries the failure out.
      if (!value) return ok = false;
      out.has_style = true;
      out.style = static_cast<std::uint32_t>(*value);
    } else if (f.number == 5 && is_length(f)) {
      out.done = checklist_done(f.payload(message));
    }
    return true;
  });
  if (!complete || !ok) return std::nullopt;
  return out;
}

// Adds to the bits already set, from the font's name and from the hints: a name with "BoldOblique"
// gives 1 | 2 = 3. On failure the bits may be partly updated, so the caller has to drop the run.
bool apply_font(Bytes message, std::uint32_t& style_bits) {
  bool ok = true;
  const bool complete = for_each_field(message, [&](const FieldHeader& f) {
    if (f.number == 1 && is_length(f)) {
      const std::string name = ascii_lower(lossy_utf8(f.payload(message)));
      if (contains(name, "bold")) style_bits |= 1;
      if (contains(name, "italic") || contains(name, "oblique")) style_bits |= 2;
    } else if (f.number == 3 && is_varint(f)) {
      const auto hints = varint_value(message, f);
      if (!hints) return ok = false;
      style_bits |= static_cast<std::uint32_t>(*hints & 3);
    }
    return true;
  });
  return complete && ok;
}

// When a field repeats, the last one wins. False means malformed bytes, in which case `run` may
// already hold some of the values.
bool apply_attachment(Bytes message, AttributeRun& run) {
  return for_each_field(message, [&](const FieldHeader& f) {
    if (!is_length(f)) return true;
    if (f.number == 1) run.attachment_identifier = lossy_utf8(f.payload(message));
    if (f.number == 2) run.attachment_uti = lossy_utf8(f.payload(message));
    if (f.number == 3) run.attachment_name = lossy_utf8(f.payload(message));
    return true;
  });
}

// The field-3 test: a payload holding a field 1 of wire type 2 or a field 4 of wire type 0 is no run.
bool looks_like_run(Bytes payload) {
  bool refused = false;
  // The walk's answer is ignored: a malformed payload is not refused for that here, but by the run
  // parser afterwards.
  for_each_field(payload, [&](const FieldHeader& f) {
    if ((f.number == 1 && is_length(f)) || (f.number == 4 && is_varint(f))) refused = true;
    return true;
  });
  return !refused;
}

// The best candidate so far with its key, so that each candidate is measured once.
struct Best {
  std::optional<Document> document;
  DocumentKey key{};
  void offer(Document candidate) {
    DocumentKey candidate_key = document_key(candidate);
    // Strictly greater, so on a tie the earlier candidate stays. `key` means something only once
    // `document` is set.
    if (document && !(candidate_key > key)) return;
    document = std::move(candidate);
    key = candidate_key;
  }
};

}  // namespace

// Decodes from the first byte and ignores whatever follows the varint.
std::optional<std::uint64_t> read_varint(Bytes bytes) {
  auto v = varint_at(bytes, 0);
  if (!v) return std::nullopt;
  return v->value;
}

std::optional<FieldHeader> read_field_header(Bytes message, std::size_t pos) {
  if (pos >= message.size()) return std::nullopt;
  const auto key = varint_at(message, pos);
  if (!key) return std::nullopt;
  FieldHeader f;
  // The low three bits of the key are the wire type and the rest is the number: 0x1A is 26, so
  // field 3 with type 2.
  f.number = static_cast<std::uint32_t>(key->value >> 3);
  const std::size_t start = key->next;
  const std::size_t remaining = message.size() - start;
  switch (key->value & 7) {
    case 0: {
      std::size_t end = start;
      while (end < message.size() && (static_cast<unsigned char>(message[end]) & 0x80)) ++end;
      if (end >= message.size()) return std::nullopt;
      f.wire_type = WireType::Varint;
      f.payload_start = start;
      f.payload_length = end + 1 - start;
      break;
    }
    case 1:
      if (remaining < 8) return std::nullopt;
      f.wire_type = WireType::Fixed64;
      f.payload_start = start;
      f.payload_length = 8;
      break;
    case 5:
      if (remaining < 4) return std::nullopt;
      f.wire_type = WireType::Fixed32;
      f.payload_start = start;
      f.payload_length = 4;
      break;
    case 2: {
      const auto length = varint_at(message, start);
      if (!length) return std::nullopt;
      const std::size_t available = message.size() - length->next;
      // Compared in 64 bits before the cast and the addition below, so a huge stored length can
      // neither be cut short nor wrap round.
      if (length->value > available) return std::nullopt;
      f.wire_type = WireType::Length;
      f.payload_start = length->next;
      f.payload_length = static_cast<std::size_t>(length->value);
      break;
    }
    // Wire types 3 and 4 (groups), 6 and 7 end up here and make the message malformed.
    default:
      return std::nullopt;
  }
  f.next = f.payload_start + f.payload_length;
  return f;
}

std::optional<LengthField> read_length_field(Bytes bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (i < 10) value |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * i);
    else value = UINT64_MAX;  // past 64 bits: no meaningful length, which every bounds check refuses
    if (!(byte & 0x80)) return LengthField{value, i + 1};
  }
  return std::nullopt;
}

Document parse_note_content(Bytes bytes) {
  Document doc;
  std::size_t run_fields = 0;  // room for every run up front: notes can hold tens of thousands
  // A first walk just to count. The count is an upper bound, since some of these fields may turn
  // out not to be runs.
  for_each_field(bytes, [&](const FieldHeader& f) {
    run_fields += (f.number == 5 || f.number == 3) && is_length(f);
    return true;
  });
  doc.runs.reserve(run_fields);
  bool stop = false;
  std::uint64_t text_quality = 0;
  std::size_t text_chars = 0;
  // The walk's answer is ignored, so a message that breaks off midway still yields the text and
  // runs found before the break.
  for_each_field(bytes, [&](const FieldHeader& f) {
    const Bytes payload = f.payload(bytes);
    if (f.number == 2 && is_length(f)) {
      if (!is_valid_utf8(payload) || control_byte_count(payload) > 2) return true;
      const std::uint64_t quality = note_text_quality_score(payload);
      const std::size_t chars = char_count(payload);
      // The first text needs a score above 0; a later one must be longer and score no lower. After
      // 20 characters scoring 50, a text of 30 scoring 40 is passed over.
      if (doc.text.empty() ? quality > 0 : chars > text_chars && quality >= text_quality) {
        doc.text.assign(payload);
        text_quality = quality;
        text_chars = chars;
      }
    } else if (f.number == 5 && is_length(f)) {
      if (auto run = parse_attribute_run(payload)) doc.runs.push_back(std::move(*run));
    } else if (f.number == 4 && is_length(f)) {
      // Ends the reading of field 3 as runs; field 5 is still read.
      stop = true;
    } else if (f.number == 3 && is_length(f)) {
      const bool refused = stop || !looks_like_run(payload);
      // Stays set unless this payload is accepted, so the first refused field 3 shuts out all
      // later ones.
      stop = true;
      if (!refused) {
        if (auto run = parse_attribute_run(payload)) doc.runs.push_back(std::move(*run));
        stop = false;
      }
    }
    return true;
  });
  return doc;
}

std::optional<AttributeRun> parse_attribute_run(Bytes bytes) {
  AttributeRun run;
  bool ok = true;
  const bool complete = for_each_field(bytes, [&](const FieldHeader& f) {
    const Bytes payload = f.payload(bytes);
    switch (f.number) {
      case 1:
      case 2:
        if (is_varint(f)) {
          const auto value = read_varint(payload);
          if (!value) return ok = false;
          // Field 1 takes precedence in either order: a varint field 2 fills the length only while
          // it is 0, and a later field 1 overwrites it.
          if (f.number == 1 || run.length == 0) run.length = static_cast<std::uint32_t>(*value);
        } else if (f.number == 2 && is_length(f)) {
          // A malformed style is dropped and the run survives, unlike a malformed font or
          // attachment, which rejects the run.
          if (auto style = parse_paragraph_style(payload)) {
            run.has_paragraph_style = style->has_style;
            run.paragraph_style = style->style;
            run.checklist_done = style->done;
          }
        }
        break;
      case 3:
        if (is_length(f) && !payload.empty() && !apply_font(payload, run.style_bits)) return ok = false;
        break;
      case 5:
      case 6:
      case 7:
        if (is_varint(f)) {
          const auto value = read_varint(payload);
          if (!value) return ok = false;
          // Replaces the bits, where the font adds to them, so the order of fields 3 and 5 in the
          // message matters.
          if (f.number == 5) run.style_bits = static_cast<std::uint32_t>(*value);
          if (f.number == 6) run.underline = *value != 0;
          if (f.number == 7) run.strikethrough = *value != 0;
        }
        break;
      case 9:
        if (is_length(f)) run.link = lossy_utf8(payload);
        break;
      case 12:
        if (is_length(f) && !payload.empty() && !apply_attachment(payload, run)) return ok = false;
        break;
      default:
        break;
    }
    return true;
  });
  if (!complete || !ok) return std::nullopt;
  return run;
}

std::optional<Document> try_parse_document(Bytes bytes) {
  if (bytes.empty()) return std::nullopt;
  Best best;
  const bool complete = for_each_field(bytes, [&](const FieldHeader& f) {
    if (f.number == 3 && is_length(f)) {
      Document note = parse_note_content(f.payload(bytes));
      if (!note.text.empty() || !note.runs.empty()) best.offer(std::move(note));
    }
    return true;
  });
  // Damage anywhere at this level rejects the whole message, even when a note was already found,
  // so the caller can try another reading.
  if (!complete) return std::nullopt;
  return std::move(best.document);
}

std::optional<Document> try_parse_note_store(Bytes bytes) {
  if (bytes.empty()) return std::nullopt;
  std::optional<Document> found;
  for_each_field(bytes, [&](const FieldHeader& f) {
    if (f.number == 2 && is_length(f)) found = try_parse_document(f.payload(bytes));
    // The first field 2 that decodes wins and ends the walk, so bytes after it are not looked at.
    return !found.has_value();
  });
  return found;
}

std::optional<Document> try_parse_modern_document(Bytes bytes) {
  if (bytes.empty()) return std::nullopt;
  Best best;
  const bool complete = for_each_field(bytes, [&](const FieldHeader& f) {
    if (f.number != 2 || !is_length(f) || f.payload_length == 0) return true;
    const Bytes entry = f.payload(bytes);
    std::optional<Document> candidate;
    // Takes the first note in the entry that has text or runs. Damage inside an entry costs only
    // what follows it, while damage in the outer message rejects everything.
    for_each_field(entry, [&](const FieldHeader& inner) {
      if (inner.number == 3 && is_length(inner)) {
        Document note = parse_note_content(inner.payload(entry));
        if (!note.text.empty() || !note.runs.empty()) candidate = std::move(note);
      }
      return !candidate.has_value();
    });
    if (candidate) best.offer(std::move(*candidate));
    return true;
  });
  if (!complete) return std::nullopt;
  return std::move(best.document);
}

DocumentKey document_key(const Document& document) {
  std::uint64_t covered = 0;
  for (const AttributeRun& run : document.runs) covered += run.length;
  // Tuples compare from left to right: (50, 10, 0, 0) beats (40, 90, 90, 3) on quality alone, and
  // the run figures count only between texts equal in score and length. The covered sum is 64 bits
  // wide because run lengths come unchecked from the data.
  return {note_text_quality_score(document.text), char_count(document.text), covered, document.runs.size()};
}

}  // namespace orvex::bridge
