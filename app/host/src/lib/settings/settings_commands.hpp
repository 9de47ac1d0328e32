#pragma once

#include "lib/commands/dispatcher.hpp"

namespace orvex::commands {

// "settings_get" and "settings_set"; a successful set sends "settings_changed" to every window.
void register_settings_commands(CommandRegistry& registry);

}  // namespace orvex::commands
