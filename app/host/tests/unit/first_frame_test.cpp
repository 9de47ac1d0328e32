/*
 * Tests how the start of a note becomes a list of styled blocks, and how the settings become the
 * fonts, sizes and colours drawn with them. Block splitting, inline markup and the bounded read of
 * a file's head are each tested alone first. Later tests go through first_frame_for_note, which
 * joins blocks and look in one optional frame. The FirstFrameLook tests take their expected values
 * from a JSON fixture, with frame_for building the startup config from the settings under test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "first_frame/first_frame.hpp"
#include "lib/windows/first_frame_note.hpp"
#include "support/temp_dir.hpp"

namespace orvex {
namespace {

using first_frame::Block;
using first_frame::BlockKind;
using testing::TempDir;
using testing::read_file;
namespace fs = std::filesystem;

// A block as "<kind><level> <markup>", e.g. "h2 Title", "li0 item", "task+ done", "row* a|b".
std::string describe(const Block& block) {
  // Only the fields that matter for a kind reach the text, so a test that cares about another
  // field must read the Block itself.
  switch (block.kind) {
    case BlockKind::Heading: return "h" + std::to_string(block.level) + " " + block.markup;
    case BlockKind::Paragraph: return "p " + block.markup;
    case BlockKind::ListItem:
      // The task check comes before the plain form and leaves the level out, so "- [x] done" reads
      // "task+ done" whatever its depth.
      if (block.task) return std::string("task") + (block.checked ? "+ " : "- ") + block.markup;
      return "li" + std::to_string(block.level) + " " + block.markup;
    case BlockKind::Quote: return "quote " + block.markup;
    case BlockKind::Code: return "code " + block.markup;
    case BlockKind::Rule: return "rule";
    case BlockKind::TableRow: {
      std::string row = block.first_row ? "row* " : "row ";
      for (std::size_t i = 0; i < block.cells.size(); ++i) {
        // The same index reads both vectors, so right_aligned needs an entry for every cell. Cells
        // A and B with the second right-aligned give "A|B>".
        row += (i ? "|" : "") + block.cells[i] + (block.right_aligned[i] ? ">" : "");
      }
      return row;
    }
  }
  // Reached only when kind holds none of the values listed above.
  return "?";
}

// The default of 50 is far above the four blocks the largest table case yields, so the limit plays
// a part only where a test passes its own.
std::vector<std::string> describe_all(std::string_view markdown, std::size_t max_blocks = 50) {
  std::vector<std::string> out;
  for (const Block& block : first_frame::note_blocks(markdown, max_blocks)) out.push_back(describe(block));
  return out;
}

TEST(FirstFrameBlocks, DrawsTheBlocksThePageShowsInOrder) {
  struct Case {
    std::string_view markdown;
    std::vector<std::string> blocks;
  };
  // Leading front matter yields no block, and "---" directly under text makes that text an h2.
  // Each fenced line is a block of its own, so the blank line inside the fence shows as "code "
  // with empty markup. A line with bars is a table row only when a delimiter row follows; "a | b"
  // alone stays a paragraph.
  const Case cases[] = {
      {"# Title #\n\nSome text\nwrapped on.\n", {"h1 Title", "p Some text wrapped on."}},
      {"---\ntitle: x\n---\nBody\n", {"p Body"}},
      {"Setext\n===\nTwo\n---\n", {"h1 Setext", "h2 Two"}},
      {"- one\n  still one\n- [ ] open\n- [x] done\n1. first\n", {"li0 one still one", "task- open", "task+ done", "li0 first"}},
      {"> quoted\n> more\n\n***\n", {"quote quoted more", "rule"}},
      {"```sh\nrm -rf <x>\n\n```\nafter\n", {"code rm -rf &lt;x&gt;", "code ", "p after"}},
      {"| A | B |\n|---|--:|\n| 1 | 2 |\nnext\n", {"row* A|B>", "row 1|2>", "p next"}},
      {"a | b\n\nno table\n", {"p a | b", "p no table"}},
      {"#hashtag is text\n", {"p #hashtag is text"}},
  };
  for (const Case& c : cases) EXPECT_EQ(describe_all(c.markdown), c.blocks) << c.markdown;
}

TEST(FirstFrameBlocks, StopsAtTheLimitEvenInsideAFenceOrTable) {
  // The limit counts blocks, not lines of markdown. Below, a fence of four lines stops at 3, and a
  // table with a header and three body rows stops at 2.
  EXPECT_EQ(describe_all("a\n\nb\n\nc\n", 2), (std::vector<std::string>{"p a", "p b"}));
  EXPECT_EQ(first_frame::note_blocks("```\n1\n2\n3\n4\n", 3).size(), 3u);
  EXPECT_EQ(first_frame::note_blocks("|a|\n|-|\n|1|\n|2|\n|3|\n", 2).size(), 2u);
}

TEST(FirstFrameInline, StylesSpansAndEscapesEverythingElse) {
  // The first colour ends up as the foreground of links, the second as the background of code
  // spans.
  const first_frame::InlineColours colours{"#123456", "#eeeeee"};
  // Markers that cannot pair stay as text: spaced asterisks, underscores inside a word, an
  // unclosed bold. Double backticks let a single one stand inside the span. An image shows its
  // alternative text and a wiki link the part after the bar. Where markers cross, as in the "b* c"
  // case, the bold span still closes inside the italic one, so the result nests. The control
  // character 0x07 is dropped, not escaped.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a **b** and *c* and ~~d~~", "a <b>b</b> and <i>c</i> and <s>d</s>"},
      {"2 * 3 * 4 and snake_case_name", "2 * 3 * 4 and snake_case_name"},
      {"**never closed", "**never closed"},
      {"<script>&\"'", "&lt;script&gt;&amp;&quot;&apos;"},
      {"`a<b` and ``x`y``", "<span font_family=\"monospace\" background=\"#eeeeee\">a&lt;b</span> and "
                            "<span font_family=\"monospace\" background=\"#eeeeee\">x`y</span>"},
      {"see [the *list*](http://e/?a=1&b=2)", "see <span foreground=\"#123456\" underline=\"single\">the <i>list</i></span>"},
      {"![a picture](p.png) [[Note|shown]] [x]", "a picture <span foreground=\"#123456\" underline=\"single\">shown</span> [x]"},
      {"\\*not em\\* and \\\\", "*not em* and \\"},
      {"*a **b* c**", "<i>a <b>b* c</b></i>"},
      {"bell\x07", "bell"},
  };
  for (const auto& [text, markup] : cases) EXPECT_EQ(first_frame::inline_markup(text, colours), markup) << text;
}

TEST(FirstFrameHead, ReadsAtMostTheLimitCutAtALineOrCharacter) {
  TempDir dir;
  struct Case {
    std::string content;
    std::size_t limit;
    std::string head;
  };
  // The limit is in bytes. A note that fits comes back whole; a longer one is cut after its last
  // complete line: 20 bytes end in "li", so the head stops after the 18 bytes of two lines. With
  // no line break to cut at, only a split character is dropped: 6 bytes of "a" and two three-byte
  // characters leave the second incomplete, so 4 bytes remain.
  const Case cases[] = {
      {"short\nnote", 100, "short\nnote"},
      {"line one\nline two\nline three", 20, "line one\nline two\n"},
      {"abcdef", 4, "abcd"},
      {"ab\xC3\xA9z", 3, "ab"},            // "é" cut in two: dropped
      {"ab\xC3\xA9z", 4, "ab\xC3\xA9"},    // "é" whole: kept
      {"a\xE2\x82\xAC\xE2\x82\xAC", 6, "a\xE2\x82\xAC"},
  };
  for (const Case& c : cases) {
    const std::string path = dir.write("note.md", c.content);
    auto head = first_frame::read_note_head(path, c.limit);
    // Must be an assertion that ends the test, because the next line dereferences the result.
    ASSERT_TRUE(head) << head.error();
    EXPECT_EQ(*head, c.head) << c.content;
  }
  // A file that cannot be read is a failed result, which callers can tell from an empty note.
  EXPECT_FALSE(first_frame::read_note_head(dir.str() + "/missing.md", 10));
}

StartupWebviewConfig light_startup(Json settings) {
  // The background is set by hand and not derived from the settings, so a test that also overrides
  // it in the settings should name the same colour.
  StartupWebviewConfig startup;
  startup.background = shell::Rgba{0xf7, 0xf2, 0xeb, 255};
  startup.settings = std::move(settings);
  return startup;
}

TEST(FirstFrameForNote, TakesTheLookFromTheSettings) {
  const Json settings = {{"fontSize", 18},
                         {"fullWidth", false},
                         {"typographyTheme", "dense-compact"},
                         {"textFont", "Inter"},
                         {"lightThemeOverrides", {{"background", "#f7f2eb"}, {"foreground", "#000000"}}}};
  const auto frame = first_frame_for_note("# Hi\n", "Hi.md", light_startup(settings));
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->tab_title, "Hi.md");
  EXPECT_EQ(frame->font_size, 18);
  EXPECT_FALSE(frame->full_width);
  EXPECT_FALSE(frame->source);
  EXPECT_EQ(frame->line_height, 1.48);
  EXPECT_EQ(frame->margin, 20);
  // rfind from position 0 can match only at the very start, so this is a prefix test: the chosen
  // font leads and fallbacks follow the comma.
  EXPECT_EQ(frame->text_font.rfind("\"Inter\", ", 0), 0u) << frame->text_font;
  EXPECT_EQ(frame->foreground, (shell::Rgba{0, 0, 0, 255}));
  // The chrome keeps the background unchanged. The surface checked next moves about 2.5% towards
  // the black text: 247 * 0.975 is 240.8, rounded to 241, or 0xf1.
  EXPECT_EQ(frame->chrome, (shell::Rgba{0xf7, 0xf2, 0xeb, 255}));
  // The page's note surface: the background with a touch of the text colour.
  EXPECT_EQ(frame->surface, (shell::Rgba{0xf1, 0xec, 0xe5, 255}));
  ASSERT_EQ(frame->blocks.size(), 1u);
  EXPECT_EQ(frame->blocks[0].markup, "Hi");
}

TEST(FirstFrameForNote, ShowsTheSourceInSourceModeAndNothingOverProperties) {
  const std::string note = "---\ntags: [a]\n---\n# Title <x>\n";
  // note_blocks skips front matter and goes on, but here a note with properties gives no frame at
  // all unless the source is shown.
  EXPECT_FALSE(first_frame_for_note(note, "n.md", light_startup(Json::object())));
  const auto source = first_frame_for_note(note, "n.md", light_startup(Json{{"editorViewMode", "source"}}));
  ASSERT_TRUE(source);
  EXPECT_TRUE(source->source);
  // In source mode each line is one block, front matter included, and the final line break adds no
  // fifth. Heading marks stay in the text, while angle brackets are still escaped.
  ASSERT_EQ(source->blocks.size(), 4u);
  EXPECT_EQ(source->blocks[0].markup, "---");
  EXPECT_EQ(source->blocks[3].markup, "# Title &lt;x&gt;");
  // Without settings the page's defaults apply.
  const auto plain = first_frame_for_note("text", "n.md", StartupWebviewConfig{});
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->font_size, 15);
  EXPECT_TRUE(plain->full_width);
}


// ---- The look, read from the table the front end's suite checks the page against too: a change on
// either side that the other does not follow fails one of the two suites.

Json first_frame_look() {
  // The path starts from this source file as named at compile time, so the source tree must be
  // present when the tests run. The four steps up lead from app/host/tests/unit to the top of the
  // tree.
  const fs::path fixture = fs::path(__FILE__).parent_path() / "../../../../tests/fixtures/first-frame-look.json";
  return Json::parse(read_file(fixture.string()));
}

// The frame for `settings` as the host builds it at start: background and appearance from the same
// settings, the system asked for neither.
std::optional<shell::FirstFrame> frame_for(const Json& settings, std::string_view note = "# H\n\n[link](x)\n") {
  // The default note gives exactly two blocks, a heading and a paragraph with a link; the theme
  // test counts them and reads the second.
  const Result<Json> loaded(settings);
  StartupWebviewConfig startup;
  // Both callbacks answer a fixed false, so the expected colours don't vary with the machine the
  // tests run on.
  startup.background = startup_background(loaded, [] { return false; });
  startup.dark = startup_is_dark(loaded, [] { return false; });
  startup.settings = settings;
  return first_frame_for_note(std::string(note), "n.md", startup);
}

std::string hex_of(const shell::Rgba& c) {
  // Room for "#", six digits and the closing null. Alpha is left out of the text.
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
  return text;
}

// "rgba(r, g, b, a)" laid over `under`, as the page's translucent lines show on its background.
std::string over(const std::string& rgba, const shell::Rgba& under) {
  // A non-fatal check is used because this function returns a string, which the fatal form does
  // not allow. The starting values keep the sums below defined when the text does not parse.
  double r = 0, g = 0, b = 0, a = 1;
  EXPECT_EQ(std::sscanf(rgba.c_str(), "rgba(%lf, %lf, %lf, %lf)", &r, &g, &b, &a), 4) << rgba;
  const auto channel = [&](double top, std::uint8_t bottom) {
    // Rounds to the nearest step, since a bare cast would cut downwards: black at 0.1 over 242 is
    // 217.8 and gives 218.
    return static_cast<std::uint8_t>(std::lround(a * top + (1 - a) * bottom));
  };
  return hex_of(shell::Rgba{channel(r, under.r), channel(g, under.g), channel(b, under.b), 255});
}

TEST(FirstFrameLook, EachTypographyPresetDrawsWithThePagesSizes) {
  const Json look = first_frame_look();
  // The exact count makes a preset added to the fixture show up here, and keeps an empty table
  // from passing the loop unchecked.
  ASSERT_EQ(look["typography"].size(), 4u);
  for (const auto& [id, preset] : look["typography"].items()) {
    const auto frame = frame_for(Json{{"typographyTheme", id}});
    ASSERT_TRUE(frame) << id;
    EXPECT_EQ(frame->line_height, preset["lineHeight"].get<double>()) << id;
    EXPECT_EQ(frame->heading_line_height, preset["headingLineHeight"].get<double>()) << id;
    for (int level = 0; level < 3; ++level) {
      EXPECT_EQ(frame->heading_sizes[level], preset["headingSizes"][level].get<double>()) << id << " h" << level + 1;
    }
    EXPECT_EQ(frame->measure, preset["measurePx"].get<double>()) << id;
    EXPECT_EQ(frame->margin, preset["marginPx"].get<double>()) << id;
  }
}

TEST(FirstFrameLook, FontsAndSizesFollowTheSettingsAsThePageReadsThem) {
  const Json look = first_frame_look();
  const Json& defaults = look["defaults"];
  // Empty settings must give what the fixture lists as defaults; the typography default is a name
  // that is looked up in the preset table.
  const auto plain = frame_for(Json::object());
  ASSERT_TRUE(plain);
  const Json& preset = look["typography"][defaults["typographyTheme"].get<std::string>()];
  EXPECT_EQ(plain->line_height, preset["lineHeight"].get<double>());
  EXPECT_EQ(plain->text_font, look["textFonts"][defaults["textFont"].get<std::string>()]);
  EXPECT_EQ(plain->code_font, look["codeFonts"][defaults["codeFont"].get<std::string>()]);
  EXPECT_EQ(plain->font_size, defaults["fontSize"].get<double>());
  EXPECT_EQ(plain->full_width, defaults["fullWidth"].get<bool>());
  for (const auto& [id, stack] : look["textFonts"].items()) {
    EXPECT_EQ(frame_for(Json{{"textFont", id}})->text_font, stack.get<std::string>()) << id;
  }
  for (const auto& [id, stack] : look["codeFonts"].items()) {
    EXPECT_EQ(frame_for(Json{{"codeFont", id}})->code_font, stack.get<std::string>()) << id;
  }
  // One setting is used for both fonts, and each side has its own expected stack.
  for (const auto& row : look["fontNames"]) {
    const auto frame = frame_for(Json{{"textFont", row["setting"]}, {"codeFont", row["setting"]}});
    EXPECT_EQ(frame->text_font, row["textFont"].get<std::string>()) << row["setting"];
    EXPECT_EQ(frame->code_font, row["codeFont"].get<std::string>()) << row["setting"];
  }
  // Each row pairs a setting with the size it must give. The setting is passed on as raw JSON, so
  // a row may hold any type.
  for (const auto& row : look["fontSizes"]) {
    EXPECT_EQ(frame_for(Json{{"fontSize", row[0]}})->font_size, row[1].get<double>()) << row[0];
  }
}

TEST(FirstFrameLook, ThemeColoursMixAsThePagesDo) {
  const Json look = first_frame_look();
  // A lower bound, so themes can be added to the fixture without touching this test.
  ASSERT_GE(look["themes"].size(), 5u);
  for (const auto& row : look["themes"]) {
    const std::string name = row["name"];
    const Json& colours = row["colours"];
    const auto frame = frame_for(row["settings"]);
    ASSERT_TRUE(frame) << name;
    // Colours are compared as text, so the fixture must write them as lower-case "#rrggbb". The
    // subtle border is the exception: it is translucent there and is flattened over the chrome
    // first.
    EXPECT_EQ(hex_of(frame->chrome), colours["background"]) << name;
    EXPECT_EQ(hex_of(frame->foreground), colours["foreground"]) << name;
    EXPECT_EQ(hex_of(frame->surface), colours["surface"]) << name;
    EXPECT_EQ(hex_of(frame->rule), colours["border"]) << name;
    EXPECT_EQ(hex_of(frame->chrome_line), over(colours["borderSubtle"], frame->chrome)) << name;
    EXPECT_EQ(hex_of(frame->muted), colours["muted"]) << name;
    // Links show in the link colour: the second block is "[link](x)".
    ASSERT_EQ(frame->blocks.size(), 2u) << name;
    EXPECT_NE(frame->blocks[1].markup.find("foreground=\"" + colours["link"].get<std::string>() + "\""), std::string::npos)
        << name << ": " << frame->blocks[1].markup;
  }
}

}  // namespace
}  // namespace orvex
