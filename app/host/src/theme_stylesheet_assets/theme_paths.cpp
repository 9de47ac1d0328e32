// Profile folder, path checks, URL building and the backdrop.
#include <sys/stat.h>

#include <climits>
#include <cstdlib>

#include "common/file_io.hpp"
#include "common/percent.hpp"
#include "common/utf8.hpp"
#include "support_paths/theme_profiles.hpp"
#include "theme_stylesheet_assets/theme_paths.hpp"
#include "theme_stylesheet_assets/theme_stylesheet_assets.hpp"

namespace orvex::theme_stylesheet_assets {

std::optional<std::string> canonical_path(const std::string& path) {
  if (has_nul(path)) return std::nullopt;
  char buffer[PATH_MAX];
  // A failed realpath leaves its reason in errno, which canonical_theme_profile_dir reads for its
  // message.
  if (::realpath(path.c_str(), buffer) == nullptr) return std::nullopt;
  return std::string(buffer);
}

std::optional<std::string> relative_inside(const std::string& path, const std::string& folder) {
  // "/" already ends in the separator, so the general test below would look for a second one.
  if (folder == "/") return path.size() > 1 ? std::optional(path.substr(1)) : std::nullopt;
  // Testing for the slash keeps "/p/dark-old/a" from counting as inside "/p/dark".
  if (path.size() <= folder.size() + 1 || path.compare(0, folder.size(), folder) != 0 || path[folder.size()] != '/') {
    return std::nullopt;
  }
  return path.substr(folder.size() + 1);
}

bool only_plain_components(std::string_view rel) {
  if (rel.empty() || rel.front() == '/') return false;
  std::size_t start = 0;
  while (start <= rel.size()) {
    const auto slash = rel.find('/', start);
    const auto end = slash == std::string_view::npos ? rel.size() : slash;
    // Whole components are compared, so "..a" is allowed; empty ones, as in "a//b", pass too.
    if (rel.substr(start, end - start) == "..") return false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return true;
}

std::string decode_lossless(std::string_view text) {
  std::string decoded = percent_decode(text);
  // Falling back to the undecoded text lets a name with a stray percent sequence such as "%FF"
  // still be looked up literally.
  return is_valid_utf8(decoded) ? decoded : std::string(text);
}

Result<std::string> canonical_theme_profile_dir() {
  auto paths = support_paths::theme_stylesheet_paths();
  if (!paths) return std::move(paths).take_error();
  const std::string parent = parent_path(paths->colors);
  if (parent.empty()) return fail("theme colors path has no parent");
  auto real = canonical_path(parent);
  // errno still belongs to the realpath call in canonical_path, so no other call that may change
  // it should be put before this line.
  if (!real) return fail("failed to canonicalize theme profile: " + errno_message(errno));
  return *real;
}

std::string encode_rel_path_for_uri(std::string_view rel_path) {
  std::string out;
  std::size_t start = 0;
  while (start <= rel_path.size()) {
    const auto slash = rel_path.find('/', start);
    const auto end = slash == std::string_view::npos ? rel_path.size() : slash;
    const std::string_view component = rel_path.substr(start, end - start);
    // Empty and "." components vanish, so "a//./b c.png" becomes "a/b%20c.png".
    if (!component.empty() && component != "." && is_valid_utf8(component)) {
      if (!out.empty()) out += '/';
      out += percent_encode(component);
    }
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return out;
}

std::optional<Backdrop> theme_background_backdrop_in(const std::string& profile_dir) {
  // The order is the preference: a usable video wins over an image.
  for (const char* name : {"background.webm", "background.mp4", "background.png", "background.jpg"}) {
    const auto real = canonical_path(join_path(profile_dir, name));
    if (!real) continue;
    // A link that leads out of the profile, or to something other than a regular file, does not
    // end the search; the next name is tried.
    const auto rel = relative_inside(*real, profile_dir);
    if (!rel || !is_regular_file(*real)) continue;
    const std::string_view candidate = name;
    const bool video = candidate.ends_with(".mp4") || candidate.ends_with(".webm");
    // The URL names the resolved file, while `video` follows the name that was tried. If
    // "background.mp4" links to "media/loop.mp4", the URL ends in "media/loop.mp4".
    return Backdrop{std::string(kThemeSchemePrefix) + encode_rel_path_for_uri(*rel), video};
  }
  return std::nullopt;
}

std::optional<Backdrop> theme_background_backdrop() {
  auto folder = canonical_theme_profile_dir();
  // Failing to find the profile folder is reported as having no backdrop, and the error text is
  // dropped.
  if (!folder) return std::nullopt;
  return theme_background_backdrop_in(*folder);
}

}  // namespace orvex::theme_stylesheet_assets
