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

// A window's calls: one whose arguments are parsed on a worker holds back the calls after it,
// which then run in the order they came; calls before it were not held.
TEST(CallSequence, CallsAfterOneParsedElsewhereWaitAndKeepTheirOrder) {
  CallSequence calls;
  std::string ran;
  auto now = [&](char name) { return [&ran, name] { ran += name; return true; }; };
  auto elsewhere = [&](char name) { return [&ran, name] { ran += name; return false; }; };
  calls.submit(now('a'));
  calls.submit(elsewhere('B'));
  calls.submit(now('c'));
  calls.submit(elsewhere('D'));
  calls.submit(now('e'));
  EXPECT_EQ(ran, "aB");
  EXPECT_EQ(calls.waiting(), 3u);
  calls.resume();  // B went on: c runs, then D goes elsewhere in its turn
  EXPECT_EQ(ran, "aBcD");
  calls.resume();
  EXPECT_EQ(ran, "aBcDe");
  EXPECT_EQ(calls.waiting(), 0u);
  calls.submit(now('f'));
  EXPECT_EQ(ran, "aBcDef");
}

// A call made while another runs (the dispatcher answering at once, say) runs after it.
TEST(CallSequence, ACallSubmittedWhileOneRunsRunsAfterIt) {
  CallSequence calls;
  std::string ran;
  calls.submit([&] {
    calls.submit([&] { ran += "inner"; return true; });
    ran += "outer,";
    return true;
  });
  EXPECT_EQ(ran, "outer,inner");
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
