// The setup hook and the run-loop rules: the document of the command line, the
// first window, file-manager opens, reopen and the exit rule.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "bridge/bridge_service.hpp"
#include "lib/app_state/routing.hpp"
#include "lib/menu/status_item.hpp"
#include "lib/startup/run.hpp"
#include "lib/startup/startup_steps.hpp"
#include "lib/windows/app_windows.hpp"
#include "lib/windows/first_frame_note.hpp"
#include "path_utils/document_kinds.hpp"

namespace orvex {
namespace {

// Joins without tidying: "./a.md" in "/home" becomes "/home/./a.md". The root is special so that
// no double slash appears. When the working directory cannot be read, the path comes back still
// relative.
std::string absolute_path(const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof cwd) == nullptr) return path;
  std::string base(cwd);
  if (base != "/") base += '/';
  return base + path;
}

}  // namespace

std::optional<std::string> command_line_document(const std::vector<std::string>& argv) {
  for (std::size_t i = 1; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    // c_str() ends at the first NUL, so stat would otherwise test a shorter name than the one
    // returned.
    if (arg.empty() || arg.find('\0') != std::string::npos) continue;
    struct stat info{};
    // stat follows symbolic links, so a link to a regular file counts. Options usually drop out
    // here, as no file has their name.
    if (::stat(arg.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (!path_utils::is_editable_document_path(arg)) continue;
    return absolute_path(arg);
  }
  return std::nullopt;
}

Status setup_hook(shell::App& app, ManagedState& state, const std::vector<std::string>& argv) {
  run_startup_migrations();
  spawn_theme_stylesheets_watcher(app);
  // A failure here or in building the window fails the setup; the migrations and the watcher
  // before it report nothing.
  if (auto installed = install_status_item(app, state); !installed) {
    return fail("failed to install status item: " + installed.error());
  }
  const auto document = command_line_document(argv);
  // Queued under the label "main" before the window of that label is built below.
  if (document) state.app_state->queue_pending_open_file("main", *document);
  bridge::bridge_attach_app(&app);
  bridge::bridge_resume_if_enabled();
  // Without a document no window is built here. The request stays deferred, and an Opened event
  // that comes first can take it.
  if (!document) {
    schedule_deferred_main_window(app, state.app_state);
    return {};
  }
  if (!app.has_window("main")) {
    // The window draws the note's first screen itself until its page has painted the note.
    if (auto built = build_note_window(app, "main", *document); !built) {
      return fail("failed to create main window: " + built.error());
    }
  }
  (void)app.show_window("main");
  (void)app.focus_window("main");
  return {};
}

void handle_run_event(shell::App& app, ManagedState& state, shell::RunEvent& event) {
  AppState& app_state = *state.app_state;
  switch (event.kind) {
    case shell::RunEvent::Kind::ExitRequested:
      // An allowed exit goes through. Otherwise it is held back only when no web view is left, so
      // closing the last window does not end the program.
      if (app_state.exit_allowed()) return;
      if (app.web_view_count() == 0) event.prevent_exit = true;
      return;
    case shell::RunEvent::Kind::Opened: {
      (void)app_state.take_deferred_main_window_request();
      // Marked even when none of the URLs is openable; the Reopen case reads it to avoid adding a
      // main window beside a file just opened.
      app_state.mark_finder_file_open();
      if (const auto path = first_openable_document(event.urls)) emit_open_file(app, app_state, *path);
      return;
    }
    case shell::RunEvent::Kind::Reopen:
      if (event.has_visible_windows || app_state.recent_finder_file_open()) return;
      if (!app.has_window("main") && !build_app_window(app, "main")) return;
      (void)app.show_window("main");
      (void)app.focus_window("main");
      return;
    case shell::RunEvent::Kind::ExitCancelled:
      // Withdraws the permission, so that the next exit request meets the web view check again.
      app_state.disallow_exit();
      return;
  }
}

}  // namespace orvex
