// The theme stylesheet watcher: one thread that tells every window when a file
// of a theme profile changes on disk, 180 ms after the last change of a burst.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fs_watch/fs_watch.hpp"
#include "shell/app.hpp"

namespace orvex::support_paths {

inline constexpr std::chrono::milliseconds kThemeWatchQuietPeriod{180};

// The profile a batch of changes below the themes folder `root` reports: the
// profile of the last change that counts (a stylesheet or backdrop name at any
// depth, whether it still exists or not, or any other existing regular file),
// or none when nothing counts.
std::optional<std::string> theme_change_profile(const std::string& root, const std::vector<fs_watch::Change>& changes);

// Starts the watcher of the themes folder; returns at once. Problems are written
// to the standard error stream and leave theme files unwatched.
void spawn_theme_stylesheets_watcher(shell::App& app);

}  // namespace orvex::support_paths
