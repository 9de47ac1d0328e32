// The first frame of a window that opens a note: until the page has painted the note, the host
// draws the note's first screen itself (read-only, in the page's colours, fonts and margins), so
// the text shows as soon as the window maps. This part is plain C++: which blocks of the note are
// drawn, their inline styling as Pango markup, and the note's head read from disk. The drawing and
// the hand-over to the page are the shell's (shell/gtk_first_frame.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace orvex::first_frame {

enum class BlockKind { Heading, Paragraph, ListItem, Quote, Code, TableRow, Rule };

struct Block {
  BlockKind kind = BlockKind::Paragraph;
  int level = 0;              // headings: 1 to 6; list items: nesting depth from 0
  bool task = false;          // list items with a box
  bool checked = false;
  std::string bullet;         // list items without a box: "•" or the number ("3.")
  bool first_row = false;     // table rows: the header row
  bool last_row = false;      // table rows: the table's last row
  bool last_in_group = true;  // list items and code lines: the last of their list or fence
  std::string markup;         // Pango markup of the text (code: the line, escaped)
  std::vector<std::string> cells;  // table rows: each cell's markup
  std::vector<bool> right_aligned;  // table rows: per column, from the delimiter row
};

// Colours of the inline markup (links show in the accent colour, underlined).
struct InlineColours {
  std::string link = "#8e6024";
  std::string code_background = "#e6e1da";
};

// The note's first blocks (after a frontmatter block, which the page does not show either), at
// most `max_blocks`. Never fails: text it does not know shows as paragraphs.
std::vector<Block> note_blocks(std::string_view markdown, std::size_t max_blocks, const InlineColours& colours = {});

// One line of inline markdown as Pango markup: emphasis, strong, strikethrough, code spans, links
// and images (their text), with every other character escaped.
std::string inline_markup(std::string_view text, const InlineColours& colours = {});

// The first `max_bytes` of the file at `path`, cut back to the last whole line (or the last whole
// UTF-8 character when there is no line break). Reads nothing more, so a large note costs no more
// than a small one.
Result<std::string> read_note_head(const std::string& path, std::size_t max_bytes);

}  // namespace orvex::first_frame
