// What the bridge reads from a page's call before dispatching it: the arguments' JSON text and
// the window title it hands to the window system.
#include <gtest/gtest.h>

#include <string>

#include "shell/call_message.hpp"

namespace orvex::shell {
namespace {

std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(CallArgs, ParsesJsonTextAndRefusesWhatCannotBeAnswered) {
  struct Case {
    std::string text;
    std::string error;  // empty: parses
  };
  const std::string prefix = "invalid args for command `c`: ";
  const Case cases[] = {
      {R"({"path":"/a.md","n":[1,{"x":null}]})", ""},
      {R"({"s":"[[[[[[ not nesting ]]] \" {{"})", ""},
      {"{\"a\":" + nested(kMaxCallArgsDepth - 1) + "}", ""},
      {"{\"a\":" + nested(kMaxCallArgsDepth) + "}", prefix + "nested deeper than 256 levels"},
      {nested(100000), prefix + "nested deeper than 256 levels"},
      {R"({"a":1,"a":2})", prefix + "duplicate field `a`"},
      {"[1,2]", ""},  // not an object: the dispatcher answers that, after looking the command up
  };
  for (const auto& c : cases) {
    auto parsed = parse_call_args("c", c.text);
    EXPECT_EQ(parsed.ok() ? "" : parsed.error(), c.error) << c.text.substr(0, 80);
  }
  EXPECT_FALSE(parse_call_args("c", "{").ok());
}

TEST(WindowTitle, KeepsShortTitlesAndCutsLongOnesAtACharacter) {
  EXPECT_EQ(window_title_for_display("note.md"), "note.md");
  const std::string huge(16 * 1024 * 1024, 'x');
  EXPECT_EQ(window_title_for_display(huge).size(), kMaxWindowTitleBytes);
  // "é" is two bytes; 1023 "a" then "é" would be cut inside the "é".
  const std::string accented = std::string(kMaxWindowTitleBytes - 1, 'a') + "é" + "tail";
  EXPECT_EQ(window_title_for_display(accented), std::string(kMaxWindowTitleBytes - 1, 'a'));
}

}  // namespace
}  // namespace orvex::shell
