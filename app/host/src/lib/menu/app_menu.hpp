// The application menu: its items, and what a click on one of them does. The
// host handles quit, new window, settings and about itself; every other action
// goes to one main or editor window as "orvex://menu".
#pragma once

#include <string>

#include "lib/app_state/app_state.hpp"
#include "shell/app.hpp"
#include "shell/menu.hpp"

namespace orvex {

// The four submenus "Orvex", "File", "Edit" and "View" with their items in order.
shell::MenuBar build_menu();

// Runs the menu item `id`; standard items and unknown ids do nothing here.
void handle_menu_event(shell::App& app, AppState& state, const std::string& id);

// "about" and "settings" open their windows; any other action goes to the
// focused main or editor window (else any one of them) and is dropped when none exists.
void emit_menu_action(shell::App& app, const std::string& action);

}  // namespace orvex
