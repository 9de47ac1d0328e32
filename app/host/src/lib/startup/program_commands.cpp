/*
 * Fills one command registry by calling the registration function of each feature in turn. The
 * features share nothing here but the registry.
 */
#include "lib/startup/program_commands.hpp"

#include "bridge/bridge_commands.hpp"
#include "lib/app_state/app_state_commands.hpp"
#include "lib/appearance/appearance_commands.hpp"
#include "lib/documents/document_commands.hpp"
#include "lib/folders/folder_commands.hpp"
#include "lib/links/link_commands.hpp"
#include "lib/opener/open_commands.hpp"
#include "lib/quick_open/quick_open_commands.hpp"
#include "lib/settings/settings_commands.hpp"
#include "lib/updates/update_commands.hpp"
#include "lib/windows/window_commands.hpp"

namespace orvex {

// run() calls this before the registry is handed to the shell hooks as const, so a new feature has
// to be added here for its commands to be found by dispatch.
void register_program_commands(commands::CommandRegistry& registry) {
  commands::register_app_state_commands(registry);
  commands::register_settings_commands(registry);
  commands::register_document_commands(registry);
  commands::register_folder_commands(registry);
  commands::register_dialog_commands(registry);
  commands::register_link_commands(registry);
  commands::register_window_commands(registry);
  commands::register_open_commands(registry);
  // Unlike the others, the updater gets its configuration passed in at registration.
  commands::register_update_commands(registry, commands::builtin_updater_config());
  commands::register_quick_open_commands(registry);
  bridge::register_bridge_commands(registry);
  commands::register_appearance_commands(registry);
}

}  // namespace orvex
