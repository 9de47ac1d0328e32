// "app_open_path", "app_open_external" and "app_reveal_in_finder".
#pragma once

#include "lib/commands/dispatcher.hpp"

namespace orvex::commands {

void register_open_commands(CommandRegistry& registry);

}  // namespace orvex::commands
