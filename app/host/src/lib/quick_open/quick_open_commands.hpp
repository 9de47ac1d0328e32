#pragma once

#include "lib/commands/dispatcher.hpp"

namespace orvex::commands {

// "quick_open_set_scope", "quick_open_search" and "quick_open_record_open", and
// the two daily-notes commands. All run on the main loop and answer at once.
void register_quick_open_commands(CommandRegistry& registry);

}  // namespace orvex::commands
