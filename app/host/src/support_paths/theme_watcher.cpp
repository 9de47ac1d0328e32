/*
 * Turns batches of file-system changes below the themes folder into an event that names the
 * affected profile. The watcher hands each batch to theme_change_profile, and a batch with a
 * result is posted to the main thread, which emits one event for it. The root is resolved through
 * links before the watch starts, since the profile is found by comparing path prefixes as plain
 * text.
 */
#include "support_paths/theme_watcher.hpp"

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "common/file_io.hpp"
#include "common/utf8.hpp"
#include "support_paths/theme_profiles.hpp"

namespace orvex::support_paths {
namespace {

// These names count without a look at the disk, so deleting or renaming away such a file is still
// reported.
bool counts_by_name(std::string_view name) {
  return name == kColorsFile || name == kTypographyFile || name == "background.webm" || name == "background.mp4" ||
         name == "background.png" || name == "background.jpg";
}

}  // namespace

std::optional<std::string> theme_change_profile(const std::string& root, const std::vector<fs_watch::Change>& changes) {
  std::optional<std::string> profile;
  for (const fs_watch::Change& change : changes) {
    if (change.kind == fs_watch::ChangeKind::Overflow) continue;
    const std::string& path = change.path;
    // The separator test keeps siblings out: with root "/t/themes", "/t/themes-old/a" has "-" at
    // index 9 and is skipped.
    if (path.size() <= root.size() + 1 || path.compare(0, root.size(), root) != 0 || path[root.size()] != '/') continue;
    const std::string_view rel = std::string_view(path).substr(root.size() + 1);
    const std::string_view first = rel.substr(0, rel.find('/'));
    if (first.empty() || first == "." || first == ".." || !is_valid_utf8(first)) continue;
    // For "dark/fonts/a.woff2", `first` is "dark" and `name` is "a.woff2".
    const std::string_view name = rel.substr(rel.rfind('/') == std::string_view::npos ? 0 : rel.rfind('/') + 1);
    if (counts_by_name(name) || is_regular_file(path)) profile = std::string(first);
  }
  return profile;
}

void spawn_theme_stylesheets_watcher(shell::App& app) {
  auto root_dir = themes_root_dir();
  if (!root_dir) {
    std::fprintf(stderr, "theme stylesheets watcher: %s\n", root_dir.error().c_str());
    return;
  }
  std::string root = *root_dir;
  char buffer[PATH_MAX];
  if (::realpath(root.c_str(), buffer) != nullptr) root = buffer;
  auto watcher = fs_watch::Watcher::create();
  if (!watcher) {
    std::fprintf(stderr, "theme stylesheets watcher: could not create the file-system watcher: %s\n",
                 watcher.error().c_str());
    return;
  }
  fs_watch::WatchOptions options;
  options.root = root;
  options.recursive = true;
  options.quiet_period = kThemeWatchQuietPeriod;
  // `root` is captured by value because the callback outlives this function; `app` is held by
  // reference and must outlive the watcher.
  options.on_changes = [&app, root](std::vector<fs_watch::Change> changes) {
    auto profile = theme_change_profile(root, changes);
    if (!profile) return;
    app.post_to_main([&app, name = std::move(*profile)]() { app.emit_all("theme_stylesheets_changed", Json{{"profile", name}}); });
  };
  if (auto started = (*watcher)->start(std::move(options)); !started) {
    std::fprintf(stderr, "theme stylesheets watch start failed for %s: %s\n", root.c_str(), started.error().c_str());
    return;
  }
  // Runs until the program ends.
  (void)std::move(watcher).value().release();
}

}  // namespace orvex::support_paths
