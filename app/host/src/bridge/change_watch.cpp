#include "bridge/change_watch.hpp"

#include <dirent.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <unordered_map>

#include "common/file_io.hpp"

namespace orvex::bridge {
namespace {

constexpr std::uint32_t kChangeMask =
    IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_DELETE | IN_DELETE_SELF | IN_MOVED_FROM | IN_MOVED_TO | IN_MOVE_SELF;

class InotifyWatch final : public ChangeWatch {
 public:
  explicit InotifyWatch(int fd) : fd_(fd) {}
  ~InotifyWatch() override { ::close(fd_); }

  void watch_tree(const std::string& folder) override {
    const int wd = ::inotify_add_watch(fd_, folder.c_str(), kChangeMask | IN_ONLYDIR | IN_DONT_FOLLOW);
    if (wd < 0) return;
    trees_[wd] = folder;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      const std::string child = join_path(folder, name);
      struct stat info{};
      if (::lstat(child.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) watch_tree(child);
    }
    ::closedir(dir);
  }

  void watch_file(const std::string& file) override { (void)::inotify_add_watch(fd_, file.c_str(), kChangeMask); }

  bool wait(std::chrono::milliseconds timeout) override {
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(timeout.count()));
    if (ready <= 0) return false;
    bool changed = false;
    alignas(inotify_event) char buffer[16384];
    while (true) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      for (char* at = buffer; at < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        at += sizeof(inotify_event) + event->len;
        if (event->mask & kChangeMask) changed = true;
        // A folder created below a watched tree is watched too.
        if ((event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO)) && event->len > 0) {
          if (auto it = trees_.find(event->wd); it != trees_.end()) watch_tree(join_path(it->second, event->name));
        }
      }
      pollfd again{fd_, POLLIN, 0};
      if (::poll(&again, 1, 0) <= 0) break;
    }
    return changed;
  }

 private:
  int fd_;
  std::unordered_map<int, std::string> trees_;
};

}  // namespace

Result<std::unique_ptr<ChangeWatch>> create_change_watch() {
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return fail(errno_message(errno));
  return std::unique_ptr<ChangeWatch>(std::make_unique<InotifyWatch>(fd));
}

}  // namespace orvex::bridge
