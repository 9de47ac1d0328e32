/*
 * Describes, builds and finds the program's windows. The *_spec functions only fill in a
 * WindowSpec, while the open and build functions fetch the start-up configuration for each new
 * window and pass the finished spec to the app. Editor windows get a new label each time; settings
 * and About have one fixed label each, by which an open window is found and brought forward
 * instead of built twice.
 */
#include "lib/windows/app_windows.hpp"

#include "common/percent.hpp"
#include "common/unicode.hpp"

namespace orvex {
namespace {

// Shared by the three specs, so each window starts with the same background and boot script for a
// given configuration.
void apply_startup(shell::WindowSpec& spec, const StartupWebviewConfig& startup) {
  spec.background = startup.background;
  spec.boot_script = startup.boot_script;
}

}  // namespace

std::atomic<std::uint64_t> EDITOR_WINDOW_COUNTER{1};

// Settings and About fall outside this test, which keeps them out of focused_editor_window's
// choice.
bool is_editor_window_label(std::string_view label) { return label == "main" || label.starts_with("editor-"); }

shell::WindowSpec editor_window_spec(const std::string& label, const StartupWebviewConfig& startup) {
  shell::WindowSpec spec;
  spec.label = label;
  spec.url = "index.html";
  spec.title = "Orvex";
  spec.width = 980;
  spec.height = 720;
  spec.min_size = std::make_pair(560, 420);
  apply_startup(spec, startup);
  return spec;
}

shell::WindowSpec settings_window_spec(const std::optional<std::string>& category, const std::string& source_label,
                                       const StartupWebviewConfig& startup) {
  shell::WindowSpec spec;
  spec.label = "settings";
  // The values come from pages; encoding them keeps "&" or "#" from changing the route.
  spec.url = "index.html?settingsWindow=1&sourceWindowLabel=" + percent_encode(source_label);
  // The category is trimmed before it is encoded: " a&b " adds "&category=a%26b", while a blank
  // one adds no parameter.
  if (category) {
    const std::string_view trimmed = trim_unicode_whitespace(*category);
    if (!trimmed.empty()) spec.url += "&category=" + percent_encode(trimmed);
  }
  spec.title = "Settings";
  spec.width = 920;
  spec.height = 680;
  spec.min_size = std::make_pair(760, 520);
  apply_startup(spec, startup);
  return spec;
}

shell::WindowSpec about_window_spec(const StartupWebviewConfig& startup) {
  shell::WindowSpec spec;
  spec.label = "about";
  spec.url = "index.html?aboutWindow=1";
  spec.title = "About Orvex";
  spec.width = 320;
  spec.height = 320;
  spec.resizable = false;
  spec.minimizable = false;
  spec.maximizable = false;
  apply_startup(spec, startup);
  return spec;
}

Status build_app_window(shell::App& app, const std::string& label) {
  auto built = app.build_window(editor_window_spec(label, with_startup_webview_config()));
  if (!built) return fail("failed to create window " + label + ": " + built.error());
  return {};
}

Result<std::string> open_new_window(shell::App& app) {
  // fetch_add answers the value before the increment, so the first call gets 1 and "editor-1", the
  // next "editor-2". Being atomic, it gives calls on different threads different numbers.
  const std::uint64_t number = EDITOR_WINDOW_COUNTER.fetch_add(1);
  const std::string label = "editor-" + std::to_string(number);
  auto built = build_app_window(app, label);
  if (!built) return std::move(built).take_error();
  (void)app.focus_window(label);
  return label;
}

Status open_settings_window(shell::App& app, const std::optional<std::string>& category,
                            const std::string& source_label) {
  // An open window was given its category and source label in its URL when it was built, so a new
  // request reaches it as an event instead. The category is sent as given, or as null when there
  // is none.
  if (app.has_window("settings")) {
    (void)app.show_window("settings");
    (void)app.focus_window("settings");
    app.emit_to("settings", "settings_open_requested",
                Json{{"category", category ? Json(*category) : Json(nullptr)}, {"sourceWindowLabel", source_label}});
    return {};
  }
  // The label in the spec must stay "settings": the calls below and the has_window test above find
  // the window by it.
  auto built = app.build_window(settings_window_spec(category, source_label, with_startup_webview_config()));
  if (!built) return fail("failed to create settings window: " + built.error());
  (void)app.center_window("settings");
  (void)app.show_window("settings");
  (void)app.focus_window("settings");
  return {};
}

Status open_about_window(shell::App& app) {
  // This window takes no parameters, so an open one needs no event, only showing and focusing.
  if (app.has_window("about")) {
    (void)app.show_window("about");
    (void)app.focus_window("about");
    return {};
  }
  auto built = app.build_window(about_window_spec(with_startup_webview_config()));
  if (!built) return fail("failed to create about window: " + built.error());
  (void)app.center_window("about");
  (void)app.show_window("about");
  (void)app.focus_window("about");
  return {};
}

// One pass does both jobs: a focused editor window returns at once, and the first editor label met
// is kept as the fallback. With "main", a focused "settings" and "editor-2" in that order, the
// answer is "main".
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
