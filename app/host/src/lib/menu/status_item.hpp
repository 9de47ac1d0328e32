// The status item: lives on when the last window closes, so its menu is how the
// user gets a window back or quits. Nothing depends on the desktop showing it.
#pragma once

#include <string>

#include "common/result.hpp"
#include "lib/managed_state.hpp"
#include "shell/app.hpp"
#include "shell/menu.hpp"

namespace orvex {

// id "orvex-status", tooltip "Orvex", the template icon, and the menu
// "New Window", separator, "Settings...", "Quit Orvex".
shell::StatusItemSpec status_item_spec();

// Installs the status item with `handle_status_item_event` as its click handler;
// fails with the shell's message (e.g. an icon that cannot be decoded).
Status install_status_item(shell::App& app, ManagedState& state);

void handle_status_item_event(shell::App& app, AppState& state, const std::string& id);

// The 44 by 44 RGBA PNG of the status item's icon.
const std::vector<std::uint8_t>& status_item_icon_png();

}  // namespace orvex
