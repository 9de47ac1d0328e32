// "updates_check" and "updates_download_and_install": run on the pool, so the
// event loop stays free while the network work goes on.
#pragma once

#include "lib/commands/dispatcher.hpp"
#include "lib/updates/updater.hpp"

namespace orvex::commands {

// The updater settings of this program: the built-in endpoint and key, the
// program's version, and the program file as it is at start-up.
updates::UpdaterConfig builtin_updater_config();

void register_update_commands(CommandRegistry& registry, updates::UpdaterConfig config);

}  // namespace orvex::commands
