// The desktop shell as the rest of the host sees it: windows with web views,
// events to pages, the main-loop hand-over and the blocking pool, and the
// process's exit. GtkShell (the gtk_*.cpp files) implements it; tests use a fake.
//
// Unless a method says otherwise it must be called on the main (event-loop)
// thread, and failures come back as the message string of a Status.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"
#include "shell/dialogs.hpp"
#include "shell/menu.hpp"

namespace orvex::shell {

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Rgba&) const = default;
};

struct WindowSpec {
  std::string label;
  std::string url;  // page URL relative to the program's origin, e.g. "index.html?aboutWindow=1"
  std::string title;
  int width = 800;
  int height = 600;
  std::optional<std::pair<int, int>> min_size;
  bool resizable = true;
  bool minimizable = true;
  bool maximizable = true;
  bool closable = true;
  Rgba background;
  // Runs at document start in the top frame, before the page's own scripts.
  std::optional<std::string> boot_script;
};

class App {
 public:
  virtual ~App() = default;

  // Builds and registers a window; fails when the label is taken or the window cannot be built.
  virtual Status build_window(const WindowSpec& spec) = 0;
  virtual bool has_window(std::string_view label) const = 0;
  // Labels of the open windows, in the order they were built.
  virtual std::vector<std::string> window_labels() const = 0;
  virtual bool is_window_focused(std::string_view label) const = 0;
  virtual bool is_window_visible(std::string_view label) const = 0;
  virtual Status show_window(std::string_view label) = 0;
  virtual Status focus_window(std::string_view label) = 0;
  virtual Status center_window(std::string_view label) = 0;
  virtual Status set_window_title(std::string_view label, std::string_view title) = 0;
  // Asks the window to close as its close button would.
  virtual Status close_window(std::string_view label) = 0;
  // Closes the window at once.
  virtual Status destroy_window(std::string_view label) = 0;
  // Number of live web views (one per window).
  virtual std::size_t web_view_count() const = 0;

  // Delivers an event to one window's page, or to every window's page.
  virtual void emit_to(std::string_view label, std::string_view event, const Json& payload) = 0;
  virtual void emit_all(std::string_view event, const Json& payload) = 0;

  // Any thread: runs `task` on the main thread soon.
  virtual void post_to_main(std::function<void()> task) = 0;
  // Any thread: runs `task` on the pool for blocking work.
  virtual void run_blocking(std::function<void()> task) = 0;

  // Asks the shell to end the process with `status`, or to start the program
  // anew and end this process. Both raise the exit-requested run event first.
  virtual void request_exit(int status) = 0;
  virtual void request_restart() = 0;

  // Installs the status item, which lives until the process ends; `on_click`
  // gets the id of the menu item clicked. Fails when the icon cannot be decoded.
  // Succeeds also when the desktop has no place to show it.
  virtual Status install_status_item(const StatusItemSpec& spec, std::function<void(const std::string& id)> on_click) = 0;

  // The native file dialogs; null when the shell has none.
  virtual DialogProvider* dialogs() { return nullptr; }
};

}  // namespace orvex::shell
