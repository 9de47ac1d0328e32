/*
 * Does the file work behind the theme commands: lists the profile folders below the themes root,
 * creates user profiles, and reads and writes a profile's pair of stylesheets. A folder counts as
 * a profile when it has a manifest; the generated profile is listed without one too. Creating a
 * profile derives a free folder name from the display name, writes the manifest and then fills in
 * the stylesheets from the generated profile. Path lookups can fail, and their errors are passed
 * on to the caller.
 */
#include "lib/appearance/theme_profile_ops.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "common/atomic_write.hpp"
#include "common/file_io.hpp"
#include "common/ulid.hpp"
#include "common/unicode.hpp"
#include "common/utf8.hpp"
#include "support_paths/theme_profiles.hpp"
#include "theme_stylesheet_assets/theme_stylesheet_assets.hpp"

namespace orvex::appearance {
namespace {

using namespace support_paths;

// lstat does not follow links, so even a dangling symbolic link counts as a taken name. A path
// with an embedded NUL is refused first, because c_str() would end at the NUL and a different path
// would be tested.
bool entry_exists(const std::string& path) {
  struct stat info {};
  return !has_nul(path) && ::lstat(path.c_str(), &info) == 0;
}

// Removes dashes at both ends only: "-my--theme-" becomes "my--theme". Text made of nothing but
// dashes becomes empty.
std::string trim_dashes(std::string text) {
  const auto first = text.find_first_not_of('-');
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of('-');
  return text.substr(first, last - first + 1);
}

// A file that cannot be read gives the same empty text as an empty file.
std::string read_text_lossy(const std::string& path) {
  auto bytes = read_file_bytes(path);
  return bytes ? lossy_utf8(*bytes) : std::string();
}

}  // namespace

Result<Json> list_theme_profiles() {
  auto root = themes_root_dir();
  if (!root) return std::move(root).take_error();
  DIR* dir = ::opendir(root->c_str());
  if (dir == nullptr) return fail("failed to read themes dir: " + errno_message(errno));
  // The names are copied because the next readdir may overwrite the entry, and so the handle can
  // be closed before any manifest is read.
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
  ::closedir(dir);

  std::vector<Json> profiles;
  for (const std::string& raw : names) {
    if (raw == "." || raw == "..") continue;
    const std::string folder_path = join_path(*root, raw);
    if (!is_directory(folder_path)) continue;
    // A folder name that is not valid UTF-8 is reported as empty, while the files inside are still
    // reached through the raw bytes in folder_path. The next check tests for empty first, since
    // front() needs at least one character.
    const std::string name = is_valid_utf8(raw) ? raw : std::string();
    if (!name.empty() && name.front() == '.') continue;
    const std::string manifest_path = join_path(folder_path, kManifestFile);
    if (is_regular_file(manifest_path)) {
      // With exceptions turned off, broken or empty text parses to a discarded value, which is not
      // an object. The id and display name then fall back to the folder name and the kind to
      // "user", so a damaged manifest does not hide its profile.
      const Json manifest = Json::parse(read_text_lossy(manifest_path), nullptr, false);
      const auto text_of = [&](const char* key, const std::string& fallback) {
        if (manifest.is_object()) {
          const auto it = manifest.find(key);
          if (it != manifest.end() && it->is_string()) return it->get<std::string>();
        }
        return fallback;
      };
      profiles.push_back(Json{{"displayName", text_of("displayName", name)},
                              {"folder", name},
                              {"id", text_of("id", name)},
                              {"kind", text_of("kind", "user")}});
    } else if (name == kGeneratedProfile) {
      profiles.push_back(Json{{"displayName", "Generated"}, {"folder", name}, {"id", name}, {"kind", "generated"}});
    }
  }
  // readdir gives no useful order. Each entry above has a string under "folder", which get_ref
  // relies on; equal names, possible for undecodable ones, keep their order from the directory.
  std::stable_sort(profiles.begin(), profiles.end(), [](const Json& a, const Json& b) {
    return a["folder"].get_ref<const std::string&>() < b["folder"].get_ref<const std::string&>();
  });
  return Json{{"profiles", profiles}};
}

Result<Json> theme_support_files() {
  auto paths = theme_stylesheet_paths();
  if (!paths) return std::move(paths).take_error();
  const std::string parent = parent_path(paths->colors);
  if (parent.empty()) return fail("theme colors path has no parent");
  return Json{{"colorsPath", lossy_utf8(paths->colors)},
              {"supportDir", lossy_utf8(parent)},
              {"typographyPath", lossy_utf8(paths->typography)}};
}

// Each code point yields one character, so a multi-byte letter becomes a single dash and runs of
// dashes inside the name stay: "Blå Natt!" maps to "bl--natt-" and is trimmed to "bl--natt".
std::string theme_folder_name(std::string_view display_name) {
  std::string mapped;
  for (std::size_t i = 0; i < display_name.size();) {
    const char32_t c = next_code_point(display_name, i);
    if (c >= 'A' && c <= 'Z') {
      mapped += static_cast<char>(c - 'A' + 'a');
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      mapped += static_cast<char>(c);
    } else {
      mapped += '-';
    }
  }
  mapped = trim_dashes(std::move(mapped));
  // Only ASCII is left at this point, so cutting at 64 bytes cannot split a character. The cut may
  // leave a dash at the end, which the second trim removes.
  if (mapped.size() > 64) mapped.resize(64);
  return trim_dashes(std::move(mapped));
}

Result<Json> create_theme_user_profile(std::string_view display_name_raw) {
  const std::string display_name(trim_unicode_whitespace(display_name_raw));
  if (display_name.empty()) return fail("display name required");
  const std::string base = theme_folder_name(display_name);
  // A display name without any ASCII letter or digit ends up empty here. The generated profile's
  // folder name is reserved, so no user profile can take it, not even with a number added.
  if (base.empty() || base == kGeneratedProfile) return fail("invalid theme folder name");
  auto root = themes_root_dir();
  if (!root) return std::move(root).take_error();
  std::string folder;
  for (int number = 1; number <= 999; ++number) {
    // The plain name is tried first, then numbers from 2: with "dusk" and "dusk-2" taken, the
    // folder becomes "dusk-3". The suffix is added on top of the 64 characters.
    const std::string candidate = number == 1 ? base : base + "-" + std::to_string(number);
    if (!entry_exists(join_path(*root, candidate))) {
      folder = candidate;
      break;
    }
  }
  if (folder.empty()) return fail("could not allocate unique theme folder");
  const std::string folder_path = join_path(*root, folder);
  if (auto made = create_directories(folder_path); !made) return fail("failed to create theme dir: " + made.error());
  const std::string id = new_ulid();
  const Json manifest = {{"createdAt", unix_millis_now()},
                         {"displayName", display_name},
                         {"id", id},
                         {"kind", "user"},
                         {"schemaVersion", 1}};
  if (auto written = replace_file_contents(join_path(folder_path, kManifestFile), manifest_text(manifest)); !written) {
    return fail("failed to write manifest: " + written.error());
  }
  auto generated = generated_theme_profile_dir();
  if (!generated) return std::move(generated).take_error();
  for (const char* name : {kColorsFile, kTypographyFile}) {
    const std::string source = join_path(*generated, name);
    const std::string target = join_path(folder_path, name);
    // Copying is best effort: a source that cannot be read or copied does not fail the command.
    // Without a source file the profile gets an empty stylesheet, and failing to write that one is
    // an error.
    if (is_regular_file(source)) {
      if (auto bytes = read_file_bytes(source)) (void)replace_file_contents(target, *bytes);
    } else if (auto written = replace_file_contents(target, ""); !written) {
      return fail(std::string("failed to write ") + name + ": " + written.error());
    }
  }
  return Json{{"displayName", display_name}, {"folder", folder}, {"id", id}, {"kind", "user"}};
}

Result<Json> read_theme_stylesheets(bool expand) {
  auto paths = theme_stylesheet_paths();
  if (!paths) return std::move(paths).take_error();
  std::string colors = read_text_lossy(paths->colors);
  std::string typography = read_text_lossy(paths->typography);
  if (expand) {
    // The folder is resolved once and used for both texts. If that fails, the expansion still runs
    // through the variants that take no folder.
    auto folder = theme_stylesheet_assets::canonical_theme_profile_dir();
    if (folder) {
      colors = theme_stylesheet_assets::expand_theme_stylesheet_urls_in(colors, *folder);
      typography = theme_stylesheet_assets::expand_theme_stylesheet_urls_in(typography, *folder);
    } else {
      colors = theme_stylesheet_assets::expand_theme_stylesheet_urls(colors);
      typography = theme_stylesheet_assets::expand_theme_stylesheet_urls(typography);
    }
  }
  return Json{{"colorsCss", colors}, {"typographyCss", typography}};
}

// The colors file is written first, and a failure there returns before the typography file is
// touched.
Status write_theme_stylesheets(bool generated, std::string_view colors_css, std::string_view typography_css) {
  auto paths = generated ? theme_generated_stylesheet_paths() : theme_stylesheet_paths();
  if (!paths) return std::move(paths).take_error();
  if (auto written = replace_file_contents(paths->colors, colors_css); !written) {
    return fail("failed to write " + paths->colors + ": " + written.error());
  }
  if (auto written = replace_file_contents(paths->typography, typography_css); !written) {
    return fail("failed to write " + paths->typography + ": " + written.error());
  }
  return {};
}

Json theme_background_info() {
  const auto backdrop = theme_stylesheet_assets::theme_background_backdrop();
  if (!backdrop) return Json{{"backdropKind", nullptr}, {"videoSrc", nullptr}};
  // videoSrc carries the URL of an image as well; backdropKind tells the two apart.
  return Json{{"backdropKind", backdrop->is_video ? "video" : "image"}, {"videoSrc", backdrop->url}};
}

}  // namespace orvex::appearance
