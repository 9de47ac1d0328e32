#include "lib/windows/app_windows.hpp"

namespace orvex {

std::atomic<std::uint64_t> EDITOR_WINDOW_COUNTER{1};

bool is_editor_window_label(std::string_view label) { return label == "main" || label.starts_with("editor-"); }

StartupWebviewConfig startup_webview_config() {
  return StartupWebviewConfig{shell::Rgba{0xF7, 0xF2, 0xEB, 255}, std::nullopt};
}

Status build_app_window(shell::App& app, const std::string& label) {
  const StartupWebviewConfig startup = startup_webview_config();
  shell::WindowSpec spec;
  spec.label = label;
  spec.url = "index.html";
  spec.title = "Orvex";
  spec.width = 980;
  spec.height = 720;
  spec.min_size = std::make_pair(560, 420);
  spec.background = startup.background;
  spec.boot_script = startup.boot_script;
  auto built = app.build_window(spec);
  if (!built) return fail("failed to create window " + label + ": " + built.error());
  return {};
}

Result<std::string> open_new_window(shell::App& app) {
  const std::uint64_t number = EDITOR_WINDOW_COUNTER.fetch_add(1);
  const std::string label = "editor-" + std::to_string(number);
  auto built = build_app_window(app, label);
  if (!built) return std::move(built).take_error();
  (void)app.focus_window(label);
  return label;
}

std::optional<std::string> focused_editor_window(const shell::App& app) {
  std::optional<std::string> first;
  for (const auto& label : app.window_labels()) {
    if (!is_editor_window_label(label)) continue;
    if (app.is_window_focused(label)) return label;
    if (!first) first = label;
  }
  return first;
}

}  // namespace orvex
