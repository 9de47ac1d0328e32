// The program's host commands: each feature registers its own declarations here,
// at start-up.
#pragma once

#include "lib/commands/dispatcher.hpp"

namespace orvex {

void register_program_commands(commands::CommandRegistry& registry);

}  // namespace orvex
