/*
 * Reports changes below a folder, or to a single file, by reading inotify on a thread of its own.
 * create makes the inotify descriptor and an eventfd for waking the thread; start sets the watches
 * and then launches the loop, which collects changes and passes them to the callback as one batch
 * once the quiet period has gone by without new events. stop raises a flag, wakes the loop and
 * joins it. A watcher runs once: its state stays after stop, so a second start fails.
 */
#include "fs_watch/fs_watch.hpp"

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>

#include "common/file_io.hpp"

namespace orvex::fs_watch {
namespace {

// The last two flags make a watch fail if the path is no folder, or has become a link since it was
// listed. start relaxes them for the root.
constexpr std::uint32_t kMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                                IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;
// Bounds the folders one watcher takes on, so a huge tree cannot exhaust the user's inotify watches.
constexpr std::size_t kMaxWatches = 8192;

bool is_inside_or_equal(const std::string& path, const std::string& folder) {
  if (path == folder) return true;
  // The prefix must end at a path separator, so "/a/bc" is not inside "/a/b".
  if (path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
  return folder.back() == '/' || path[folder.size()] == '/';
}

}  // namespace

// start fills this before the thread exists, and from then on the loop uses it without a lock.
// `stopping` is atomic because stop sets it from other threads.
struct Watcher::State {
  WatchOptions options;
  std::map<int, std::string> folders;  // watch descriptor -> folder path
  std::vector<Change> pending;
  std::atomic<bool> stopping{false};
};

Result<std::unique_ptr<Watcher>> Watcher::create() {
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return fail(errno_message(errno));
  const int stop_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (stop_fd < 0) {
    const int error = errno;
    ::close(fd);
    return fail(errno_message(error));
  }
  return std::unique_ptr<Watcher>(new Watcher(fd, stop_fd));
}

Watcher::Watcher(int inotify_fd, int stop_fd) : inotify_fd_(inotify_fd), stop_fd_(stop_fd) {}

Watcher::~Watcher() {
  // The loop polls both descriptors, so it has to be stopped before they are closed.
  stop();
  if (inotify_fd_ >= 0) ::close(inotify_fd_);
  if (stop_fd_ >= 0) ::close(stop_fd_);
}

void Watcher::stop() {
  // Covers a watcher that was never started and a repeated stop.
  if (!thread_.joinable()) return;
  if (state_) state_->stopping = true;
  // The loop may be in a poll without a timeout, where it would not see the flag; the write makes
  // that poll return.
  const std::uint64_t one = 1;
  (void)!::write(stop_fd_, &one, sizeof one);
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();  // asked from the callback: the loop ends after it returns
  } else {
    thread_.join();
  }
}

namespace {

void add_children(int fd, std::map<int, std::string>& folders, const std::string& folder, bool recursive, bool report,
                  std::vector<Change>& out);

// Adds a watch on `folder` and, when `recursive`, on the folders below it. With
// `report`, entries found inside count as created (they may have appeared before
// the watch existed). Symbolic links are not followed.
void add_tree(int fd, std::map<int, std::string>& folders, const std::string& folder, bool recursive, bool report,
              std::vector<Change>& out) {
  if (folders.size() >= kMaxWatches || has_nul(folder)) return;
  // The watch is set before the folder is listed. An entry created in between may then be reported
  // twice, but the other order could miss it.
  const int wd = ::inotify_add_watch(fd, folder.c_str(), kMask);
  if (wd < 0) return;
  if (!folders.emplace(wd, folder).second) return;  // already watched under another name
  add_children(fd, folders, folder, recursive, report, out);
}

void add_children(int fd, std::map<int, std::string>& folders, const std::string& folder, bool recursive, bool report,
                  std::vector<Change>& out) {
  if (!recursive && !report) return;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  // Entries are gathered and the folder closed before going deeper, so a deep tree does not hold
  // one open directory per level.
  std::vector<std::pair<std::string, bool>> entries;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = join_path(folder, name);
    bool is_dir = entry->d_type == DT_DIR;
    // Some file systems do not give the type in the listing. lstat keeps a link to a folder from
    // counting as a folder.
    if (entry->d_type == DT_UNKNOWN) {
      struct stat info {};
      is_dir = ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }
    entries.emplace_back(path, is_dir);
  }
  ::closedir(dir);
  for (const auto& [path, is_dir] : entries) {
    if (report) out.push_back(Change{path, ChangeKind::Created, is_dir});
    if (is_dir && recursive) add_tree(fd, folders, path, recursive, report, out);
  }
}

// Watches follow a folder when it is moved and would go on reporting under its old path. The
// IN_IGNORED event that each removal causes finds no entry in the map and is skipped.
void forget_tree(int fd, std::map<int, std::string>& folders, const std::string& folder) {
  for (auto it = folders.begin(); it != folders.end();) {
    if (is_inside_or_equal(it->second, folder)) {
      (void)::inotify_rm_watch(fd, it->first);
      it = folders.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace

Status Watcher::start(WatchOptions options) {
  if (state_) return fail("the watcher is already started");
  if (options.root.empty() || has_nul(options.root)) return fail(errno_message(ENOENT));
  state_ = std::make_unique<State>();
  state_->options = std::move(options);
  State& state = *state_;
  // The root may be a link, and without recursion it may be a single file.
  const std::uint32_t root_mask = kMask & ~IN_DONT_FOLLOW & (state.options.recursive ? ~0u : ~IN_ONLYDIR);
  const int wd = ::inotify_add_watch(inotify_fd_, state.options.root.c_str(), root_mask);
  if (wd < 0) {
    const int error = errno;
    // Clearing the state lets start be called again after a failure.
    state_.reset();
    return fail(errno_message(error));
  }
  state.folders.emplace(wd, state.options.root);
  std::vector<Change> ignored;
  // With `report` false, what exists at the start is watched but not announced as created.
  add_children(inotify_fd_, state.folders, state.options.root, state.options.recursive, false, ignored);

  thread_ = std::thread([this]() {
    State& s = *state_;
    const int fd = inotify_fd_;
    using Clock = std::chrono::steady_clock;
    Clock::time_point deadline{};
    alignas(inotify_event) char buffer[16384];
    while (!s.stopping) {
      // With nothing pending the poll waits without limit, so a timeout below means that the quiet
      // period is over.
      int timeout = -1;
      if (!s.pending.empty()) {
        // Rounded up: a poll that wakes before the deadline would end the quiet period early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        timeout = left > 0 ? static_cast<int>(left) : 0;
      }
      pollfd fds[2] = {{fd, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
      const int ready = ::poll(fds, 2, timeout);
      if (ready < 0) {
        if (errno == EINTR) continue;
        break;
      }
      // Changes still pending at this point are dropped, not delivered.
      if (fds[1].revents != 0 || s.stopping) break;
      if (ready == 0) {
        if (!s.pending.empty()) {
          std::vector<Change> batch;
          // Leaves `pending` empty, so the next poll waits for events again.
          batch.swap(s.pending);
          try {
            if (s.options.on_changes) s.options.on_changes(std::move(batch));
          } catch (...) {
            // A failing callback loses this batch only; the watcher goes on.
          }
        }
        continue;
      }
      bool any = false;
      // The descriptor is non-blocking, so this reads until the queue is empty and the read fails.
      for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        for (char* at = buffer; at < buffer + n;) {
          const auto* event = reinterpret_cast<const inotify_event*>(at);
          // Records vary in length because of the name, and the step comes first so that each
          // `continue` below moves on to the next one.
          at += sizeof(inotify_event) + event->len;
          any = true;
          // An overflow event carries no valid watch descriptor, so it must be handled before the
          // lookup, which would discard it.
          if (event->mask & IN_Q_OVERFLOW) {
            s.pending.push_back(Change{s.options.root, ChangeKind::Overflow, true});
            continue;
          }
          const auto folder = s.folders.find(event->wd);
          if (folder == s.folders.end()) continue;
          if (event->mask & IN_IGNORED) {
            s.folders.erase(folder);
            continue;
          }
          const bool is_dir = (event->mask & IN_ISDIR) != 0;
          if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
            // The root is reported from its own event; a folder below it is reported by the watch
            // on its parent.
            if (folder->second == s.options.root) s.pending.push_back(Change{folder->second, ChangeKind::Removed, true});
            continue;
          }
          // The name is padded with NUL bytes up to `len`, so it is read as a C string. It is
          // absent when the event concerns the watched path itself, such as a root that is a file.
          const std::string name = event->len > 0 ? std::string(event->name) : std::string();
          const std::string path = name.empty() ? folder->second : join_path(folder->second, name);
          if (event->mask & (IN_CREATE | IN_MOVED_TO)) {
            s.pending.push_back(Change{path, ChangeKind::Created, is_dir});
            // Files may have been put into the new folder before its watch existed, so its
            // contents are reported as created too.
            if (is_dir && s.options.recursive) add_tree(fd, s.folders, path, true, true, s.pending);
          } else if (event->mask & (IN_DELETE | IN_MOVED_FROM)) {
            s.pending.push_back(Change{path, ChangeKind::Removed, is_dir});
            if (is_dir && (event->mask & IN_MOVED_FROM)) forget_tree(fd, s.folders, path);
          } else {
            s.pending.push_back(Change{path, ChangeKind::Modified, is_dir});
          }
        }
      }
      // Each round of events restarts the wait: with a quiet period of 200 ms, events at 0 and 150
      // ms are delivered together at about 350 ms.
      if (any) deadline = Clock::now() + s.options.quiet_period;
    }
  });
  return {};
}

}  // namespace orvex::fs_watch
