/*
 * Finds the program's folders and brings an old settings file into the support folder. The
 * functions keep no state: each call works its path out again from the environment, and the
 * support folders are created on the way. A missing home folder is an error from
 * ensure_support_dir but an empty string from app_data_dir, so callers of the latter must test for
 * it. The migration walks legacy_settings_dirs in order, so the first file moved fills the target
 * and later ones find it taken.
 */
#include "support_paths/support_paths.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "common/atomic_write.hpp"
#include "common/file_io.hpp"
#include "common/home.hpp"
#include "config/app_identity.hpp"

namespace orvex::support_paths {
namespace {

constexpr const char* kSettingsFile = "settings.json";

bool path_exists(const std::string& path) {
  struct stat info {};
  // lstat does not follow links, so a dangling link at the target counts as existing and is not
  // replaced.
  return !has_nul(path) && ::lstat(path.c_str(), &info) == 0;
}

// Moves `from` to `to`, copying across file systems; the source goes only once the copy is complete.
bool move_file(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  auto bytes = read_file_bytes(from);
  if (!bytes) return false;
  if (!replace_file_contents(to, *bytes)) return false;
  (void)::unlink(from.c_str());
  // A source that could not be unlinked still counts as moved; the next migration finds the target
  // taken and tries to delete it again.
  return true;
}

}  // namespace

Result<std::string> ensure_support_dir() {
  const std::string home = home_dir();
  if (home.empty()) return fail("failed to resolve home dir: no home folder is known for this user");
  const std::string dir = join_path(home, ".orvex");
  if (auto made = create_directories(dir); !made) return fail("failed to create support dir: " + made.error());
  return dir;
}

Result<std::string> quick_open_data_dir() {
  auto support = ensure_support_dir();
  if (!support) return support;
  const std::string dir = join_path(*support, "quick-open");
  if (auto made = create_directories(dir); !made) return fail("failed to create quick-open dir: " + made.error());
  return dir;
}

std::string app_data_dir() {
  std::string base;
  // A relative or empty XDG_DATA_HOME is ignored, as the XDG specification asks: "data" gives
  // ~/.local/share.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else {
    const std::string home = home_dir();
    if (home.empty()) return {};
    base = join_path(home, ".local/share");
  }
  return join_path(base, config::kApplicationId);
}

std::vector<std::string> legacy_settings_dirs() {
  std::vector<std::string> dirs;
  if (const std::string data = app_data_dir(); !data.empty()) dirs.push_back(join_path(data, "orvex-data"));
  if (const std::string home = home_dir(); !home.empty()) {
    dirs.push_back(join_path(home, "Library/Application Support/orvex"));
  }
  return dirs;
}

void remove_dir_if_empty(const std::string& folder) {
  if (folder.empty() || folder == "/" || has_nul(folder)) return;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  bool empty = true;
  // readdir returns null both at the end and on an error; only errno, cleared first, tells them
  // apart.
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    empty = false;
    break;
  }
  if (errno != 0) empty = false;  // an entry that cannot be read counts as an entry
  ::closedir(dir);
  if (empty) (void)::rmdir(folder.c_str());
}

Status migrate_legacy_support_files() {
  auto support = ensure_support_dir();
  if (!support) return std::move(support).take_error();
  const std::string target = join_path(*support, kSettingsFile);
  for (const std::string& folder : legacy_settings_dirs()) {
    const std::string legacy = join_path(folder, kSettingsFile);
    if (!stat_path(legacy)) continue;
    if (path_exists(target)) {
      (void)::unlink(legacy.c_str());
    } else if (!move_file(legacy, target)) {
      continue;  // neither moved nor copied: leave it and its folders as they are
    }
    // The child goes first, since its parent cannot be empty while it exists.
    remove_dir_if_empty(folder);
    remove_dir_if_empty(parent_path(folder));
  }
  return {};
}

}  // namespace orvex::support_paths
