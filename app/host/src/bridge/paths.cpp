/*
 * Derives the bridge's paths from the home folder and creates, unlocks and deletes the directories
 * behind them. The path functions ask `user_home_dir` again on each call, so a changed override
 * moves them all at once; `override_lock` guards that override. Titles pass through
 * `sanitize_filename` for their characters and `fit_utf8` for their length.
 */
#include "bridge/paths.hpp"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "common/file_io.hpp"
#include "common/unicode.hpp"
#include "common/utf8.hpp"

namespace orvex::bridge {
namespace {

std::mutex override_lock;
std::optional<std::string> home_override;

std::string user_database_home() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when the system names no limit, hence the fallback size.
  std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
  passwd entry{};
  passwd* found = nullptr;
  // A missing entry is not an error to getpwuid_r: it returns 0 and leaves `found` null, so both
  // are tested.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return {};
  if (found->pw_dir == nullptr) return {};
  // pw_dir points into `buffer`, so the text must be copied before the function returns.
  std::string dir = found->pw_dir;
  if (dir.empty() || !is_valid_utf8(dir)) return {};
  return dir;
}

}  // namespace

void set_home_override(std::optional<std::string> home) {
  std::lock_guard lock(override_lock);
  home_override = std::move(home);
}

std::string user_home_dir() {
  {
    std::lock_guard lock(override_lock);
    if (home_override) return *home_override;
  }
  if (std::string dir = user_database_home(); !dir.empty()) return dir;
  if (const char* home = std::getenv("HOME")) return home;
  return "/";
}

std::string mirror_dir() { return join_path(user_home_dir(), kMirrorFolderName); }

std::string app_group_container() {
  return join_path(join_path(user_home_dir(), "Library/Group Containers"), kAppGroupIdentifier);
}

std::string notes_group_folder() { return join_path(user_home_dir(), kNotesGroupFolder); }

std::string notes_database_path() { return join_path(notes_group_folder(), "NoteStore.sqlite"); }

Status ensure_mirror_dir() {
  const std::string dir = mirror_dir();
  struct stat info{};
  // lstat looks at the link itself; stat would follow it and accept a link to a directory.
  if (::lstat(dir.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return {};
    return fail("failed to create mirror folder: " + errno_message(S_ISLNK(info.st_mode) ? ELOOP : ENOTDIR));
  }
  if (auto made = create_directories(dir); !made) return fail("failed to create mirror folder: " + made.error());
  return {};
}

Status remove_mirror_dir() {
  const std::string dir = mirror_dir();
  struct stat info{};
  if (::lstat(dir.c_str(), &info) != 0) return {};
  // Entries cannot be deleted from a directory that its owner may not write to, so permissions
  // come first.
  make_tree_writable(dir);
  std::error_code error;
  std::filesystem::remove_all(dir, error);  // removes links themselves, never what they point to
  if (error) return fail("failed to remove mirror folder: " + error.message());
  return {};
}

Status ensure_app_group_dirs() {
  const std::string container = app_group_container();
  if (auto made = create_directories(join_path(container, "cache")); !made) {
    return fail("failed to create bridge cache: " + made.error());
  }
  if (auto made = create_directories(join_path(container, "logs")); !made) {
    return fail("failed to create bridge logs dir: " + made.error());
  }
  return {};
}

void make_tree_writable(const std::string& path) {
  struct stat info{};
  // chmod follows links, so stopping here keeps permissions outside the tree unchanged.
  if (::lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) return;
  (void)::chmod(path.c_str(), (info.st_mode & 07777) | S_IWUSR);
  if (!S_ISDIR(info.st_mode)) return;
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    // Following these two would recurse endlessly and climb out of the tree.
    if (name == "." || name == "..") continue;
    make_tree_writable(join_path(path, name));
  }
  ::closedir(dir);
}

std::string sanitize_filename(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    const char32_t c = next_code_point(name, i);
    switch (c) {
      case 0: case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|':
        out += '_';
        // Continues the outer loop, skipping the append below: "a/b:c" becomes "a_b_c".
        continue;
      default:
        break;
    }
    if ((c >= 0x01 && c <= 0x1F) || (c >= 0x7F && c <= 0x9F)) continue;
    append_utf8(out, c);
  }
  std::string trimmed(trim_unicode_whitespace(out));
  // These checks need the trimmed text, since " .. " turns into ".." only after trimming.
  if (trimmed.empty()) return "Untitled";
  if (trimmed == ".") return "_";
  if (trimmed == "..") return "__";
  return trimmed;
}

std::string fit_utf8(std::string_view name, std::size_t max_bytes) {
  if (name.size() <= max_bytes) return std::string(name);
  // `name[end]` is the first byte dropped; while it is a continuation byte, the cut splits a
  // character. With "aé" (61 C3 A9) and a limit of 2, A9 moves the cut back to 1, leaving "a".
  std::size_t end = max_bytes;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return std::string(name.substr(0, end));
}

}  // namespace orvex::bridge
