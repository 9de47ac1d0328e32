// Defaults and the key-by-key rules that turn any JSON value into settings.
#include <array>
#include <cstdint>
#include <limits>

#include "app_settings/app_settings.hpp"
#include "common/unicode.hpp"
#include "constants/constants.hpp"

namespace orvex::app_settings {
namespace {

struct BaseColors {
  std::string_view id, accent, background, foreground;
};

// The first row doubles as the fallback for an unknown id, so "orvex-light" has to stay on top. A
// theme id in the lists below without a row here would pass validation yet get the fallback's
// colours.
constexpr std::array<BaseColors, 19> kBaseColors = {{
    {"orvex-light", "#8e6024", "#f7f2eb", "#1c120d"},
    {"zinc-light", "#828283", "#ffffff", "#27272a"},
    {"nord-light", "#5e81ac", "#eceff4", "#2e3440"},
    {"sunny-light", "#b8572a", "#faf6ef", "#2c241c"},
    {"github-light", "#0969da", "#ffffff", "#1f2328"},
    {"solarized-light", "#268bd2", "#fdf6e3", "#657b83"},
    {"catppuccin-latte", "#8839ef", "#eff1f5", "#4c4f69"},
    {"tokyo-night-light", "#34548a", "#d5d6db", "#343b58"},
    {"nord", "#88c0d0", "#2e3440", "#d8dee9"},
    {"dracula", "#bd93f9", "#282a36", "#f8f8f2"},
    {"one-dark", "#61afef", "#282c34", "#abb2bf"},
    {"zinc-dark", "#bbbbbc", "#18181b", "#fafafa"},
    {"blueprint", "#4c9df3", "#1f2b3a", "#d8e1ea"},
    {"orvex-dark", "#e0b779", "#14110f", "#f3ede7"},
    {"tokyo-night", "#7aa2f7", "#1a1b26", "#a9b1d6"},
    {"github-dark", "#4493f8", "#0d1117", "#e6edf3"},
    {"solarized-dark", "#268bd2", "#002b36", "#839496"},
    {"catppuccin-mocha", "#cba6f7", "#1e1e2e", "#cdd6f4"},
    {"tokyo-night-storm", "#7aa2f7", "#24283b", "#a9b1d6"},
}};

// The theme ids of the front end's theme catalogue; the two lists must stay equal to it.
constexpr std::array<std::string_view, 8> kLightThemes = {"zinc-light",   "nord-light",      "orvex-light",
                                                          "sunny-light",  "github-light",    "solarized-light",
                                                          "catppuccin-latte", "tokyo-night-light"};
constexpr std::array<std::string_view, 11> kDarkThemes = {
    "nord",        "dracula",     "one-dark",       "zinc-dark",        "blueprint",        "orvex-dark",
    "tokyo-night", "github-dark", "solarized-dark", "catppuccin-mocha", "tokyo-night-storm"};

// Accepts a string that equals one of `allowed` byte for byte; a missing key, another JSON type,
// other letter case or surrounding white space gives `fallback`.
template <std::size_t N>
std::string one_of(const Json& object, const char* key, const std::array<std::string_view, N>& allowed,
                   std::string_view fallback) {
  const auto it = object.find(key);
  if (it != object.end() && it->is_string()) {
    const auto& text = it->get_ref<const std::string&>();
    for (const auto candidate : allowed) {
      if (text == candidate) return text;
    }
  }
  return std::string(fallback);
}

// Takes JSON true or false as they are; 1, "true" and null are wrong types and give `fallback`.
bool boolean_or(const Json& object, const char* key, bool fallback) {
  const auto it = object.find(key);
  return it != object.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// A JSON integer within the signed 64-bit range, clamped; anything else gives the fallback.
std::int64_t clamped_integer(const Json& value, std::int64_t low, std::int64_t high, std::int64_t fallback) {
  std::int64_t number = 0;
  // Unsigned values are handled first because the signed test accepts them as well, and a value
  // above the signed maximum would turn negative in the signed read. Such a value gives the
  // fallback instead of `high`.
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return fallback;
    number = static_cast<std::int64_t>(u);
  } else if (value.is_number_integer()) {
    number = value.get<std::int64_t>();
  } else {
    return fallback;
  }
  // With the font size limits 12 and 28, 40 becomes 28 and 3 becomes 12, whereas 15.5 has already
  // left above with the fallback.
  return number < low ? low : number > high ? high : number;
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// A recognised string in "editorViewMode" decides; "split", "preview" and "readonly" are folded
// into "live-preview". After an unknown string the boolean "showPreview" is asked next, so
// {"editorViewMode":"x","showPreview":false} gives "source".
std::string editor_view_mode(const Json& object) {
  if (const auto it = object.find("editorViewMode"); it != object.end() && it->is_string()) {
    const auto& mode = it->get_ref<const std::string&>();
    if (mode == "live-preview" || mode == "source") return mode;
    if (mode == "split" || mode == "preview" || mode == "readonly") return "live-preview";
  }
  if (const auto it = object.find("showPreview"); it != object.end() && it->is_boolean()) {
    return it->get<bool>() ? "live-preview" : "source";
  }
  return "live-preview";
}

}  // namespace

ThemeOverrides base_theme_overrides(std::string_view theme_id) {
  // Starts on the first row so that an id without a match still has colours.
  const BaseColors* row = &kBaseColors[0];
  for (const auto& candidate : kBaseColors) {
    if (candidate.id == theme_id) row = &candidate;
  }
  return ThemeOverrides{std::string(row->accent), std::string(row->background), std::string(row->foreground), 50,
                        false};
}

// The colour strings have no defaults of their own, so they are filled here from the same ids that
// light_theme and dark_theme start with; changing one of those defaults means changing it here
// too.
AppSettings::AppSettings()
    : light_theme_overrides(base_theme_overrides("orvex-light")),
      dark_theme_overrides(base_theme_overrides("zinc-dark")) {}

std::optional<std::string> normalize_hex_color(std::string_view text) {
  const std::string_view trimmed = trim_unicode_whitespace(text);
  if (trimmed.empty() || trimmed.front() != '#') return std::nullopt;
  const std::string_view digits = trimmed.substr(1);
  // Lengths are counted without the "#", so the four- and eight-digit forms with alpha are
  // refused.
  if (digits.size() != 3 && digits.size() != 6) return std::nullopt;
  for (const char c : digits) {
    if (!is_hex_digit(c)) return std::nullopt;
  }
  std::string out = "#";
  for (const char c : digits) {
    out += ascii_lower(c);
    // The short form doubles each digit: "#1aF" becomes "#11aaff".
    if (digits.size() == 3) out += ascii_lower(c);
  }
  return out;
}

std::string sanitize_font_setting(const Json& value, std::string_view fallback) {
  if (!value.is_string()) return std::string(fallback);
  const std::string_view font = trim_unicode_whitespace(value.get_ref<const std::string&>());
  // The limit counts bytes after trimming, and a longer name is dropped for the fallback, not cut.
  if (font.empty() || font.size() > 160) return std::string(fallback);
  // Applies to the text font too, since both font settings pass through here.
  if (font == "jetbrains-mono") return "sf-mono";
  return std::string(font);
}

// Starts from the theme's base colours and lets valid values replace them one at a time, so a bad
// colour costs only itself. With theme "nord", {"accent":"#FFF","background":"red"} gives accent
// "#ffffff" and keeps background "#2e3440".
ThemeOverrides sanitize_theme_overrides(const Json& value, std::string_view theme_id) {
  ThemeOverrides out = base_theme_overrides(theme_id);
  if (!value.is_object()) return out;
  auto color = [&](const char* key, std::string& field) {
    const auto it = value.find(key);
    if (it == value.end() || !it->is_string()) return;
    if (auto normalized = normalize_hex_color(it->get_ref<const std::string&>())) field = std::move(*normalized);
  };
  color("accent", out.accent);
  color("background", out.background);
  color("foreground", out.foreground);
  // A contrast that is present but not an integer gives 50; 130 gives 100.
  if (const auto it = value.find("contrast"); it != value.end()) out.contrast = clamped_integer(*it, 0, 100, 50);
  out.translucent_sidebar = boolean_or(value, "translucentSidebar", false);
  return out;
}

std::vector<std::string> sanitize_string_path_list(const Json& value, std::size_t max) {
  std::vector<std::string> out;
  if (!value.is_array()) return out;
  for (const auto& item : value) {
    // The limit counts accepted entries, not array items, so blanks, duplicates and non-strings
    // take no place. With max 2, ["a"," a ","","b","c"] gives "a" and "b".
    if (out.size() >= max) break;
    if (!item.is_string()) continue;
    const std::string_view trimmed = trim_unicode_whitespace(item.get_ref<const std::string&>());
    if (trimmed.empty()) continue;
    bool seen = false;
    // Compared after trimming and with exact case; the first occurrence keeps its place.
    for (const auto& taken : out) seen = seen || taken == trimmed;
    if (!seen) out.emplace_back(trimmed);
  }
  return out;
}

// Starts from the defaults and judges the keys separately, so one bad value does not affect the
// others. Unknown keys are ignored here; they survive in the file through the merge in
// update_settings.
AppSettings sanitize_settings(const Json& value) {
  AppSettings s;
  if (!value.is_object()) return s;
  // Static, so the reference `get` returns for a missing key stays valid; the helpers then see
  // null, which is a wrong type for them, and use their fallback.
  static const Json kNull;
  auto get = [&](const char* key) -> const Json& {
    const auto it = value.find(key);
    return it == value.end() ? kNull : *it;
  };
  s.appearance = one_of(value, "appearance", std::array<std::string_view, 3>{"light", "dark", "auto"}, "auto");
  s.light_theme = one_of(value, "lightTheme", kLightThemes, "orvex-light");
  s.dark_theme = one_of(value, "darkTheme", kDarkThemes, "zinc-dark");
  // Needs the sanitised theme id, so it comes after the two theme lines: missing colours are taken
  // from the chosen theme rather than the default one.
  s.light_theme_overrides = sanitize_theme_overrides(get("lightThemeOverrides"), s.light_theme);
  s.dark_theme_overrides = sanitize_theme_overrides(get("darkThemeOverrides"), s.dark_theme);
  s.text_font = sanitize_font_setting(get("textFont"), "system-sans");
  s.code_font = sanitize_font_setting(get("codeFont"), "sf-mono");
  s.typography_theme =
      one_of(value, "typographyTheme",
             std::array<std::string_view, 4>{"system-default", "serif-reading", "dense-compact", "mono-accent"},
             "system-default");
  s.font_size = clamped_integer(get("fontSize"), 12, 28, 15);
  s.theme_editor_mode = one_of(value, "themeEditorMode", std::array<std::string_view, 2>{"ui", "advanced"}, "ui");
  const Json& profile = get("diskThemeProfile");
  // The rule for valid profiles lives with the constants; a value that is not a string is passed
  // on as nullopt.
  s.disk_theme_profile = constants::sanitize_disk_theme_profile(
      profile.is_string() ? std::optional<std::string_view>(profile.get_ref<const std::string&>()) : std::nullopt,
      "generated");
  s.full_width = boolean_or(value, "fullWidth", true);
  s.properties_in_document = one_of(value, "propertiesInDocument",
                                    std::array<std::string_view, 3>{"visible", "hidden", "source"}, "visible");
  s.editor_view_mode = editor_view_mode(value);
  s.auto_save = boolean_or(value, "autoSave", true);
  s.reading_mode = boolean_or(value, "readingMode", false);
  s.show_line_numbers = boolean_or(value, "showLineNumbers", false);
  s.markdown_tables_fit_width = boolean_or(value, "markdownTablesFitWidth", false);
  s.gutter = boolean_or(value, "gutter", false);
  s.highlight_active_line = boolean_or(value, "highlightActiveLine", true);
  s.onboarding_completed = boolean_or(value, "onboardingCompleted", false);
  s.quick_open_context_folders = sanitize_string_path_list(get("quickOpenContextFolders"), 10);
  s.quick_open_context_folder_dismissals = sanitize_string_path_list(get("quickOpenContextFolderDismissals"), 100);
  s.quick_open_context_folder_suppressions = sanitize_string_path_list(get("quickOpenContextFolderSuppressions"), 100);
  // A blank or non-string folder leaves the setting without a value, which is written back as
  // null.
  if (const Json& folder = get("dailyNotesFolder"); folder.is_string()) {
    const std::string_view trimmed = trim_unicode_whitespace(folder.get_ref<const std::string&>());
    if (!trimmed.empty()) s.daily_notes_folder = std::string(trimmed);
  }
  s.daily_notes_pattern = one_of(
      value, "dailyNotesPattern", std::array<std::string_view, 3>{"YYYY/MM/DD", "YYYY-MM-DD", "YYYY/MM/YYYY-MM-DD-dddd"},
      "YYYY/MM/DD");
  s.daily_notes_onboarding_completed = boolean_or(value, "dailyNotesOnboardingCompleted", false);
  return s;
}

}  // namespace orvex::app_settings
