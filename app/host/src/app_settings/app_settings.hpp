// The user's settings: the record, its defaults, the rules that turn any JSON
// value into valid settings, and the settings file in the support folder.
//
// Reading never fails because of the file's content: a missing, unreadable or
// invalid file gives the defaults, key by key. Every function may be called
// from any thread; nothing is cached, every read goes to the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"

namespace orvex::app_settings {

struct ThemeOverrides {
  std::string accent;      // "#" and six lower-case hexadecimal digits
  std::string background;
  std::string foreground;
  std::int64_t contrast = 50;  // 0..100
  bool translucent_sidebar = false;
  bool operator==(const ThemeOverrides&) const = default;
};

struct AppSettings {
  std::string appearance = "auto";
  std::string light_theme = "orvex-light";
  std::string dark_theme = "zinc-dark";
  ThemeOverrides light_theme_overrides;
  ThemeOverrides dark_theme_overrides;
  std::string text_font = "system-sans";
  std::string code_font = "sf-mono";
  std::string typography_theme = "system-default";
  std::int64_t font_size = 15;
  std::string theme_editor_mode = "ui";
  std::string disk_theme_profile = "generated";
  bool full_width = true;
  std::string properties_in_document = "visible";
  std::string editor_view_mode = "live-preview";
  bool auto_save = true;
  bool reading_mode = false;
  bool show_line_numbers = false;
  bool markdown_tables_fit_width = false;
  bool gutter = false;
  bool highlight_active_line = true;
  bool onboarding_completed = false;
  std::vector<std::string> quick_open_context_folders;
  std::vector<std::string> quick_open_context_folder_dismissals;
  std::vector<std::string> quick_open_context_folder_suppressions;
  std::optional<std::string> daily_notes_folder;
  std::string daily_notes_pattern = "YYYY/MM/DD";
  bool daily_notes_onboarding_completed = false;

  AppSettings();
  bool operator==(const AppSettings&) const = default;
};

// The base colours of a theme id, contrast 50, no translucent sidebar; an
// unknown id gets those of "orvex-light".
ThemeOverrides base_theme_overrides(std::string_view theme_id);

// "#abc" / "#AABBCC" (white space around allowed) as "#aabbcc"; none otherwise.
std::optional<std::string> normalize_hex_color(std::string_view text);
std::string sanitize_font_setting(const Json& value, std::string_view fallback);
ThemeOverrides sanitize_theme_overrides(const Json& value, std::string_view theme_id);
std::vector<std::string> sanitize_string_path_list(const Json& value, std::size_t max);
AppSettings sanitize_settings(const Json& value);

// The settings as the JSON object of their 27 camelCase keys (sorted).
Json settings_to_json(const AppSettings& settings);

// The parsed content of a JSON file; an empty object when it cannot be read as
// UTF-8 text or is not valid JSON. Other JSON types come back unchanged.
Json read_json_file(const std::string& path);

// Puts the 27 managed keys of `settings` into `raw` (other keys untouched);
// a `raw` that is not an object is replaced by the settings object.
void merge_managed_settings_into_raw(Json& raw, const AppSettings& settings);

// "settings.json" in the support folder (made when missing).
Result<std::string> settings_file_path();

// Migrates legacy files, then reads and sanitises the settings file. Fails only
// when the support folder cannot be made.
Result<AppSettings> load_settings();

// Merges `partial` (its keys over the current settings; a value that is not an
// object changes nothing) and stores the result, keeping keys of the file that
// the settings do not manage. Answers the settings as now stored. Errors:
// the support folder's messages, "failed to encode settings json: {error}",
// "failed to write {path}: {error}".
Result<AppSettings> update_settings(const Json& partial);

}  // namespace orvex::app_settings
