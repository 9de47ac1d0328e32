#pragma once

#include "lib/commands/dispatcher.hpp"

namespace orvex::commands {

// The theme profile, stylesheet and backdrop commands and the system font list.
void register_appearance_commands(CommandRegistry& registry);

}  // namespace orvex::commands
