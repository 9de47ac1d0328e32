// Where the notes bridge lives on disk: the user's home folder, the mirror
// folder "Orvex - Apple Notes" in it, the bridge's app group container and
// the Notes database; and the one rule that turns a Notes title into a file name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace orvex::bridge {

inline constexpr std::string_view kMirrorFolderName = "Orvex - Apple Notes";
inline constexpr std::string_view kAppGroupIdentifier = "group.io.orvex.Orvex.bridge";
inline constexpr std::string_view kNotesGroupFolder = "Library/Group Containers/group.com.apple.notes";

// The user's home folder: the user database's entry for the real user id, else
// $HOME, else "/". A home set with `set_home_override` wins over both (tests
// and test builds point the bridge at a temporary home this way).
std::string user_home_dir();
void set_home_override(std::optional<std::string> home);

std::string mirror_dir();
std::string app_group_container();
std::string notes_group_folder();
std::string notes_database_path();

// Creates the mirror folder with its missing parents. A mirror folder that is a
// symbolic link or a file is refused: the mirror never writes through a link.
Status ensure_mirror_dir();
// Deletes the mirror folder with everything in it (a symbolic link in its place
// is removed, never followed); succeeds when there is none.
Status remove_mirror_dir();
// Creates "cache" and "logs" in the container.
Status ensure_app_group_dirs();

// Adds owner write permission to `path` and everything below it, never
// following symbolic links; failures are ignored.
void make_tree_writable(const std::string& path);

// A name that is safe as one file or folder name.
std::string sanitize_filename(std::string_view name);

// `name` cut at a character boundary so that it takes at most `max_bytes` bytes.
std::string fit_utf8(std::string_view name, std::size_t max_bytes);

// The longest file name most file systems accept, in bytes.
inline constexpr std::size_t kMaxNameBytes = 255;

}  // namespace orvex::bridge
