// Runs a GUI test program's tests inside the real shell: GtkApplication, web
// views with the program's own pages, the program's hooks. The tests run from
// the setup hook and pump the event loop themselves while they wait.
//
// A test program includes this header once and defines no main of its own.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "config/app_context.hpp"
#include "config/asset_table.hpp"
#include "lib/app_state/routing.hpp"
#include "lib/commands/dispatcher.hpp"
#include "lib/windows/app_windows.hpp"
#include "lib/startup/program_commands.hpp"
#include "lib/startup/run.hpp"
#include "shell/gtk_shell_impl.hpp"

namespace orvex::testing {

struct ShellHarness {
  ManagedState state;
  shell::GtkShell* shell = nullptr;

  shell::WindowRecord& record(const std::string& label) {
    shell::WindowRecord* found = shell->find(label);
    if (found == nullptr) throw std::runtime_error("no window " + label);
    return *found;
  }

  // Gives the program fresh application state and closes every window.
  void reset() {
    for (const auto& label : shell->window_labels()) (void)shell->destroy_window(label);
    state.app_state = std::make_shared<AppState>();
  }
};

inline ShellHarness& harness() {
  static ShellHarness instance;
  return instance;
}

// Runs the event loop until `done` answers true or `timeout_ms` pass; answers `done()`.
inline bool pump_until(const std::function<bool()>& done, int timeout_ms = 10000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return true;
}

inline void pump_for(int ms) {
  pump_until([] { return false; }, ms);
}

// Runs `script` (a function body that returns a JSON-serialisable value) in the
// page of window `label` and answers the value's JSON text, or "!" and the error.
inline std::string eval_in(const std::string& label, const std::string& script) {
  struct Outcome {
    bool done = false;
    std::string text;
  };
  auto* outcome = new Outcome();
  const std::string wrapped = "return JSON.stringify((function(){" + script + "})());";
  webkit_web_view_call_async_javascript_function(
      harness().record(label).view, wrapped.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      +[](GObject* view, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Outcome*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
        if (value == nullptr) {
          out->text = std::string("!") + (error != nullptr ? error->message : "failed");
          g_clear_error(&error);
        } else {
          if (jsc_value_is_string(value)) {
            char* text = jsc_value_to_string(value);
            out->text = text;
            g_free(text);
          } else {
            out->text = "undefined";
          }
          g_object_unref(value);
        }
        out->done = true;
      },
      outcome);
  pump_until([&] { return outcome->done; }, 10000);
  std::string text = outcome->done ? outcome->text : "!timed out";
  if (outcome->done) delete outcome;  // else the callback still owns it
  return text;
}

// Waits until the program's page of window `label` has loaded and has its bridge.
inline bool wait_for_page(const std::string& label) {
  return pump_until(
      [&] {
        return eval_in(label, "return !!window.__ORVEX_IPC__ && document.readyState === 'complete' && "
                              "location.href.startsWith('orvex-app://localhost/');") == "true";
      },
      20000);
}

// Makes the page of window `label` listen for `event` and record what arrives in
// window.__received (replacing the page's own event sink).
inline void record_events(const std::string& label, const std::string& event) {
  const std::string script =
      "window.__received = window.__received || [];"
      "window.__ORVEX_IPC__.setEventSink(function(name, payload){ window.__received.push([name, JSON.parse(payload)]); });"
      "window.__ORVEX_IPC__.invoke('plugin:event|listen', {event: " +
      Json(event).dump() + "}).then(function(){ window.__listening = true; });" + "return true;";
  eval_in(label, script);
  pump_until([&] { return eval_in(label, "return window.__listening === true;") == "true"; });
}

// Builds "main" and a numbered editor window, makes both record `event`, and gives the
// editor window the focus; answers the editor window's label, or "" on failure.
inline std::string main_and_focused_editor_recording(const std::string& event) {
  shell::App& app = *harness().shell;
  if (!build_app_window(app, "main")) return {};
  const auto editor = open_new_window(app);
  if (!editor) return {};
  for (const std::string& label : {std::string("main"), *editor}) {
    if (!wait_for_page(label)) return {};
    record_events(label, event);
  }
  if (!app.focus_window(*editor)) return {};
  if (!pump_until([&] { return app.is_window_focused(*editor); })) return {};
  return *editor;
}

inline Json received(const std::string& label) {
  const std::string text = eval_in(label, "return window.__received || [];");
  auto parsed = parse_json(text);
  return parsed ? *parsed : Json::array();
}

}  // namespace orvex::testing

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  using namespace orvex;
  auto& h = orvex::testing::harness();
  h.state.app_state = std::make_shared<AppState>();
  auto registry = std::make_shared<commands::CommandRegistry>();
  register_program_commands(*registry);
  RunOptions options;
  options.argv = {argv[0]};
  shell::ShellHooks hooks = program_hooks(h.state, registry, options);
  int status = 1;
  hooks.setup = [&](shell::App& app) -> Status {
    h.shell = static_cast<shell::GtkShell*>(&app);
    status = RUN_ALL_TESTS();
    h.reset();
    quit_app(app, *h.state.app_state);
    return {};
  };
  auto context = config::build_application_context(config::builtin_config_values(), config::embedded_asset_table());
  if (!context) {
    std::fprintf(stderr, "%s\n", context.error().c_str());
    return 1;
  }
  shell::GtkShell shell(*context, std::move(hooks), shell::ShellOptions{options.argv});
  const int shell_status = shell.run();
  return status != 0 ? status : shell_status;
}
