// The program's windows: the main and numbered editor windows, the settings
// window and the About window, their labels and the choice of one editor window.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "lib/windows/startup_webview.hpp"
#include "shell/app.hpp"

namespace orvex {

// Numbers of "editor-N" windows; the first is 1, numbers are never reused (a
// failed build uses up its number too).
extern std::atomic<std::uint64_t> EDITOR_WINDOW_COUNTER;

// "main", or a label that begins with "editor-".
bool is_editor_window_label(std::string_view label);

// The window descriptions, each with the given start-up configuration.
shell::WindowSpec editor_window_spec(const std::string& label, const StartupWebviewConfig& startup);
// `category` is used only when it is not blank; both values are percent-encoded in the URL.
shell::WindowSpec settings_window_spec(const std::optional<std::string>& category, const std::string& source_label,
                                       const StartupWebviewConfig& startup);
shell::WindowSpec about_window_spec(const StartupWebviewConfig& startup);

// Builds an editor-kind window labelled `label`; fails with "failed to create window {label}: {error}".
Status build_app_window(shell::App& app, const std::string& label);

// Builds the next numbered editor window and focuses it; answers its label or the builder's message.
Result<std::string> open_new_window(shell::App& app);

// Shows and focuses the settings window, telling an open one about the request
// with "settings_open_requested"; fails with "failed to create settings window: {error}".
Status open_settings_window(shell::App& app, const std::optional<std::string>& category,
                            const std::string& source_label);

// Shows and focuses the About window; fails with "failed to create about window: {error}".
Status open_about_window(shell::App& app);

// The focused main or editor window, else the first one, else none.
std::optional<std::string> focused_editor_window(const shell::App& app);

}  // namespace orvex
