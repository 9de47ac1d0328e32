// Routing documents opened from outside to windows, and the deferred main window.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lib/app_state/app_state.hpp"
#include "shell/app.hpp"

namespace orvex {

// Sends an opened document to the focused main or editor window, or queues it
// for "main" and builds, shows and focuses that window.
void emit_open_file(shell::App& app, AppState& state, const std::string& path);

// Requests the main window 500 ms from now; the check runs on the main thread.
void schedule_deferred_main_window(shell::App& app, std::shared_ptr<AppState> state);
// The check the deferred request runs; shows the main window unless it became unnecessary.
void run_deferred_main_window_check(shell::App& app, AppState& state);

// The first URL that is a file:// URL of an existing editable document, as a local path.
std::optional<std::string> first_openable_document(const std::vector<std::string>& urls);

// Quitting and relaunching the program.
void quit_app(shell::App& app, AppState& state);
void relaunch_app(shell::App& app, AppState& state);

}  // namespace orvex
