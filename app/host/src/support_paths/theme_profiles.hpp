// Theme profiles on disk: "themes" in the support folder holds one folder per
// profile with its manifest ("orvex-theme.json") and its two stylesheets. The
// folder "generated" is written by the program from the appearance settings.
//
// Every path function re-runs the migrations, so a layout repaired by hand is
// picked up at the next call. Failures are the messages the commands answer.
#pragma once

#include <string>

#include "common/json.hpp"
#include "common/result.hpp"

namespace orvex::support_paths {

inline constexpr const char* kGeneratedProfile = "generated";
inline constexpr const char* kManifestFile = "orvex-theme.json";
inline constexpr const char* kColorsFile = "theme-colors.css";
inline constexpr const char* kTypographyFile = "theme-typography.css";

struct ThemeStylesheetPaths {
  std::string profile_dir;
  std::string colors;
  std::string typography;
};

// "themes" in the support folder, created with its parents
// ("failed to create themes dir: {error}").
Result<std::string> themes_root_dir();

// Renames a legacy "default" profile to "generated", creates "generated" and
// gives it a manifest when it has none. An existing manifest is never rewritten.
Status migrate_theme_profile_directories();

// After the folder migration: copies "theme-colors.css" and
// "theme-typography.css" from the support folder into the generated profile
// when those hold text and the generated ones (nearly) none.
Status migrate_legacy_theme_stylesheets();

// The generated profile's folder, after the folder migration.
Result<std::string> generated_theme_profile_dir();

// The active profile ("diskThemeProfile" of the settings; the generated one
// when that folder does not exist) and its two stylesheet paths. Runs both
// migrations first. Neither file needs to exist.
Result<ThemeStylesheetPaths> theme_stylesheet_paths();

// The generated profile's pair, after both migrations.
Result<ThemeStylesheetPaths> theme_generated_stylesheet_paths();

// The manifest text: the map indented by two spaces, no newline after it.
std::string manifest_text(const Json& manifest);

}  // namespace orvex::support_paths
