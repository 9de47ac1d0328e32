/*
 * Turns the loaded settings into what a window's web view starts with: a background colour, a dark
 * flag and a script that hands the settings to the page. with_startup_webview_config loads the
 * settings once and passes that one result to the colour, darkness and script steps, so they rest
 * on the same record. A failed load is not reported as an error: it gives the default colour for
 * the system's appearance and leaves the script and the settings empty.
 */
#include "lib/windows/startup_webview.hpp"

#include "common/percent.hpp"
#include "common/unicode.hpp"
#include "lib/windows/appearance_probe.hpp"
#include "lib/windows/startup_settings.hpp"

namespace orvex {
namespace {

// A missing key, a value that is not a string or a parent that is not an object gives the empty
// string, so a malformed setting leads to the defaults instead of an exception.
std::string string_at(const Json& object, std::string_view key) {
  if (!object.is_object()) return {};
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::optional<shell::Rgba> parse_background_override(std::string_view text) {
  const std::string_view value = trim_unicode_whitespace(text);
  // Checking the length first also keeps empty text away from front() below, and leaves 3 or 6
  // digits, which fit the array.
  if (value.size() != 7 && value.size() != 4) return std::nullopt;
  if (value.front() != '#') return std::nullopt;
  int digits[6] = {};
  const std::size_t count = value.size() - 1;
  for (std::size_t i = 0; i < count; ++i) {
    digits[i] = hex_digit_value(value[i + 1]);
    if (digits[i] < 0) return std::nullopt;
  }
  if (count == 3) {
    // A single digit d stands for the pair dd, which is 16d + d = 17d: "#f80" becomes 255, 136, 0.
    return shell::Rgba{static_cast<std::uint8_t>(digits[0] * 17), static_cast<std::uint8_t>(digits[1] * 17),
                       static_cast<std::uint8_t>(digits[2] * 17), 255};
  }
  return shell::Rgba{static_cast<std::uint8_t>(digits[0] * 16 + digits[1]),
                     static_cast<std::uint8_t>(digits[2] * 16 + digits[3]),
                     static_cast<std::uint8_t>(digits[4] * 16 + digits[5]), 255};
}

bool startup_is_dark(const Result<Json>& settings, const std::function<bool()>& prefers_dark) {
  if (!settings) return prefers_dark();
  const std::string appearance = string_at(*settings, "appearance");
  if (appearance == "dark") return true;
  if (appearance == "light") return false;
  // A missing or unknown appearance value is treated as following the system.
  return prefers_dark();
}

shell::Rgba startup_background(const Result<Json>& settings, const std::function<bool()>& prefers_dark) {
  const bool dark = startup_is_dark(settings, prefers_dark);
  if (!settings) return dark ? kDefaultDarkBackground : kDefaultLightBackground;
  const Json& all = *settings;
  const auto overrides = all.find(dark ? "darkThemeOverrides" : "lightThemeOverrides");
  const std::string background = overrides != all.end() ? string_at(*overrides, "background") : std::string();
  if (auto colour = parse_background_override(background)) return *colour;
  return dark ? kDefaultDarkBackground : kDefaultLightBackground;
}

std::string boot_script_text(const Json& settings) {
  const Json payload{{"schemaVersion", 1}, {"settings", settings}};
  return "window.__ORVEX_BOOT__ = " + json_script_text(payload) + ";";
}

StartupSources& startup_sources() {
  // Callers get a reference to this one object, so sources replaced through it serve the later
  // calls too.
  static StartupSources sources{load_startup_settings, os_prefers_dark};
  return sources;
}

StartupWebviewConfig with_startup_webview_config() {
  const StartupSources& sources = startup_sources();
  const Result<Json> settings = sources.load_settings();
  StartupWebviewConfig config;
  // The system's appearance is asked once (a portal call).
  std::optional<bool> asked;
  // The colour step and the flag step may both ask. Without the stored answer, a switch of the
  // system theme between them could pair a dark background with a light flag.
  const std::function<bool()> prefers_dark = [&] {
    if (!asked) asked = sources.prefers_dark();
    return *asked;
  };
  config.background = startup_background(settings, prefers_dark);
  config.dark = startup_is_dark(settings, prefers_dark);
  if (settings) {
    config.boot_script = boot_script_text(*settings);
    config.settings = *settings;
  }
  return config;
}

}  // namespace orvex
