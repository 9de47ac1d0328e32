#include "lib/commands/dispatcher.hpp"

namespace orvex::commands {

void register_all_commands(CommandRegistry& registry) {
  (void)registry;
}

}  // namespace orvex::commands
