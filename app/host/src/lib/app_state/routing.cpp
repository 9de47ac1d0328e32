/*
 * Picks the window that receives a document opened from outside, and decides whether a deferred
 * main window is still needed. The path is queued in AppState before the window gets its event, so
 * a page that is not listening yet can still take it from the queue. The deferred check waits on a
 * helper thread but does its work on the main thread.
 */
#include "lib/app_state/routing.hpp"

#include <gio/gio.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "common/utf8.hpp"
#include "lib/windows/app_windows.hpp"
#include "path_utils/document_kinds.hpp"

namespace orvex {

void emit_open_file(shell::App& app, AppState& state, const std::string& path) {
  const std::string text = lossy_utf8(path);
  if (const auto target = focused_editor_window(app)) {
    state.queue_pending_open_file(*target, text);
    app.emit_to(*target, "orvex://open-file", Json{{"path", text}});
    (void)app.focus_window(*target);
    return;
  }
  state.queue_pending_open_file("main", text);
  if (!app.has_window("main") && !build_app_window(app, "main")) return;
  app.emit_to("main", "orvex://open-file", Json{{"path", text}});
  (void)app.show_window("main");
  (void)app.focus_window("main");
}

void schedule_deferred_main_window(shell::App& app, std::shared_ptr<AppState> state) {
  state->request_deferred_main_window();
  // The thread holds its own share of the state, but the app only by reference, so the app has to
  // outlive the delay and the posted call.
  std::thread([&app, state] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    app.post_to_main([&app, state] { run_deferred_main_window_check(app, *state); });
  }).detach();
}

void run_deferred_main_window_check(shell::App& app, AppState& state) {
  // Taking the request clears it. With requests at 0 and 200 ms, the check at 500 ms consumes both
  // and the one at 700 ms returns here.
  if (!state.take_deferred_main_window_request()) return;
  if (state.recent_finder_file_open()) return;
  for (const auto& label : app.window_labels()) {
    if (is_editor_window_label(label)) return;
  }
  if (!app.has_window("main") && !build_app_window(app, "main")) return;
  (void)app.show_window("main");
  (void)app.focus_window("main");
}

std::optional<std::string> first_openable_document(const std::vector<std::string>& urls) {
  for (const auto& url : urls) {
    g_autofree char* scheme = g_uri_parse_scheme(url.c_str());
    if (scheme == nullptr || g_ascii_strcasecmp(scheme, "file") != 0) continue;
    g_autofree char* path = g_filename_from_uri(url.c_str(), nullptr, nullptr);
    if (path == nullptr) continue;
    struct stat info{};
    // stat follows symbolic links, so a link to a regular file qualifies, while folders and
    // missing files are passed over.
    if (::stat(path, &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (!path_utils::is_editable_document_path(path)) continue;
    return std::string(path);
  }
  return std::nullopt;
}

void quit_app(shell::App& app, AppState& state) {
  state.allow_exit();
  app.request_exit(0);
}

void relaunch_app(shell::App& app, AppState& state) {
  state.allow_exit();
  app.request_restart();
}

}  // namespace orvex
