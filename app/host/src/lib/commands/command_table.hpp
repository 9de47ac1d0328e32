// The table of every host command: its name, where it runs and the text a
// blocking command fails with when its work cannot complete.
#pragma once

#include <span>
#include <string_view>

namespace orvex::commands {

enum class RunClass {
  Loop,      // inside the dispatcher on the main thread
  Blocking,  // on the pool for blocking work
  Async,     // a task that answers later (network)
};

struct CommandInfo {
  std::string_view name;
  RunClass run;
  // For blocking commands: the failure text, "{}" standing for the pool's message.
  std::string_view failure_text;
  // True for a blocking command whose failed work answers false instead of an error.
  bool failure_answers_false = false;
};

std::span<const CommandInfo> command_table();

// The entry whose name equals `name` byte for byte, or null.
const CommandInfo* find_command(std::string_view name);

}  // namespace orvex::commands
