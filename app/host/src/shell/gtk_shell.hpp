// Runs the program on GTK 3 and WebKitGTK: the single-instance application,
// its windows and web views, the URI schemes, the command bridge and the exit.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"
#include "config/app_context.hpp"
#include "shell/app.hpp"
#include "shell/scheme.hpp"

namespace orvex::shell {

struct RunEvent {
  // ExitCancelled: a quit or relaunch was called off (a window kept unsaved edits the user chose
  // to keep), so the program runs on as before.
  enum class Kind { ExitRequested, Opened, Reopen, ExitCancelled };
  Kind kind = Kind::ExitRequested;
  std::vector<std::string> urls;     // Opened: file:// URLs of the documents
  bool has_visible_windows = false;  // Reopen
  bool prevent_exit = false;         // ExitRequested: set by the handler to keep running
};

using CommandAnswer = Result<OrderedJson>;
using CommandResponder = std::function<void(CommandAnswer)>;

struct ShellHooks {
  // Runs once when the event loop is ready; a failure ends the program with its message.
  std::function<Status(App&)> setup;
  std::function<void(App&, RunEvent&)> run_event;
  // Handles a program command; answers false when `name` is no command.
  std::function<bool(App&, const std::string& label, const std::string& name, Json args,
                     CommandResponder respond)>
      dispatch;
  // The application menu; clicks on the program's own items reach `menu_event`
  // with the item's id. Shortcuts reach the page first and act only when the
  // page did not handle the key.
  MenuBar menu;
  std::function<void(App&, const std::string& id)> menu_event;
  // Further URI schemes by name (e.g. the theme asset scheme).
  std::map<std::string, SchemeHandler> schemes;
  // Test builds: builds or finds the window an automation session drives; answers its label.
  std::function<std::string(App&)> automation_window;
};

struct ShellOptions {
  std::vector<std::string> argv;  // the process arguments, program path first
  bool automation = false;        // allow WebDriver sessions (test builds only)
  // Test builds: print "ORVEX_FIRST_PAINT <epoch ms>" on standard error once the first
  // window's page has rendered and painted, and "ORVEX_NOTE_VISIBLE <epoch ms>" once the text
  // named by ORVEX_BENCH_NOTE_TEXT is painted (for the start-up benchmark).
  bool report_first_paint = false;
  // Test builds: how long a page gets to paint the note before the host's drawing of it goes,
  // instead of the window's own limit (tests make it long, so that only the page ends it).
  std::optional<int> first_frame_limit_ms;
};

// Runs the application until it exits; answers the process exit status. A
// restart request starts the program anew before answering.
int run_shell(const config::AppContext& context, ShellHooks hooks, ShellOptions options);

}  // namespace orvex::shell
