#pragma once

#include "lib/commands/dispatcher.hpp"

namespace orvex::commands {

// "list_folder_entries", "markdown_drop_resolve" and "markdown_drop_can_accept".
void register_folder_commands(CommandRegistry& registry);

// The five file dialogs: each is shown on the main loop through the shell's
// dialog provider and answers when the user closes it; creating the chosen
// note or canvas runs on the pool.
void register_dialog_commands(CommandRegistry& registry);

}  // namespace orvex::commands
