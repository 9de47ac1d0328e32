/*
 * Adds the commands for taking a window's pending document and for relaunching the program to the
 * registry.
 */
#pragma once

#include "lib/commands/dispatcher.hpp"

namespace orvex::commands {

void register_app_state_commands(CommandRegistry& registry);

}  // namespace orvex::commands
