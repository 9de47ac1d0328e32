/*
 * Lists the host commands in a compile-time table, with where each one runs and how its failure is
 * reported, and looks entries up by exact name. The array is private to this unit and reached
 * through two functions: one hands out a view of the whole table, the other scans it from the top
 * and returns a pointer to the match. Nothing is built or changed at run time, so neither function
 * needs any set-up first.
 */
#include "lib/commands/command_table.hpp"

#include <array>

namespace orvex::commands {
namespace {

// Shared by the five dialog entries; `{}` marks the place of the failure message, so `no display`
// would read `dialog task failed: no display`.
constexpr std::string_view kDialogFailed = "dialog task failed: {}";
constexpr std::string_view kBlockingFailed = "blocking task failed: {}";

// The array takes its length from the list. Blocking entries carry a failure text except
// `markdown_drop_can_accept`, which sets `failure_answers_false` and so leaves it empty, as the
// Loop and Async entries do.
constexpr std::array kCommands = {
    CommandInfo{"read_markdown_file", RunClass::Loop, {}},
    CommandInfo{"write_markdown_file", RunClass::Loop, {}},
    CommandInfo{"write_attachment_file", RunClass::Loop, {}},
    CommandInfo{"read_file_data_url", RunClass::Loop, {}},
    CommandInfo{"create_markdown_file", RunClass::Loop, {}},
    CommandInfo{"list_folder_entries", RunClass::Loop, {}},
    CommandInfo{"pick_folder_dialog", RunClass::Blocking, kDialogFailed},
    CommandInfo{"open_markdown_dialog", RunClass::Blocking, kDialogFailed},
    CommandInfo{"new_markdown_file_dialog", RunClass::Blocking, kDialogFailed},
    CommandInfo{"new_canvas_file_dialog", RunClass::Blocking, kDialogFailed},
    CommandInfo{"canvas_pick_file_dialog", RunClass::Blocking, kDialogFailed},
    CommandInfo{"markdown_drop_resolve", RunClass::Blocking, "drop resolve task failed: {}"},
    CommandInfo{"markdown_drop_can_accept", RunClass::Blocking, {}, true},
    CommandInfo{"links_targets", RunClass::Loop, {}},
    CommandInfo{"links_resolve", RunClass::Loop, {}},
    CommandInfo{"daily_notes_detect_setup", RunClass::Loop, {}},
    CommandInfo{"daily_notes_open_today", RunClass::Loop, {}},
    CommandInfo{"quick_open_set_scope", RunClass::Loop, {}},
    CommandInfo{"quick_open_search", RunClass::Loop, {}},
    CommandInfo{"quick_open_record_open", RunClass::Loop, {}},
    CommandInfo{"settings_get", RunClass::Loop, {}},
    CommandInfo{"settings_set", RunClass::Loop, {}},
    CommandInfo{"take_pending_open_file", RunClass::Loop, {}},
    CommandInfo{"create_editor_window", RunClass::Loop, {}},
    CommandInfo{"app_relaunch", RunClass::Loop, {}},
    CommandInfo{"app_open_settings", RunClass::Loop, {}},
    CommandInfo{"app_open_about", RunClass::Loop, {}},
    CommandInfo{"app_set_window_title", RunClass::Loop, {}},
    CommandInfo{"app_open_external", RunClass::Loop, {}},
    CommandInfo{"app_open_path", RunClass::Loop, {}},
    CommandInfo{"app_reveal_in_finder", RunClass::Loop, {}},
    CommandInfo{"updates_check", RunClass::Async, {}},
    CommandInfo{"updates_download_and_install", RunClass::Async, {}},
    CommandInfo{"settings_list_system_fonts", RunClass::Blocking, "failed to list system fonts: {}"},
    CommandInfo{"theme_read_stylesheets", RunClass::Blocking, kBlockingFailed},
    CommandInfo{"theme_write_stylesheets", RunClass::Blocking, kBlockingFailed},
    CommandInfo{"theme_write_generated_stylesheets", RunClass::Blocking, kBlockingFailed},
    CommandInfo{"theme_list_profiles", RunClass::Loop, {}},
    CommandInfo{"theme_create_user_profile", RunClass::Loop, {}},
    CommandInfo{"theme_support_files", RunClass::Loop, {}},
    CommandInfo{"theme_read_background_video", RunClass::Loop, {}},
    CommandInfo{"bridge_apple_notes_get_status_cmd", RunClass::Loop, {}},
    CommandInfo{"bridge_apple_notes_list_folders_cmd", RunClass::Loop, {}},
    CommandInfo{"bridge_apple_notes_set_mappings_cmd", RunClass::Loop, {}},
    CommandInfo{"bridge_apple_notes_set_source_enabled_cmd", RunClass::Loop, {}},
    CommandInfo{"bridge_apple_notes_enable_cmd", RunClass::Loop, {}},
    CommandInfo{"bridge_apple_notes_disable_cmd", RunClass::Loop, {}},
    CommandInfo{"bridge_apple_notes_resync_cmd", RunClass::Loop, {}},
    CommandInfo{"bridge_apple_notes_open_in_finder_cmd", RunClass::Loop, {}},
    CommandInfo{"bridge_apple_notes_probe_permissions_cmd", RunClass::Loop, {}},
    CommandInfo{"bridge_open_full_disk_access_settings_cmd", RunClass::Loop, {}},
    CommandInfo{"bridge_check_full_disk_access_cmd", RunClass::Loop, {}},
};
// Adding or removing an entry stops the build until this count is changed too. A repeated name
// goes unnoticed here, and `find_command` would return the first of the two.
static_assert(kCommands.size() == 52);

}  // namespace

// The span refers to the static array and copies nothing, so it stays valid for the whole program.
std::span<const CommandInfo> command_table() { return kCommands; }

const CommandInfo* find_command(std::string_view name) {
  // Names are told apart by length first; only entries of that length are compared.
  for (const CommandInfo& info : kCommands) {
    // A search for `settings_set` passes the length test at `settings_get`, also 12 bytes, and
    // only the byte comparison tells them apart. The pointer refers to the static array, so
    // callers may keep it.
    if (info.name.size() == name.size() && info.name == name) return &info;
  }
  return nullptr;
}

}  // namespace orvex::commands
