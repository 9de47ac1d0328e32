/*
 * Fills one registry with the commands of the separate features, each of which adds its own
 * declarations, so that the dispatcher can find them by name.
 */
#include "bridge/bridge_commands.hpp"
#include "lib/app_state/app_state_commands.hpp"
#include "lib/appearance/appearance_commands.hpp"
#include "lib/commands/dispatcher.hpp"
#include "lib/documents/document_commands.hpp"
#include "lib/folders/folder_commands.hpp"
#include "lib/links/link_commands.hpp"
#include "lib/opener/open_commands.hpp"
#include "lib/quick_open/quick_open_commands.hpp"
#include "lib/settings/settings_commands.hpp"
#include "lib/updates/update_commands.hpp"
#include "lib/windows/window_commands.hpp"

namespace orvex::commands {

// Call this once per registry: a second call would declare the same names again, and `add` throws
// on a repeated name. The order here is also the order in which `commands()` lists them.
void register_all_commands(CommandRegistry& registry) {
  register_app_state_commands(registry);
  register_settings_commands(registry);
  register_document_commands(registry);
  register_folder_commands(registry);
  register_dialog_commands(registry);
  register_link_commands(registry);
  register_window_commands(registry);
  register_open_commands(registry);
  register_update_commands(registry, builtin_updater_config());
  register_quick_open_commands(registry);
  bridge::register_bridge_commands(registry);
  register_appearance_commands(registry);
}

}  // namespace orvex::commands
