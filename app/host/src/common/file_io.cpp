/*
 * Wraps the POSIX calls that examine, read, write and create files, and turns errno values into
 * messages. Paths are checked for a NUL byte before they reach the system, because c_str() would
 * end there. The type checks build on stat_path, and create_directories uses one of them to tell
 * an existing folder from another entry. join_path and parent_path work on text alone.
 */
#include "common/file_io.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace orvex {

std::string errno_message(int error) { return std::generic_category().message(error); }

bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

std::optional<struct stat> stat_path(const std::string& path) {
  if (has_nul(path)) {
    // Gives a caller that reads errno after an empty answer a reason, as a failing stat() would.
    errno = EINVAL;
    return std::nullopt;
  }
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return info;
}

bool is_regular_file(const std::string& path) {
  const auto info = stat_path(path);
  return info && S_ISREG(info->st_mode);
}

bool is_directory(const std::string& path) {
  const auto info = stat_path(path);
  return info && S_ISDIR(info->st_mode);
}

Result<std::string> read_file_bytes(const std::string& path, std::optional<std::size_t> limit) {
  if (has_nul(path)) return fail(errno_message(EINVAL));
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(errno_message(errno));
  std::string out;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    // Refuses a large regular file before reading it. The check inside the loop is still needed
    // for pipes and devices, which skip this branch, and for a file that grows meanwhile.
    if (limit && static_cast<std::size_t>(info.st_size) > *limit) {
      ::close(fd);
      return fail("file too large");
    }
    out.reserve(static_cast<std::size_t>(info.st_size));
  }
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, because close() may overwrite errno.
      const int error = errno;
      ::close(fd);
      return fail(errno_message(error));
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
    if (limit && out.size() > *limit) {
      ::close(fd);
      return fail("file too large");
    }
  }
  ::close(fd);
  return out;
}

// write() may take fewer bytes than offered: after 4096 of 10000, the next call starts at offset
// 4096 with 5904 left. On failure, the bytes already written stay written.
Status write_all(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno_message(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

Status create_directories(const std::string& path) {
  if (has_nul(path)) return fail(errno_message(EINVAL));
  if (path.empty()) return {};
  if (is_directory(path)) return {};
  std::string prefix;
  std::size_t at = 0;
  // Tries each prefix from the top: "/a/b" makes "/a", then "/a/b". A leading slash yields an
  // empty prefix, which is skipped.
  while (at <= path.size()) {
    const std::size_t slash = path.find('/', at);
    const std::size_t end = slash == std::string::npos ? path.size() : slash;
    prefix = path.substr(0, end);
    at = end + 1;
    if (prefix.empty() || prefix == "/") continue;
    if (::mkdir(prefix.c_str(), 0777) != 0) {
      const int error = errno;
      // An existing folder is fine, also when another process made it in the meantime. Anything
      // else under that name is answered as ENOTDIR, since "File exists" would not explain the
      // failure.
      if (error == EEXIST && is_directory(prefix)) continue;
      return fail(errno_message(error == EEXIST ? ENOTDIR : error));
    }
  }
  return {};
}

std::string join_path(std::string_view a, std::string_view b) {
  std::string out(a);
  // An absolute `b` replaces `a` altogether: "/x" and "/y" give "/y".
  if (!b.empty() && b.front() == '/') return std::string(b);
  if (!out.empty() && out.back() != '/') out += '/';
  out += b;
  return out;
}

// Trailing slashes are dropped first, so "/a/b/" gives "/a"; the root is its own parent.
std::string parent_path(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

}  // namespace orvex
