// Makes a folder refuse new entries for the life of the object while the files
// already in it stay writable: a folder the user may not write to. Permission
// bits do that for a normal user; root ignores them, so there the folder is
// made immutable instead (which root honours). `locked()` is false when neither
// works here (a test then skips).
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace orvex::testing {

class LockedFolder {
 public:
  explicit LockedFolder(std::string folder) : folder_(std::move(folder)) {
    struct stat info {};
    if (::stat(folder_.c_str(), &info) != 0) return;
    mode_ = info.st_mode & 07777;
    if (::chmod(folder_.c_str(), 0555) == 0 && refuses_new_entries()) {
      locked_ = true;
      return;
    }
    (void)::chmod(folder_.c_str(), mode_);
    immutable_ = set_immutable(true);
    locked_ = immutable_ && refuses_new_entries();
  }
  ~LockedFolder() {
    if (immutable_) (void)set_immutable(false);
    (void)::chmod(folder_.c_str(), mode_);
  }
  LockedFolder(const LockedFolder&) = delete;
  LockedFolder& operator=(const LockedFolder&) = delete;

  bool locked() const { return locked_; }

 private:
  bool refuses_new_entries() const {
    const std::string probe = folder_ + "/.locked-folder-probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return true;
    ::close(fd);
    ::unlink(probe.c_str());
    return false;
  }

  bool set_immutable(bool on) const {
    const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
  }

  std::string folder_;
  mode_t mode_ = 0755;
  bool locked_ = false;
  bool immutable_ = false;
};

}  // namespace orvex::testing
