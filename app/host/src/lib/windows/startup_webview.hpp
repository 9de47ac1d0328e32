// The start-up configuration every window's web view gets before it is built:
// a background colour that matches the user's theme (so no white flash shows
// before the page paints) and the boot script that hands the page the settings.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "common/result.hpp"
#include "shell/app.hpp"

namespace orvex {

inline constexpr shell::Rgba kDefaultDarkBackground{0x18, 0x18, 0x1B, 255};
inline constexpr shell::Rgba kDefaultLightBackground{0xF7, 0xF2, 0xEB, 255};

struct StartupWebviewConfig {
  shell::Rgba background;
  // None when the settings could not be loaded; the page then uses its cached settings.
  std::optional<std::string> boot_script;
  // The settings record the above came from (none when it could not be loaded), and whether the
  // window starts in its dark appearance.
  std::optional<Json> settings;
  bool dark = false;
};

// Whether `settings` (or the loader's failure) starts windows dark; `prefers_dark` is asked only
// when the appearance follows the system.
bool startup_is_dark(const Result<Json>& settings, const std::function<bool()>& prefers_dark);

// "#rrggbb" or "#rgb" (either case, white space around it ignored) as an opaque
// colour; anything else answers none.
std::optional<shell::Rgba> parse_background_override(std::string_view text);

// The window background for `settings` (the settings record as a JSON object, or
// the loader's failure). `prefers_dark` is asked only when the appearance follows
// the system.
shell::Rgba startup_background(const Result<Json>& settings, const std::function<bool()>& prefers_dark);

// "window.__ORVEX_BOOT__ = " + {"schemaVersion":1,"settings":...} as compact JSON
// with sorted keys + ";".
std::string boot_script_text(const Json& settings);

// Where the start-up configuration reads the settings and the system appearance.
// The defaults are the settings store and the desktop portal; tests replace them.
struct StartupSources {
  std::function<Result<Json>()> load_settings;
  std::function<bool()> prefers_dark;
};
StartupSources& startup_sources();

// Loads the settings once and builds the background and boot script from them.
StartupWebviewConfig with_startup_webview_config();

}  // namespace orvex
