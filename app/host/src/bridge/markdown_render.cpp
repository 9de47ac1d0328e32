// Rendering a decoded note as markdown that reads as the note does: one prefix
// per paragraph, code paragraphs in one fenced block, emphasis markers around
// the words only, and the note's own text escaped so it shows as written.
#include <algorithm>

#include "bridge/convert.hpp"
#include "bridge/paths.hpp"
#include "common/unicode.hpp"
#include "common/utf8.hpp"

namespace orvex::bridge {
namespace {

// Compared with the stored run's paragraph_style. A value not listed here, 0 included, renders as
// plain text without a prefix.
enum Style : std::uint32_t {
  kHeading1 = 1,
  kHeading2 = 2,
  kHeading3 = 3,
  kCode = 4,
  kDotted = 100,
  kDashed = 101,
  kNumbered = 102,
  kChecklist = 103,
  kNumberedAlt = 104,
};

// Holds a view into the note's text and a pointer into the caller's runs, so both must outlive the
// rendering.
struct Piece {
  std::string_view text;
  const AttributeRun* run = nullptr;  // none for text past the last run
  bool attachment = false;
};

struct Paragraph {
  std::uint32_t style = 0;
  bool done = false;
  bool styled = false;  // the style was taken from the paragraph's first piece
  bool ended = false;   // a line feed closes it
  std::vector<Piece> pieces;
};

// Segments must be added in text order, because each one continues the paragraph the previous one
// left open. finish() moves the result out, so a builder serves one note.
class ParagraphBuilder {
 public:
  void add(std::string_view segment, const AttributeRun* run) {
    // An attachment run stays one piece, as its own text is replaced when rendered; a line feed
    // inside it still closes the paragraph, after the piece.
    if (run != nullptr && run->attachment_identifier) {
      take_style(run);
      current_.pieces.push_back(Piece{segment, run, true});
      if (segment.find('\n') != std::string_view::npos) close();
      return;
    }
    std::size_t at = 0;
    while (true) {
      const std::size_t feed = segment.find('\n', at);
      // For "a\nb" this gives "a", closes the paragraph, then gives "b" and leaves it open. After
      // a final line feed the last part is empty and opens nothing.
      const std::string_view part = segment.substr(at, feed == std::string_view::npos ? feed : feed - at);
      // A paragraph takes its style from the run of its first character (or of its line feed).
      if (!part.empty() || feed != std::string_view::npos) take_style(run);
      if (!part.empty()) current_.pieces.push_back(Piece{part, run, false});
      if (feed == std::string_view::npos) return;
      close();
      at = feed + 1;
    }
  }

  std::vector<Paragraph> finish() {
    // Text ending in a line feed leaves a blank open paragraph, which is dropped here: "a\n" gives
    // one paragraph, not two.
    if (current_.styled || !current_.pieces.empty()) paragraphs_.push_back(std::move(current_));
    return std::move(paragraphs_);
  }

 private:
  void take_style(const AttributeRun* run) {
    // The first call decides even when its run carries no style, so a later run cannot restyle a
    // paragraph halfway through.
    if (current_.styled) return;
    current_.styled = true;
    if (run != nullptr && run->has_paragraph_style) {
      current_.style = run->paragraph_style;
      current_.done = run->checklist_done;
    }
  }
  void close() {
    current_.ended = true;
    paragraphs_.push_back(std::move(current_));
    // Moving does not reset the flags; without a fresh value the next paragraph would keep this
    // one's style.
    current_ = Paragraph{};
  }

  Paragraph current_;
  std::vector<Paragraph> paragraphs_;
};

bool always_escaped(char c) {
  switch (c) {
    case '\\': case '`': case '*': case '_': case '[': case ']': case '<': case '>': case '~': case '|': case '$':
      return true;
    default:
      return false;
  }
}

bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Escapes `text` so that markdown shows it as written. `line_start` is true
// until the paragraph's first non-blank character, where block markers are escaped.
void append_escaped(std::string& out, std::string_view text, bool& line_start) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Blanks leave line_start set, so the marker in "  # x" is still escaped.
    if (line_start && c != ' ' && c != '\t') {
      line_start = false;
      if (c == '#' || c == '-' || c == '+' || c == '=') {
        out += '\\';
        out += c;
        continue;
      }
      // Markdown's ordered list markers have at most nine digits, so "12. x" becomes "12\. x".
      // With ten digits the character after the ninth is no delimiter, and nothing is escaped.
      if (c >= '0' && c <= '9') {
        std::size_t j = i;
        while (j < text.size() && j - i < 9 && text[j] >= '0' && text[j] <= '9') ++j;
        out.append(text.substr(i, j - i));
        if (j < text.size() && (text[j] == '.' || text[j] == ')')) {
          out += '\\';
          out += text[j];
          ++j;
        }
        // The loop's own increment then moves on to j, the first character not yet copied.
        i = j - 1;
        continue;
      }
    }
    // An ampersand is escaped only where it could begin a character reference: "AT&T" becomes
    // "AT\&T", while "a & b" stays as it is.
    if (always_escaped(c) || (c == '&' && i + 1 < text.size() && (is_ascii_alnum(text[i + 1]) || text[i + 1] == '#'))) {
      out += '\\';
    }
    out += c;
  }
}

// A link destination that markdown reads back unchanged.
std::string link_destination(std::string_view target) {
  bool needs_brackets = false;
  std::string out;
  for (char c : target) {
    // Angle brackets are encoded because the whole destination may be wrapped in a pair of them
    // below.
    if (c == '<') out += "%3C";
    else if (c == '>') out += "%3E";
    else if (c == '\n' || c == '\r') out += c == '\n' ? "%0A" : "%0D";
    else {
      if (c == ' ' || c == '(' || c == ')' || c == '\t') needs_brackets = true;
      out += c;
    }
  }
  return needs_brackets ? "<" + out + ">" : out;
}

// Nests the markers from the inside out: link, emphasis, strikethrough, underline. A bold, struck
// link reads ~~**[x](y)**~~. The core must come without blanks at its edges, since markdown does
// not take "** x**" as bold.
std::string wrap_inline(const std::string& core, const AttributeRun& run) {
  std::string out = core;
  if (run.link) out = "[" + out + "](" + link_destination(*run.link) + ")";
  const bool bold = run.style_bits & 1, italic = run.style_bits & 2;
  if (bold && italic) out = "***" + out + "***";
  else if (bold) out = "**" + out + "**";
  else if (italic) out = "*" + out + "*";
  if (run.strikethrough) out = "~~" + out + "~~";
  if (run.underline) out = "<u>" + out + "</u>";
  return out;
}

// Compares just what wrap_inline uses, so runs that differ in other fields share one pair of
// markers. No run at all equals a run without inline formatting.
bool same_inline(const AttributeRun* a, const AttributeRun* b) {
  if (a == b) return true;
  if (a == nullptr || b == nullptr) {
    const AttributeRun* r = a != nullptr ? a : b;
    return (r->style_bits & 3) == 0 && !r->strikethrough && !r->underline && !r->link;
  }
  return (a->style_bits & 3) == (b->style_bits & 3) && a->strikethrough == b->strikethrough &&
         a->underline == b->underline && a->link == b->link;
}

// Splits `text` into its leading blanks, its core and its trailing blanks.
void split_blanks(std::string_view text, std::string_view& lead, std::string_view& core, std::string_view& trail) {
  core = trim_unicode_whitespace(text);
  if (core.empty()) {
    lead = text;
    trail = {};
    return;
  }
  // The subtraction relies on the core being a view into the same text.
  lead = text.substr(0, static_cast<std::size_t>(core.data() - text.data()));
  trail = text.substr(lead.size() + core.size());
}

// Builds the markdown in out_ and moves it out at the end, so one renderer renders one note. Both
// pointers may be null, as they are for plain text.
class Renderer {
 public:
  Renderer(const AttachmentLookup* find, std::vector<NoteAttachment>* attachments)
      : find_(find), attachments_(attachments) {}

  std::string render(const std::vector<Paragraph>& paragraphs) {
    for (std::size_t i = 0; i < paragraphs.size();) {
      if (paragraphs[i].style == kCode) {
        std::size_t j = i;
        while (j < paragraphs.size() && paragraphs[j].style == kCode) ++j;
        code_block(paragraphs, i, j);
        counter_ = 0;
        i = j;
        continue;
      }
      paragraph(paragraphs[i]);
      ++i;
    }
    return std::move(out_);
  }

 private:
  // line_so_far is the unfinished line that out_ does not hold yet; together they give the text
  // from which the attachment folder's name is derived.
  std::string attachment_form(const AttributeRun& run, const std::string& line_so_far, bool escape) {
    const std::string& identifier = *run.attachment_identifier;
    const std::string name = run.attachment_name.value_or(identifier);
    std::optional<std::string> found = find_ != nullptr && *find_ ? (*find_)(identifier, name) : std::nullopt;
    std::string shown_name;
    bool line_start = false;
    if (escape) append_escaped(shown_name, name, line_start);
    else shown_name = name;
    if (!found) return "> [Attachment: " + shown_name + "]";
    const std::size_t slash = found->rfind('/');
    std::string file = lossy_utf8(slash == std::string::npos ? *found : found->substr(slash + 1));
    // A path ending in a slash leaves no file name, so the attachment's name stands in.
    if (file.empty()) file = name;
    const std::string stem = fit_utf8(sanitize_filename(note_stem_for_attachments(out_ + line_so_far)), kMaxNameBytes);
    const std::string copy = fit_utf8(sanitize_filename(file), kMaxNameBytes);
    // The recorded names and the link below use the same stem and copy; changing one without the
    // other would break the link.
    if (attachments_ != nullptr) attachments_->push_back(NoteAttachment{copy, *found, stem});
    std::string label;
    line_start = false;
    append_escaped(label, file, line_start);
    const std::string link = "(" + link_destination("_attachments/" + stem + "/" + copy) + ")";
    const bool image = run.attachment_uti && std::string_view(*run.attachment_uti).substr(0, 12) == "public.image";
    return (image ? "![" : "[") + label + "]" + link;
  }

  void code_block(const std::vector<Paragraph>& paragraphs, std::size_t from, std::size_t to) {
    std::string body;
    for (std::size_t i = from; i < to; ++i) {
      std::string line;
      for (const Piece& piece : paragraphs[i].pieces) {
        // The real fence depends on the finished body, so a plain three-backtick line stands for
        // it in the text so far.
        line += piece.attachment ? attachment_form(*piece.run, "```\n" + body + line, false) : std::string(piece.text);
      }
      body += line + "\n";
    }
    std::size_t longest = 0, run = 0;
    for (char c : body) {
      run = c == '`' ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    // The fence must be longer than any backtick run in the body, or that run could close the
    // block early: four backticks inside give a fence of five.
    const std::string fence(std::max<std::size_t>(3, longest + 1), '`');
    out_ += fence + "\n" + body + fence;
    if (paragraphs[to - 1].ended) out_ += "\n";
  }

  void paragraph(const Paragraph& p) {
    bool has_content = false;
    for (const Piece& piece : p.pieces) has_content = has_content || piece.attachment || !trim_unicode_whitespace(piece.text).empty();
    std::string prefix;
    // A blank paragraph gets no prefix and restarts numbering: two numbered items, a blank and
    // another item read 1, 2, blank, 1.
    if (!has_content) {
      counter_ = 0;
    } else if (p.style == kNumbered || p.style == kNumberedAlt) {
      prefix = std::to_string(++counter_) + ". ";
    } else {
      counter_ = 0;
      switch (p.style) {
        case kHeading1: prefix = "# "; break;
        case kHeading2: prefix = "## "; break;
        case kHeading3: prefix = "### "; break;
        case kDotted:
        case kDashed: prefix = "- "; break;
        case kChecklist: prefix = p.done ? "- [x] " : "- [ ] "; break;
        default: break;
      }
    }
    std::string line = prefix;
    // Starts true although the prefix is already in the line, because a block marker right after
    // "- " would also take effect.
    bool line_start = true;
    std::size_t i = 0;
    while (i < p.pieces.size()) {
      const Piece& first = p.pieces[i];
      if (first.attachment) {
        line += attachment_form(*first.run, line, true);
        line_start = false;
        ++i;
        continue;
      }
      std::string escaped;
      std::size_t j = i;
      // The first piece always matches itself, so j moves past i and the outer loop advances.
      while (j < p.pieces.size() && !p.pieces[j].attachment && same_inline(first.run, p.pieces[j].run)) {
        append_escaped(escaped, p.pieces[j].text, line_start);
        ++j;
      }
      std::string_view lead, core, trail;
      split_blanks(escaped, lead, core, trail);
      // Markers around blanks alone would show as typed, so a blank stretch is added bare.
      // Otherwise bold "word " becomes "**word** ", with the blank outside.
      if (core.empty() || first.run == nullptr) line += escaped;
      else line += std::string(lead) + wrap_inline(std::string(core), *first.run) + std::string(trail);
      i = j;
    }
    out_ += line;
    if (p.ended) out_ += "\n";
  }

  const AttachmentLookup* find_;
  std::vector<NoteAttachment>* attachments_;
  std::string out_;
  std::uint32_t counter_ = 0;
};

}  // namespace

std::string render_runs(std::string_view text, const std::vector<AttributeRun>& runs,
                        const AttachmentLookup& find_attachment, std::vector<NoteAttachment>& attachments) {
  ParagraphBuilder builder;
  // Runs count UTF-16 code units; a boundary inside a surrogate pair keeps the pair whole.
  std::size_t byte = 0;
  for (const AttributeRun& run : runs) {
    if (byte >= text.size()) break;
    const std::size_t start = byte;
    std::uint64_t units = 0;
    while (byte < text.size() && units < run.length) {
      const char32_t c = next_code_point(text, byte);
      units += c >= 0x10000 ? 2 : 1;
    }
    builder.add(text.substr(start, byte - start), &run);
  }
  // Text past the last run is kept without formatting, unless it scores 0 as blank or mostly
  // unprintable.
  if (byte < text.size()) {
    const std::string_view rest = text.substr(byte);
    if (note_text_quality_score(rest) != 0) builder.add(rest, nullptr);
  }
  return Renderer(&find_attachment, &attachments).render(builder.finish());
}

std::string render_plain_text(std::string_view text) {
  ParagraphBuilder builder;
  builder.add(text, nullptr);
  return Renderer(nullptr, nullptr).render(builder.finish());
}

}  // namespace orvex::bridge
