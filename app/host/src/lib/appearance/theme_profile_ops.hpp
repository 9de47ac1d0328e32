// The theme profile commands' work: listing profiles, the active profile's
// paths, creating a user profile, reading and writing stylesheets.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "common/result.hpp"

namespace orvex::appearance {

// {"profiles": [{displayName, folder, id, kind}, ...]} sorted by folder bytes.
Result<Json> list_theme_profiles();

// {colorsPath, supportDir, typographyPath} of the active profile.
Result<Json> theme_support_files();

// The folder name for a display name (already trimmed): A-Z lowered, a-z and
// 0-9 kept, every other character "-", "-" trimmed, 64 characters at most.
std::string theme_folder_name(std::string_view display_name);

// Creates a user profile with the generated profile's stylesheets.
Result<Json> create_theme_user_profile(std::string_view display_name);

// {colorsCss, typographyCss} of the active profile; unreadable files read as
// empty text, invalid UTF-8 is replaced. With `expand`, url() references
// become theme scheme URLs.
Result<Json> read_theme_stylesheets(bool expand);

// Writes the pair of the active profile, or of the generated one.
Status write_theme_stylesheets(bool generated, std::string_view colors_css, std::string_view typography_css);

// {backdropKind, videoSrc}, both null when the profile has no backdrop.
Json theme_background_info();

}  // namespace orvex::appearance
