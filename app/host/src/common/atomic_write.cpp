#include "common/atomic_write.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <random>
#include <set>

#include "common/file_io.hpp"

namespace orvex {
namespace {

// A hidden name without a document extension, so that folder listings, scans
// and disk polls never take a temporary file for a note.
constexpr std::string_view kTemporaryPrefix = ".orvex-save-";
constexpr std::size_t kTemporarySuffixLength = 10;
constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";

std::string temporary_name() {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  std::string name(kTemporaryPrefix);
  for (std::size_t i = 0; i < kTemporarySuffixLength; ++i) name += kAlphabet[random() % (sizeof kAlphabet - 1)];
  return name;
}

bool is_temporary_name(std::string_view name) {
  if (name.size() != kTemporaryPrefix.size() + kTemporarySuffixLength || !name.starts_with(kTemporaryPrefix)) return false;
  return name.substr(kTemporaryPrefix.size()).find_first_not_of(kAlphabet) == std::string_view::npos;
}

// Our temporary files that a crash (or a kill) during an earlier save left behind: removed once
// per folder and run, at the first save there. A file written right now by another save is
// younger than this and stays.
constexpr std::time_t kStaleTemporaryAgeSeconds = 60;

void remove_stale_temporaries_once(const std::string& folder) {
  static std::mutex mutex;
  static std::set<std::string> cleaned;
  {
    std::lock_guard lock(mutex);
    if (!cleaned.insert(folder).second) return;
  }
  (void)remove_stale_temporary_files(folder, std::time(nullptr) - kStaleTemporaryAgeSeconds);
}

// The new content in a file without a name in the target's folder (where the file system can
// make one): a crash before it is linked leaves nothing behind. Answers the open descriptor, or
// -1 when the file system cannot (the caller then uses a named temporary file).
int open_unnamed_temporary(const std::string& folder) {
#ifdef O_TMPFILE
  return ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
#else
  (void)folder;
  errno = EOPNOTSUPP;
  return -1;
#endif
}

// Gives an unnamed temporary file a (temporary) name in `folder`, for the rename over the target.
Result<std::string> link_unnamed_temporary(int fd, const std::string& folder) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string name = join_path(folder, temporary_name());
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return name;
    if (errno != EEXIST) return fail(errno_message(errno));
  }
  return fail(errno_message(EEXIST));
}

// The file a path finally names: symbolic links resolved, or the path itself when it does not exist yet.
Result<std::string> resolve_target(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) != nullptr) return std::string(resolved);
  if (errno == ENOENT) return path;
  return fail(errno_message(errno));
}

// The process's file-creation mask, read without changing it (umask() would, for every thread).
mode_t creation_mask() {
  FILE* status = std::fopen("/proc/self/status", "re");
  if (status == nullptr) return 022;
  char line[256];
  mode_t mask = 022;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    unsigned value = 0;
    if (std::sscanf(line, "Umask: %o", &value) == 1) {
      mask = static_cast<mode_t>(value & 0777);
      break;
    }
  }
  std::fclose(status);
  return mask;
}

void sync_folder(const std::string& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

// Overwrites an existing file in place: room for the new content is reserved
// first where the file system allows it, so that a full disk fails before any
// byte of the old content is touched.
Status write_in_place(const std::string& target, std::string_view bytes, const ReplaceOptions& options) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return fail(errno_message(errno));
  // The check comes first: reserving room below already changes the file's modified time, which
  // the check would take for another program's change.
  if (options.before_replace) {
    if (auto ok = options.before_replace(); !ok) {
      ::close(fd);
      return ok;
    }
  }
  struct stat info {};
  if (::fstat(fd, &info) == 0 && static_cast<std::size_t>(info.st_size) < bytes.size()) {
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes.size())) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS) {
      const int error = errno;
      ::close(fd);
      return fail(errno_message(error));
    }
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return fail(errno_message(error));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0 || ::fsync(fd) != 0) {
    const int error = errno;
    ::close(fd);
    return fail(errno_message(error));
  }
  if (::close(fd) != 0) return fail(errno_message(errno));
  return {};
}

}  // namespace

Status replace_file_contents(const std::string& path, std::string_view bytes, const ReplaceOptions& options) {
  if (path.empty() || has_nul(path)) return fail(errno_message(path.empty() ? ENOENT : EINVAL));
  auto resolved = resolve_target(path);
  if (!resolved) return std::move(resolved).take_error();
  const std::string& target = *resolved;

  const auto existing = stat_path(target);
  if (existing) {
    if (S_ISDIR(existing->st_mode)) return fail(errno_message(EISDIR));
    if ((existing->st_mode & S_IWUSR) == 0) return fail(errno_message(EACCES));
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return fail(errno_message(errno));
  }

  const std::string folder = parent_path(target).empty() ? "." : parent_path(target);
  remove_stale_temporaries_once(folder);
  int fd = open_unnamed_temporary(folder);
  const bool unnamed = fd >= 0;
  std::string temporary;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temporary = join_path(folder, temporary_name());
    // Readable by the owner alone until it has the target's mode: the text may be private.
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    const int error = errno;
    if (options.allow_in_place && existing && S_ISREG(existing->st_mode)) return write_in_place(target, bytes, options);
    return fail(errno_message(error));
  }

  auto discard = [&] {
    if (!unnamed) ::unlink(temporary.c_str());
  };
  auto abandon = [&](int error) -> Status {
    ::close(fd);
    discard();
    return fail(errno_message(error));
  };
  if (auto written = write_all(fd, bytes); !written) {
    ::close(fd);
    discard();
    return written;
  }
  if (::fsync(fd) != 0) return abandon(errno);
  const mode_t mode = existing ? existing->st_mode & 07777 : 0666 & ~creation_mask();
  if (::fchmod(fd, mode) != 0) return abandon(errno);
  if (existing) {
    if (existing->st_uid != ::geteuid() || existing->st_gid != ::getegid()) {
      (void)::fchown(fd, existing->st_uid, existing->st_gid);  // only privileged processes may; best effort
    }
  }
  if (unnamed) {
    auto linked = link_unnamed_temporary(fd, folder);
    if (!linked) {
      ::close(fd);
      return std::move(linked).take_error();
    }
    temporary = *linked;
  }
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return fail(errno_message(error));
  }
  if (options.before_replace) {
    if (auto ok = options.before_replace(); !ok) {
      ::unlink(temporary.c_str());
      return ok;
    }
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return fail(errno_message(error));
  }
  sync_folder(folder);
  return {};
}

Result<std::size_t> remove_stale_temporary_files(const std::string& folder, std::time_t older_than) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return fail(errno_message(errno));
  std::size_t removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (!is_temporary_name(entry->d_name)) continue;
    struct stat info {};
    if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
    if (info.st_mtime >= older_than) continue;
    if (::unlinkat(::dirfd(dir), entry->d_name, 0) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

Status create_file_exclusive(const std::string& path, std::string_view bytes, bool* existed) {
  if (existed != nullptr) *existed = false;
  if (path.empty() || has_nul(path)) return fail(errno_message(path.empty() ? ENOENT : EINVAL));
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int error = errno;
    if (existed != nullptr) *existed = error == EEXIST;
    return fail(errno_message(error));
  }
  Status written = write_all(fd, bytes);
  if (written && ::close(fd) != 0) written = fail(errno_message(errno));
  else if (!written) ::close(fd);
  if (!written) ::unlink(path.c_str());
  return written;
}

}  // namespace orvex
