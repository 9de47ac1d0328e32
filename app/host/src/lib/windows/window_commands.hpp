// Commands that open and title windows: "create_editor_window",
// "app_open_settings", "app_open_about" and "app_set_window_title".
#pragma once

#include "lib/commands/dispatcher.hpp"

namespace orvex::commands {

void register_window_commands(CommandRegistry& registry);

}  // namespace orvex::commands
