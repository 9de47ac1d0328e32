// Rules shared by the settings store and the theme profile store.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvex::constants {

// The theme profile folder name a setting may hold: the trimmed value, with
// "generated" and "default" both meaning the generated profile; otherwise
// 1 to 64 ASCII letters, digits, "_" or "-", starting with a letter or digit.
// Anything else, an absent or blank value included, gives `fallback` unchanged.
std::string sanitize_disk_theme_profile(std::optional<std::string_view> value, std::string_view fallback);

}  // namespace orvex::constants
