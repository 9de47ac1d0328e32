// Start-up steps owned by other modules, called by the setup hook in order.
#pragma once

#include <map>
#include <string>

#include "common/result.hpp"
#include "lib/managed_state.hpp"
#include "shell/app.hpp"
#include "shell/scheme.hpp"

namespace orvex {

// Moves legacy settings and theme locations into place; failures are dropped.
void run_startup_migrations();
// Starts the thread that reports changes of theme stylesheets on disk.
void spawn_theme_stylesheets_watcher(shell::App& app);
// URI schemes served besides the program's pages and local files.
std::map<std::string, shell::SchemeHandler> startup_extra_schemes();

}  // namespace orvex
