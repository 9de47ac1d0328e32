#include "shell/call_message.hpp"

namespace orvex::shell {
namespace {

// The deepest nesting of the JSON text, counted without parsing it (strings skipped).
std::size_t nesting_depth(std::string_view text) {
  std::size_t depth = 0, deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

Result<Json> parse_call_args(std::string_view cmd, std::string_view text) {
  const std::string prefix = "invalid args for command `" + std::string(cmd) + "`: ";
  // The parser itself copes with any depth, but answers and logs print the value recursively.
  if (nesting_depth(text) > kMaxCallArgsDepth) {
    return fail(prefix + "nested deeper than " + std::to_string(kMaxCallArgsDepth) + " levels");
  }
  auto parsed = parse_json_strict(text);
  if (!parsed) return fail(prefix + parsed.error());
  return std::move(*parsed);
}

void CallSequence::submit(Step step) {
  waiting_.push_back(std::move(step));
  if (!busy_ && !running_) run_waiting();
}

void CallSequence::resume() {
  busy_ = false;
  run_waiting();
}

void CallSequence::run_waiting() {
  // A call submitted by a step that is running waits for the loop below.
  running_ = true;
  while (!busy_ && !waiting_.empty()) {
    Step step = std::move(waiting_.front());
    waiting_.pop_front();
    busy_ = !step();
  }
  running_ = false;
}

std::string window_title_for_display(std::string_view title) {
  if (title.size() <= kMaxWindowTitleBytes) return std::string(title);
  std::size_t end = kMaxWindowTitleBytes;
  while (end > 0 && (static_cast<unsigned char>(title[end]) & 0xC0) == 0x80) --end;  // not inside a character
  return std::string(title.substr(0, end));
}

}  // namespace orvex::shell
