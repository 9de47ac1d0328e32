/*
 * Turns Markdown text into a flat list of drawable blocks whose text is Pango markup. note_blocks
 * splits the text into lines, tests the current line against the block kinds in a fixed order, and
 * lets the matching branch consume the lines that belong to it. Headings, paragraphs, list items,
 * quotes and table cells then go through render_inline, while code lines are just escaped. Lines
 * and cells are views into the caller's text, and the returned blocks own their strings.
 * read_note_head works apart from this: it reads a size-limited head of a file and cuts it where
 * neither a line nor a character is split, if it can.
 */
#include "first_frame/first_frame.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/file_io.hpp"

namespace orvex::first_frame {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Bytes from 0x80 up count as word characters, so an underscore between non-ASCII letters is
// treated as inside a word, like one between ASCII letters.
bool is_word(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || static_cast<unsigned char>(c) >= 0x80;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (is_space(text.front()) || text.front() == '\r')) text.remove_prefix(1);
  while (!text.empty() && (is_space(text.back()) || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// Counts columns, not characters: a tab moves to the next multiple of 4, so two spaces and a tab
// give 4, not 6.
std::size_t indent_of(std::string_view line) {
  std::size_t width = 0;
  for (char c : line) {
    if (c == ' ') {
      ++width;
    } else if (c == '\t') {
      width += 4 - width % 4;
    } else {
      break;
    }
  }
  return width;
}

// Quotes are escaped as well as the markup characters because the result is also placed inside
// attribute values, such as the colours in render_link.
void append_escaped(std::string& out, char c) {
  switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    case '\'': out += "&apos;"; break;
    default:
      // Control characters are not allowed in markup.
      if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') out += c;
  }
}

std::string escaped(std::string_view text) {
  std::string out;
  for (char c : text) append_escaped(out, c);
  return out;
}

// The position of the closing `marker` for an opening one at `from` (the first character after
// it), when the line has one: preceded by a non-space, and for "_" not inside a word.
std::size_t closer_of(std::string_view text, std::size_t from, std::string_view marker) {
  for (std::size_t at = text.find(marker, from); at != std::string_view::npos; at = text.find(marker, at + 1)) {
    // A marker right at `from` would enclose nothing. In "*a *b*" the second star follows a space
    // and is passed over, so the third one is the closer.
    if (at == from || is_space(text[at - 1])) continue;
    if (marker[0] == '_' && at + marker.size() < text.size() && is_word(text[at + marker.size()])) continue;
    return at;
  }
  return std::string_view::npos;
}

struct Span {
  std::string_view marker;
  std::string_view open;
  std::string_view close;
};
// The two-character markers must come before their one-character forms, or "**" would be taken as
// "*". render_inline identifies an open span by its address in this array.
constexpr Span kSpans[] = {
    {"**", "<b>", "</b>"}, {"__", "<b>", "</b>"}, {"~~", "<s>", "</s>"}, {"*", "<i>", "</i>"}, {"_", "<i>", "</i>"},
};

// `[text](target)` or `[text]` at `at` (on "["): the text's extent and the end of the link.
bool link_at(std::string_view text, std::size_t at, std::string_view& label, std::size_t& end) {
  // Brackets are counted so that a label may hold bracketed text, and an escaped bracket is
  // skipped. For "[[note]]" the depth goes 1, 2, 1, 0, which leaves "[note]" as the label.
  int depth = 0;
  std::size_t close = std::string_view::npos;
  for (std::size_t i = at; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '[') {
      ++depth;
    } else if (text[i] == ']' && --depth == 0) {
      close = i;
      break;
    }
  }
  if (close == std::string_view::npos) return false;
  label = text.substr(at + 1, close - at - 1);
  end = close + 1;
  if (end < text.size() && text[end] == '(') {
    const std::size_t paren = text.find(')', end);
    if (paren == std::string_view::npos) return false;
    end = paren + 1;
  } else if (!(label.size() >= 2 && label.front() == '[' && label.back() == ']')) {
    return false;  // a bare "[x]" is text, not a link; "[[note]]" is a link to a note
  }
  // Strips the inner brackets of a note link and prefers the text after a bar: "[[note|Shown]]"
  // gives "Shown", "[[note]]" gives "note".
  if (label.size() >= 2 && label.front() == '[' && label.back() == ']') {
    label = label.substr(1, label.size() - 2);
    if (const auto bar = label.find('|'); bar != std::string_view::npos) label = label.substr(bar + 1);
  }
  return true;
}

void render_inline(std::string_view text, const InlineColours& colours, std::string& out, int depth);

void render_link(std::string_view label, const InlineColours& colours, std::string& out, int depth) {
  out += "<span foreground=\"" + escaped(colours.link) + "\" underline=\"single\">";
  render_inline(label, colours, out, depth + 1);
  out += "</span>";
}

void render_inline(std::string_view text, const InlineColours& colours, std::string& out, int depth) {
  // The open spans form a stack and are closed from the top, so the tags nest properly; Pango
  // rejects markup whose tags cross.
  std::vector<const Span*> open;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    // A backslash escapes punctuation only. Before a letter, digit, space or tab, or at the end of
    // the text, it is shown as a backslash.
    if (c == '\\' && i + 1 < text.size() && !is_word(text[i + 1]) && !is_space(text[i + 1])) {
      append_escaped(out, text[i + 1]);
      i += 2;
      continue;
    }
    if (c == '`') {
      std::size_t run = 0;
      while (i + run < text.size() && text[i + run] == '`') ++run;
      // The closing run is searched with the length of the opening one, so "``a`b``" keeps its
      // inner backtick. Without a closer the whole run is written as text and stepped over at
      // once, so its tail is not tried as a shorter opener.
      const std::size_t close = text.find(std::string(run, '`'), i + run);
      if (close != std::string_view::npos) {
        out += "<span font_family=\"monospace\" background=\"" + escaped(colours.code_background) + "\">";
        out += escaped(trim(text.substr(i + run, close - i - run)));
        out += "</span>";
        i = close + run;
        continue;
      }
      out.append(run, '`');
      i += run;
      continue;
    }
    // The depth limit bounds the recursion through render_link: a bracket inside four levels of
    // link labels is plain text. When link_at refuses, the bracket also falls through to the plain
    // text path below.
    if ((c == '[' || (c == '!' && i + 1 < text.size() && text[i + 1] == '[')) && depth < 4) {
      std::string_view label;
      std::size_t end = 0;
      const std::size_t start = c == '!' ? i + 1 : i;
      if (link_at(text, start, label, end)) {
        if (c == '!') {
          out += escaped(label);  // an image shows as its description until the page loads it
        } else {
          render_link(label, colours, out, depth);
        }
        i = end;
        continue;
      }
    }
    bool handled = false;
    for (const Span& span : kSpans) {
      if (text.substr(i, span.marker.size()) != span.marker) continue;
      const std::size_t after = i + span.marker.size();
      // Only the innermost span may close here. In "**a *b** c*" the second "**" finds "*" on top,
      // so its first star becomes text and its second closes the italics: "<b>a <i>b*</i> c*</b>".
      if (!open.empty() && open.back() == &span && i > 0 && !is_space(text[i - 1])) {
        out += span.close;
        open.pop_back();
        i = after;
        handled = true;
        break;
      }
      // A marker opens a span only if a closer exists further on, so lone markers stay text. The
      // star in "2 * 3" fails because a space follows it, and the underscore in "snake_case"
      // because a word character precedes it.
      const bool opens = after < text.size() && !is_space(text[after]) &&
                         (span.marker[0] != '_' || i == 0 || !is_word(text[i - 1])) &&
                         std::find(open.begin(), open.end(), &span) == open.end() &&
                         closer_of(text, after, span.marker) != std::string_view::npos;
      if (opens) {
        out += span.open;
        open.push_back(&span);
        i = after;
        handled = true;
      }
      // The first marker that matches decides alone: a "**" that can neither open nor close is not
      // tried as "*" at the same position.
      break;
    }
    if (handled) continue;
    append_escaped(out, c);
    ++i;
  }
  // A closer that the scan skipped (it crossed another span) leaves its span open: close them all.
  for (auto it = open.rbegin(); it != open.rend(); ++it) out += (*it)->close;
}

struct ListMarker {
  std::size_t indent = 0;
  std::string bullet;
  std::string_view rest;
};

// The line must hold something other than spaces and tabs, since substr throws when
// find_first_not_of finds nothing. The callers rule out blank lines first.
bool list_marker(std::string_view line, ListMarker& marker) {
  const std::size_t indent = indent_of(line);
  std::string_view rest = line.substr(line.find_first_not_of(" \t"));
  std::size_t width = 0;
  if (rest[0] == '-' || rest[0] == '*' || rest[0] == '+') {
    width = 1;
    marker.bullet = "\u2022";
  } else {
    while (width < rest.size() && width < 9 && is_digit(rest[width])) ++width;
    // A number needs "." or ")" after it, so a line holding just "2024" is no list item. Both
    // forms are shown with a dot.
    if (width == 0 || width >= rest.size() || (rest[width] != '.' && rest[width] != ')')) return false;
    marker.bullet = std::string(rest.substr(0, width)) + ".";
    ++width;
  }
  // The marker must end the line or be followed by a space or tab: "3.5" and "-x" are text, while
  // a lone "-" is an empty item.
  if (width < rest.size() && !is_space(rest[width])) return false;
  marker.indent = indent;
  marker.rest = trim(rest.substr(std::min(width, rest.size())));
  return true;
}

// Accepts three or more of one mark with blanks between them. Lines such as "* * *" also satisfy
// list_marker, so callers that tell the two apart must ask here first.
bool thematic_break(std::string_view line) {
  const std::string_view text = trim(line);
  if (text.size() < 3 || indent_of(line) > 3) return false;
  const char mark = text[0];
  if (mark != '-' && mark != '*' && mark != '_') return false;
  std::size_t count = 0;
  for (char c : text) {
    if (c == mark) {
      ++count;
    } else if (!is_space(c)) {
      return false;
    }
  }
  return count >= 3;
}

// Returns 0 and leaves `text` alone when the line is no heading. "## Title ##" gives 2 and
// "Title"; "#tag" gives 0 because no blank follows the mark.
int heading_level(std::string_view line, std::string_view& text) {
  if (indent_of(line) > 3) return 0;
  std::string_view rest = trim(line);
  int level = 0;
  while (level < static_cast<int>(rest.size()) && rest[level] == '#') ++level;
  if (level == 0 || level > 6 || (level < static_cast<int>(rest.size()) && !is_space(rest[level]))) return 0;
  rest = trim(rest.substr(level));
  while (!rest.empty() && rest.back() == '#') rest.remove_suffix(1);
  text = trim(rest);
  return level;
}

bool fence_start(std::string_view line, std::string& fence) {
  if (indent_of(line) > 3) return false;
  const std::string_view text = trim(line);
  if (text.size() < 3 || (text[0] != '`' && text[0] != '~')) return false;
  std::size_t run = 0;
  while (run < text.size() && text[run] == text[0]) ++run;
  if (run < 3) return false;
  // Keeps the full length of the opening run, so a block opened with four backticks is not ended
  // by a line of three.
  fence.assign(run, text[0]);
  return true;
}

bool table_row(std::string_view line) { return trim(line).find('|') != std::string_view::npos; }

// Splits at unescaped bars after dropping the outer ones. "| a | b \| c |" gives "a" and "b \| c";
// the backslash stays in the cell and render_inline removes it later.
std::vector<std::string_view> table_cells(std::string_view line) {
  std::string_view text = trim(line);
  if (!text.empty() && text.front() == '|') text.remove_prefix(1);
  if (!text.empty() && text.back() == '|' && (text.size() < 2 || text[text.size() - 2] != '\\')) text.remove_suffix(1);
  std::vector<std::string_view> cells;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] == '\\') {
      ++i;
      continue;
    }
    if (i == text.size() || text[i] == '|') {
      cells.push_back(trim(text.substr(start, i - start)));
      start = i + 1;
    }
  }
  return cells;
}

bool delimiter_row(std::string_view line, std::vector<bool>& right) {
  if (!table_row(line)) return false;
  right.clear();
  for (std::string_view cell : table_cells(line)) {
    if (cell.empty()) return false;
    for (char c : cell) {
      if (c != '-' && c != ':' && !is_space(c)) return false;
    }
    // Only a colon at the right end alone aligns right: "---", "---:" and ":---:" give false,
    // true, false.
    right.push_back(cell.size() > 1 && cell.back() == ':' && cell.front() != ':');
  }
  return !right.empty();
}

// Returns views into `text`. A final line break adds no empty line: "a\n\nb\n" gives "a", "" and
// "b".
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      if (start < text.size()) lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  for (auto& line : lines) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  }
  return lines;
}

// A line that starts a block of its own, ending the paragraph before it.
bool starts_block(std::string_view line) {
  std::string_view heading;
  std::string fence;
  ListMarker marker;
  const std::string_view text = trim(line);
  // The test for empty text must stay first: front() and list_marker both need a line with
  // content.
  return text.empty() || heading_level(line, heading) > 0 || fence_start(line, fence) || thematic_break(line) ||
         text.front() == '>' || list_marker(line, marker);
}

}  // namespace

std::string inline_markup(std::string_view text, const InlineColours& colours) {
  std::string out;
  render_inline(text, colours, out, 0);
  return out;
}

std::vector<Block> note_blocks(std::string_view markdown, std::size_t max_blocks, const InlineColours& colours) {
  const std::vector<std::string_view> lines = split_lines(markdown);
  std::vector<Block> blocks;
  std::size_t i = 0;
  // The page hides a frontmatter block.
  if (!lines.empty() && trim(lines[0]) == "---") {
    // If no closing line is found, `i` stays 0 and the first "---" is parsed like any other line.
    for (std::size_t j = 1; j < lines.size(); ++j) {
      if (trim(lines[j]) == "---" || trim(lines[j]) == "...") {
        i = j + 1;
        break;
      }
    }
  }
  const auto add = [&](Block block) { blocks.push_back(std::move(block)); };
  // Each branch starts with room for at least one block. The fence and table loops repeat the size
  // test because they can add several.
  while (i < lines.size() && blocks.size() < max_blocks) {
    const std::string_view line = lines[i];
    const std::string_view text = trim(line);
    if (text.empty()) {
      ++i;
      continue;
    }
    std::string_view heading;
    std::string fence;
    ListMarker marker;
    std::vector<bool> right;
    // The order of the tests matters: a rule is checked before a list item because "- - -" fits
    // both, and a paragraph takes whatever is left.
    if (const int level = heading_level(line, heading)) {
      add(Block{.kind = BlockKind::Heading, .level = level, .markup = inline_markup(heading, colours)});
      ++i;
    } else if (fence_start(line, fence)) {
      std::size_t j = i + 1;
      // A fence that is never closed runs to the end of the text or to the block limit. Each line
      // becomes its own block, and the last one is marked afterwards, when it is known.
      for (; j < lines.size() && blocks.size() < max_blocks; ++j) {
        if (trim(lines[j]).starts_with(fence)) break;
        add(Block{.kind = BlockKind::Code, .last_in_group = false, .markup = escaped(lines[j])});
      }
      if (j == i + 1) add(Block{.kind = BlockKind::Code, .markup = ""});  // an empty fence still shows its box
      blocks.back().last_in_group = true;
      i = j + 1;
    } else if (thematic_break(line)) {
      add(Block{.kind = BlockKind::Rule});
      ++i;
    } else if (list_marker(line, marker)) {
      // Two columns of indent make one level: an indent of 5 gives level 2, and 12 or more gives
      // level 6.
      Block item{.kind = BlockKind::ListItem, .level = static_cast<int>(std::min<std::size_t>(marker.indent / 2, 6))};
      std::string_view rest = marker.rest;
      if (rest.size() >= 3 && rest[0] == '[' && rest[2] == ']' && (rest.size() == 3 || is_space(rest[3])) &&
          (rest[1] == ' ' || rest[1] == 'x' || rest[1] == 'X')) {
        item.task = true;
        item.checked = rest[1] != ' ';
        rest = trim(rest.substr(3));
      } else {
        item.bullet = marker.bullet;
      }
      std::string joined(rest);
      // Following lines join the item while they are indented deeper than its marker: "- a" and
      // then "  b" give "a b". A line at the marker's own indent ends the item.
      for (++i; i < lines.size() && !starts_block(lines[i]) && indent_of(lines[i]) > marker.indent; ++i) {
        joined += ' ';
        joined += trim(lines[i]);
      }
      item.markup = inline_markup(joined, colours);
      add(std::move(item));
    } else if (text.front() == '>') {
      std::string joined;
      for (; i < lines.size() && trim(lines[i]).starts_with('>'); ++i) {
        std::string_view quoted = trim(lines[i]).substr(1);
        while (!quoted.empty() && quoted.front() == '>') quoted.remove_prefix(1);
        if (!joined.empty()) joined += ' ';
        joined += trim(quoted);
      }
      add(Block{.kind = BlockKind::Quote, .markup = inline_markup(joined, colours)});
    } else if (table_row(line) && i + 1 < lines.size() && delimiter_row(lines[i + 1], right)) {
      bool first = true;
      const std::size_t delimiter = i + 1;
      for (std::size_t j = i; j < lines.size() && blocks.size() < max_blocks; ++j) {
        if (j != delimiter && (trim(lines[j]).empty() || !table_row(lines[j]))) break;
        // Moved on before the delimiter row is skipped, so the outer loop resumes after the last
        // line taken, delimiter included.
        i = j + 1;
        if (j == delimiter) continue;
        Block row{.kind = BlockKind::TableRow, .first_row = first, .right_aligned = right};
        for (std::string_view cell : table_cells(lines[j])) {
          // The delimiter row fixes the column count: surplus cells are dropped here and missing
          // ones are filled as empty below, so `cells` and `right_aligned` keep the same length.
          if (row.cells.size() == right.size()) break;
          row.cells.push_back(inline_markup(cell, colours));
        }
        row.cells.resize(right.size());
        add(std::move(row));
        first = false;
      }
      blocks.back().last_row = true;
    } else {
      std::string joined(text);
      for (++i; i < lines.size() && !starts_block(lines[i]); ++i) {
        // A setext underline makes the paragraph a heading.
        const std::string_view next = trim(lines[i]);
        if (!next.empty() && next.find_first_not_of('=') == std::string_view::npos) {
          // The \x01 prefix carries the finding out of the loop; it is taken off again before the
          // heading is rendered.
          joined.insert(0, "\x01");
          ++i;
          break;
        }
        joined += ' ';
        joined += next;
      }
      if (!joined.empty() && joined[0] == '\x01') {
        add(Block{.kind = BlockKind::Heading, .level = 1, .markup = inline_markup(trim(joined.substr(1)), colours)});
      } else if (i < lines.size() && thematic_break(lines[i]) && trim(lines[i]).find_first_not_of('-') ==
                                                                       std::string_view::npos) {
        // A rule ended the paragraph loop, and one made of dashes alone underlines the text
        // instead, so it is consumed here. "***" or "- - -" stays in place and becomes a rule in
        // the next round.
        add(Block{.kind = BlockKind::Heading, .level = 2, .markup = inline_markup(joined, colours)});
        ++i;
      } else {
        add(Block{.kind = BlockKind::Paragraph, .markup = inline_markup(joined, colours)});
      }
    }
  }
  // Whether an item ends its list depends on the block after it, so this needs a second pass. An
  // item cut off by the block limit counts as the last.
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    if (blocks[b].kind != BlockKind::ListItem) continue;
    blocks[b].last_in_group = b + 1 == blocks.size() || blocks[b + 1].kind != BlockKind::ListItem;
  }
  return blocks;
}

Result<std::string> read_note_head(const std::string& path, std::size_t max_bytes) {
  if (has_nul(path)) return fail("the path holds a NUL byte");
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, and O_NOCTTY
  // keeps a terminal from becoming the controlling one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return fail(errno_message(errno));
  // The one extra byte shows whether the file goes on past `max_bytes` without asking for its
  // size.
  std::string head(max_bytes + 1, '\0');
  std::size_t got = 0;
  while (got < head.size()) {
    const ssize_t n = ::read(fd, head.data() + got, head.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, because close may overwrite errno.
      const int error = errno;
      ::close(fd);
      return fail(errno_message(error));
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  head.resize(got);
  if (got <= max_bytes) return head;
  // More follows: keep whole lines, or whole characters when the head is one long line.
  head.resize(max_bytes);
  if (const auto newline = head.rfind('\n'); newline != std::string::npos) {
    head.resize(newline + 1);
    return head;
  }
  std::size_t lead = head.size();
  while (lead > 0 && (static_cast<unsigned char>(head[lead - 1]) & 0xC0) == 0x80) --lead;
  if (lead > 0) {
    // The last character started at lead - 1; it is dropped when the cut took part of it.
    const auto first = static_cast<unsigned char>(head[lead - 1]);
    // The lead byte tells how long the character should be. With E2 82 left of the three-byte E2
    // 82 AC, `lead` stops just after E2, two bytes are present where three are needed, and both
    // are dropped.
    const std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    if (head.size() - (lead - 1) < length) head.resize(lead - 1);
  }
  return head;
}

}  // namespace orvex::first_frame
