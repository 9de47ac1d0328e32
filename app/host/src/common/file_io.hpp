// Small file-system helpers over POSIX calls. Every failure is the system's
// description of the error (e.g. "No such file or directory"); callers put
// their own message in front of it.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace orvex {

// The system's description of an errno value.
std::string errno_message(int error);

// True when the text holds a NUL byte; such a path is refused everywhere,
// because the system would silently cut it at the NUL.
bool has_nul(std::string_view text);

// stat() following symbolic links; none when it fails (errno is kept) or the path holds a NUL.
std::optional<struct stat> stat_path(const std::string& path);
bool is_regular_file(const std::string& path);
bool is_directory(const std::string& path);

// The whole content of a file. With `limit`, a larger file fails with "file too large".
Result<std::string> read_file_bytes(const std::string& path, std::optional<std::size_t> limit = std::nullopt);

// Writes every byte to `fd`, retrying writes interrupted by a signal.
Status write_all(int fd, std::string_view bytes);

// Creates the folder and its missing ancestors (0777 before the process's mask).
Status create_directories(const std::string& path);

// `a` + "/" + `b`, without doubling a slash at the end of `a`.
std::string join_path(std::string_view a, std::string_view b);

// The text before the last "/" (the parent folder), "/" for a root entry, "" when there is none.
std::string parent_path(std::string_view path);

}  // namespace orvex
