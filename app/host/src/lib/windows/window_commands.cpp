/*
 * Handlers for the commands that open or title windows, and their registration. A handler reads
 * its arguments first and returns the first failure unchanged, so a bad argument opens no window.
 * After that it calls the window helpers or the shell and turns the outcome into a small JSON
 * answer.
 */
#include "lib/windows/window_commands.hpp"

#include <sys/stat.h>

#include "common/unicode.hpp"
#include "lib/windows/app_windows.hpp"
#include "path_utils/document_kinds.hpp"

namespace orvex::commands {
namespace {

bool is_blank(std::string_view text) { return trim_unicode_whitespace(text).empty(); }

// An existing regular file (links followed) that is a markdown or canvas document.
bool names_editable_document(const std::string& path) {
  // stat reads a C string and would stop at a NUL, testing a shorter path than the one given.
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  struct stat info{};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  return path_utils::is_editable_document_path(path);
}

// The document is queued under the new window's label, which exists only once the window is open.
// A path that names no editable document is not an error: the window still opens, with nothing
// queued. A failure to focus it is ignored.
Answer create_editor_window(const CommandEnv& env, const Args& args) {
  auto path = args.optional_string("path");
  if (!path) return std::move(path).take_error();
  auto label = open_new_window(*env.app);
  if (!label) return std::move(label).take_error();
  if (*path && names_editable_document(**path) && env.state != nullptr && env.state->app_state) {
    env.state->app_state->queue_pending_open_file(*label, **path);
  }
  (void)env.app->focus_window(*label);
  return OrderedJson{{"label", *label}};
}

Answer app_open_settings(const CommandEnv& env, const Args& args) {
  auto category = args.optional_string("category");
  if (!category) return std::move(category).take_error();
  auto source = args.optional_string("sourceWindowLabel");
  if (!source) return std::move(source).take_error();
  // A missing or blank source label falls back to the label in the command's environment; any
  // other label is passed on untrimmed.
  const std::string label = *source && !is_blank(**source) ? **source : env.window_label;
  if (auto opened = open_settings_window(*env.app, *category, label); !opened) return std::move(opened).take_error();
  return OrderedJson{{"ok", true}};
}

Answer app_open_about(const CommandEnv& env, const Args&) {
  if (auto opened = open_about_window(*env.app); !opened) return std::move(opened).take_error();
  return OrderedJson{{"ok", true}};
}

// Takes no label argument: the window titled is the one the environment names.
Answer app_set_window_title(const CommandEnv& env, const Args& args) {
  auto title = args.string("title");
  if (!title) return std::move(title).take_error();
  if (auto set = env.app->set_window_title(env.window_label, *title); !set) return std::move(set).take_error();
  return OrderedJson(nullptr);
}

}  // namespace

// The name list in an entry holds the argument names its handler reads, so the two change
// together.
void register_window_commands(CommandRegistry& registry) {
  registry.add({"create_editor_window", {"path"}, RunClass::Loop, create_editor_window});
  registry.add({"app_open_settings", {"category", "sourceWindowLabel"}, RunClass::Loop, app_open_settings});
  registry.add({"app_open_about", {}, RunClass::Loop, app_open_about});
  registry.add({"app_set_window_title", {"title"}, RunClass::Loop, app_set_window_title});
}

}  // namespace orvex::commands
