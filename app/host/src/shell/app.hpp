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
#include "first_frame/first_frame.hpp"
#include "shell/dialogs.hpp"
#include "shell/menu.hpp"

namespace orvex::shell {

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Rgba&) const = default;
};

// What the host draws in a window until its page has painted the note it opens: the note's first
// blocks in the page's colours, fonts and margins, below the page's title and tab bars.
struct FirstFrame {
  std::vector<first_frame::Block> blocks;
  std::string tab_title;
  Rgba surface, chrome, chrome_line, tab, foreground, muted, rule, code_background;
  std::string text_font, code_font;  // CSS-like family lists, e.g. "Roboto, sans-serif"
  double font_size = 15;             // px
  double line_height = 1.6;          // of the font size
  double heading_line_height = 1.15;
  double heading_sizes[3] = {1.75, 1.4, 1.15};  // h1 to h3, of the font size
  double margin = 28;                // px around the text
  double measure = 640;              // px, the text column's width unless full width
  bool full_width = true;
  bool source = false;               // the page shows the markdown source, not the rendered note
  // The page gets this long to paint the note. Its failures (a failed load, an ended web process,
  // a start that ends without the note) end the drawing at once; this bounds the rest, long
  // enough for a loaded machine (the page paints a 20 KB note in about 10 s at a load of 18).
  int hand_over_timeout_ms = 20000;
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
  // The note the window opens, drawn by the host until the page has painted it.
  std::optional<FirstFrame> first_frame;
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
