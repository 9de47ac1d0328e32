// Building the program's windows: the main and numbered editor windows.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "shell/app.hpp"

namespace orvex {

// Numbers of "editor-N" windows; the first is 1, numbers are never reused.
extern std::atomic<std::uint64_t> EDITOR_WINDOW_COUNTER;

bool is_editor_window_label(std::string_view label);

// The background colour and boot script every window starts with.
struct StartupWebviewConfig {
  shell::Rgba background;
  std::optional<std::string> boot_script;
};
StartupWebviewConfig startup_webview_config();

// Builds an editor-kind window labelled `label`; fails with "failed to create window {label}: {error}".
Status build_app_window(shell::App& app, const std::string& label);

// Builds the next numbered editor window and focuses it; answers its label or the failure.
Result<std::string> open_new_window(shell::App& app);

// The focused main or editor window, else the first one, else none.
std::optional<std::string> focused_editor_window(const shell::App& app);

}  // namespace orvex
