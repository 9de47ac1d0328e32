#pragma once

#include "lib/commands/dispatcher.hpp"

namespace orvex::commands {

// "links_targets" and "links_resolve". Both scan a whole folder tree, so they
// run on the pool and answer from there, never holding up the main loop.
void register_link_commands(CommandRegistry& registry);

}  // namespace orvex::commands
