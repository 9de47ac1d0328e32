/*
 * Keeps the theme folders on disk in their current layout and answers the stylesheet paths inside
 * them. A path request first migrates the folders, then, for stylesheet pairs, the old
 * stylesheets, and only then picks a folder; the first step that fails ends the request with its
 * error. The folder migration has to precede whatever creates "generated", because an existing
 * "generated" blocks the rename of "default". The only state is the disk, so a repeated call finds
 * the finished steps and passes over them.
 */
#include "support_paths/theme_profiles.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "app_settings/app_settings.hpp"
#include "common/atomic_write.hpp"
#include "common/file_io.hpp"
#include "common/ulid.hpp"
#include "common/unicode.hpp"
#include "constants/constants.hpp"
#include "support_paths/support_paths.hpp"

namespace orvex::support_paths {
namespace {

bool entry_exists(const std::string& path) {
  struct stat info {};
  return !has_nul(path) && ::lstat(path.c_str(), &info) == 0;
}

// A stylesheet counts as holding text when, trimmed, it is longer than 11 bytes.
bool holds_text(const std::string& path) {
  // A missing or unreadable file counts as holding no text. ":root{}" with blank lines around it
  // trims to 7 bytes and counts as empty too, while 12 bytes are enough.
  auto bytes = read_file_bytes(path);
  return bytes && trim_unicode_whitespace(*bytes).size() > 11;
}

}  // namespace

std::string manifest_text(const Json& manifest) {
  std::string text = json_pretty(manifest, 2);
  return text.empty() ? "{}" : text;
}

Result<std::string> themes_root_dir() {
  auto support = ensure_support_dir();
  if (!support) return support;
  const std::string dir = join_path(*support, "themes");
  if (auto made = create_directories(dir); !made) return fail("failed to create themes dir: " + made.error());
  return dir;
}

Status migrate_theme_profile_directories() {
  auto root = themes_root_dir();
  if (!root) return std::move(root).take_error();
  const std::string generated = join_path(*root, kGeneratedProfile);
  const std::string legacy = join_path(*root, "default");
  // When both folders exist, "default" stays where it is and nothing is merged. The rename carries
  // the stylesheets and any manifest along.
  if (!entry_exists(generated) && is_directory(legacy)) {
    if (::rename(legacy.c_str(), generated.c_str()) != 0) {
      return fail("failed to rename theme profile " + legacy + " \u2192 " + generated + ": " + errno_message(errno));
    }
  }
  if (!is_directory(generated)) {
    if (auto made = create_directories(generated); !made) {
      return fail("failed to create generated theme profile " + generated + ": " + made.error());
    }
  }
  const std::string manifest_path = join_path(generated, kManifestFile);
  // Returning here keeps the id and creation time stable; the ones below are made only for a
  // profile without a manifest.
  if (is_regular_file(manifest_path)) return {};
  const Json manifest = {{"createdAt", unix_millis_now()},
                         {"displayName", "Generated"},
                         {"id", "orvex-generated-" + new_ulid()},
                         {"kind", "generated"},
                         {"schemaVersion", 1}};
  if (auto written = replace_file_contents(manifest_path, manifest_text(manifest)); !written) {
    return fail("failed to write " + manifest_path + ": " + written.error());
  }
  return {};
}

Status migrate_legacy_theme_stylesheets() {
  if (auto moved = migrate_theme_profile_directories(); !moved) return moved;
  auto support = ensure_support_dir();
  if (!support) return std::move(support).take_error();
  const std::string generated = join_path(join_path(*support, "themes"), kGeneratedProfile);
  if (auto made = create_directories(generated); !made) return fail("failed to create themes profile dir: " + made.error());
  // Each stylesheet is judged by itself, so the colors may be copied while the typography is left
  // alone.
  for (const char* name : {kColorsFile, kTypographyFile}) {
    const std::string legacy = join_path(*support, name);
    const std::string target = join_path(generated, name);
    if (!is_regular_file(legacy)) continue;
    // Text already in the profile wins over the legacy file. The legacy file is not deleted after
    // the copy, so a generated stylesheet that is emptied later is filled from it again at the
    // next call.
    if (holds_text(target)) continue;
    auto text = read_file_bytes(legacy);
    if (!text || trim_unicode_whitespace(*text).size() <= 11) continue;
    // The bytes are written as read; trimming serves only to measure them.
    if (auto written = replace_file_contents(target, *text); !written) {
      return fail("failed to migrate " + target + ": " + written.error());
    }
  }
  return {};
}

Result<std::string> generated_theme_profile_dir() {
  if (auto moved = migrate_theme_profile_directories(); !moved) return std::move(moved).take_error();
  auto root = themes_root_dir();
  if (!root) return root;
  const std::string dir = join_path(*root, kGeneratedProfile);
  if (auto made = create_directories(dir); !made) return fail("failed to create theme profile dir: " + made.error());
  return dir;
}

Result<ThemeStylesheetPaths> theme_stylesheet_paths() {
  if (auto moved = migrate_theme_profile_directories(); !moved) return std::move(moved).take_error();
  if (auto copied = migrate_legacy_theme_stylesheets(); !copied) return std::move(copied).take_error();
  // Settings are read after both migrations, so a failure here leaves the migrated layout in
  // place.
  auto settings = app_settings::load_settings();
  if (!settings) return std::move(settings).take_error();
  auto root = themes_root_dir();
  if (!root) return std::move(root).take_error();
  const std::string profile = constants::sanitize_disk_theme_profile(settings->disk_theme_profile, kGeneratedProfile);
  std::string folder = join_path(*root, profile);
  // With "ocean" in the settings but no themes/ocean folder, the paths point into
  // themes/generated. The setting itself is not changed, so the profile is used again once its
  // folder is back.
  if (!is_directory(folder)) {
    auto generated = generated_theme_profile_dir();
    if (!generated) return std::move(generated).take_error();
    folder = *generated;
  }
  return ThemeStylesheetPaths{folder, join_path(folder, kColorsFile), join_path(folder, kTypographyFile)};
}

// Does not read the settings, so it answers the generated pair whichever profile is active, even
// when the settings cannot be loaded.
Result<ThemeStylesheetPaths> theme_generated_stylesheet_paths() {
  if (auto moved = migrate_theme_profile_directories(); !moved) return std::move(moved).take_error();
  if (auto copied = migrate_legacy_theme_stylesheets(); !copied) return std::move(copied).take_error();
  auto folder = generated_theme_profile_dir();
  if (!folder) return std::move(folder).take_error();
  return ThemeStylesheetPaths{*folder, join_path(*folder, kColorsFile), join_path(*folder, kTypographyFile)};
}

}  // namespace orvex::support_paths
