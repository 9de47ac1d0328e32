// The settings file: "settings.json" in the support folder, one compact JSON
// object with sorted keys that keeps the keys it does not manage.
#include "app_settings/app_settings.hpp"
#include "common/atomic_write.hpp"
#include "common/file_io.hpp"
#include "common/unicode.hpp"
#include "common/utf8.hpp"
#include "support_paths/support_paths.hpp"

namespace orvex::app_settings {
namespace {

constexpr const char* kSettingsFile = "settings.json";
// A settings file that could not be parsed is kept under this name before the
// first write replaces it, so that a hand-edit with a typo is not lost.
constexpr const char* kInvalidCopy = "settings.json.invalid";

Json overrides_to_json(const ThemeOverrides& o) {
  return Json{{"accent", o.accent},
              {"background", o.background},
              {"foreground", o.foreground},
              {"contrast", o.contrast},
              {"translucentSidebar", o.translucent_sidebar}};
}

struct RawFile {
  Json value = Json::object();
  // The file exists and holds something, but not JSON text.
  bool unparsable = false;
  // The content as read, kept so that the invalid copy is byte for byte what the file held.
  std::string bytes;
};

// A file that cannot be read yields an empty object with `unparsable` unset, as a missing one
// does. Valid JSON of another type, such as [1], is returned as it is.
RawFile read_raw(const std::string& path) {
  RawFile raw;
  auto bytes = read_file_bytes(path);
  if (!bytes) return raw;
  raw.bytes = std::move(*bytes);
  if (is_valid_utf8(raw.bytes)) {
    auto parsed = parse_json(raw.bytes);
    if (parsed) {
      raw.value = std::move(*parsed);
      return raw;
    }
  }
  // White space alone counts as empty, so no copy is made for it. The bytes may be invalid UTF-8
  // here, hence the lossy conversion before trimming.
  raw.unparsable = !trim_unicode_whitespace(lossy_utf8(raw.bytes)).empty();
  return raw;
}

}  // namespace

// The keys have to be the ones sanitize_settings reads: update_settings sends the current settings
// through both, so a setting left out here would fall back to its default on each update.
Json settings_to_json(const AppSettings& s) {
  Json out = Json::object();
  out["appearance"] = s.appearance;
  out["lightTheme"] = s.light_theme;
  out["darkTheme"] = s.dark_theme;
  out["lightThemeOverrides"] = overrides_to_json(s.light_theme_overrides);
  out["darkThemeOverrides"] = overrides_to_json(s.dark_theme_overrides);
  out["textFont"] = s.text_font;
  out["codeFont"] = s.code_font;
  out["typographyTheme"] = s.typography_theme;
  out["fontSize"] = s.font_size;
  out["themeEditorMode"] = s.theme_editor_mode;
  out["diskThemeProfile"] = s.disk_theme_profile;
  out["fullWidth"] = s.full_width;
  out["propertiesInDocument"] = s.properties_in_document;
  out["editorViewMode"] = s.editor_view_mode;
  out["autoSave"] = s.auto_save;
  out["readingMode"] = s.reading_mode;
  out["showLineNumbers"] = s.show_line_numbers;
  out["markdownTablesFitWidth"] = s.markdown_tables_fit_width;
  out["gutter"] = s.gutter;
  out["highlightActiveLine"] = s.highlight_active_line;
  out["onboardingCompleted"] = s.onboarding_completed;
  out["quickOpenContextFolders"] = s.quick_open_context_folders;
  out["quickOpenContextFolderDismissals"] = s.quick_open_context_folder_dismissals;
  out["quickOpenContextFolderSuppressions"] = s.quick_open_context_folder_suppressions;
  // Null is written rather than leaving the key out, so a cleared folder replaces the old one when
  // merged into the file.
  out["dailyNotesFolder"] = s.daily_notes_folder ? Json(*s.daily_notes_folder) : Json(nullptr);
  out["dailyNotesPattern"] = s.daily_notes_pattern;
  out["dailyNotesOnboardingCompleted"] = s.daily_notes_onboarding_completed;
  return out;
}

Json read_json_file(const std::string& path) { return read_raw(path).value; }

void merge_managed_settings_into_raw(Json& raw, const AppSettings& settings) {
  Json managed = settings_to_json(settings);
  if (!raw.is_object()) {
    raw = std::move(managed);
    return;
  }
  // Values are replaced whole: an unmanaged key at the top level stays, one inside
  // "lightThemeOverrides" is not kept.
  for (auto& [key, value] : managed.items()) raw[key] = std::move(value);
}

Result<std::string> settings_file_path() {
  auto support = support_paths::ensure_support_dir();
  if (!support) return support;
  return join_path(*support, kSettingsFile);
}

// Migration runs before the read, so what it leaves in the folder is what gets read; its own
// result is ignored.
Result<AppSettings> load_settings() {
  (void)support_paths::migrate_legacy_support_files();
  auto path = settings_file_path();
  if (!path) return std::move(path).take_error();
  return sanitize_settings(read_json_file(*path));
}

Result<AppSettings> update_settings(const Json& partial) {
  auto current = load_settings();
  if (!current) return current;
  Json merged = settings_to_json(*current);
  if (partial.is_object()) {
    // The merge is one level deep. A partial {"lightThemeOverrides":{"accent":"#123"}} replaces
    // the whole override object, so sanitising gives accent "#112233" and takes background and
    // foreground from the light theme's base colours, with contrast back at 50.
    for (const auto& [key, value] : partial.items()) merged[key] = value;
  }
  const AppSettings next = sanitize_settings(merged);

  auto path = settings_file_path();
  if (!path) return std::move(path).take_error();
  RawFile raw = read_raw(*path);
  merge_managed_settings_into_raw(raw.value, next);
  // Sanitising once more changes nothing for values that passed the rules already.
  merge_managed_settings_into_raw(raw.value, sanitize_settings(raw.value));

  std::string text;
  // Encoding comes before both writes, so a failure, such as a string that is not UTF-8, leaves
  // the files as they were.
  try {
    text = json_text(raw.value);
  } catch (const std::exception& e) {
    return fail(std::string("failed to encode settings json: ") + e.what());
  }
  // The copy goes first and its failure ends the update, so the unparsed text is not overwritten
  // before it has been kept.
  if (raw.unparsable) {
    const std::string copy = join_path(parent_path(*path), kInvalidCopy);
    if (auto kept = replace_file_contents(copy, raw.bytes); !kept) {
      return fail("failed to write " + copy + ": " + kept.error());
    }
  }
  if (auto written = replace_file_contents(*path, text); !written) {
    return fail("failed to write " + *path + ": " + written.error());
  }
  return next;
}

}  // namespace orvex::app_settings
