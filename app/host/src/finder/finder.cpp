#include "finder/finder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>

#include "common/file_io.hpp"
#include "common/home.hpp"
#include "common/path_components.hpp"

namespace orvex::finder {
namespace {

constexpr std::size_t kBatchSize = 1000;
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                     IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

std::string join_relative(std::string_view dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  std::string out;
  out.reserve(dir.size() + 1 + name.size());
  out.append(dir).push_back('/');
  out.append(name);
  return out;
}

std::vector<std::string> lower_components(std::string_view path) {
  std::vector<std::string> out;
  for (const auto part : path_components(path)) {
    if (part != "/") out.push_back(ascii_lower(part));
  }
  return out;
}

}  // namespace

std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

SharedFrecency share_frecency_store(std::unique_ptr<FrecencyStore> store) {
  auto slot = std::make_shared<RwSlot<FrecencyStore>>();
  slot->value = std::move(store);
  return slot;
}

SharedQueryHistory share_query_history_store(std::unique_ptr<QueryHistoryStore> store) {
  auto slot = std::make_shared<RwSlot<QueryHistoryStore>>();
  slot->value = std::move(store);
  return slot;
}

// Collects scanned entries and hands them to an index in batches: the live index
// under its write lock (so searches see what was found so far), or a private one.
class Finder::Sink {
 public:
  Sink(Finder& finder, PathIndex& target, bool live) : finder_(finder), target_(target), live_(live) {}
  ~Sink() { flush(); }
  // False once the entry cap is reached.
  bool add(std::string relative_path, EntryKind kind) {
    if (target_.live_count() + pending_.size() >= finder_.options_.max_entries) {
      if (!finder_.cap_reported_) {
        finder_.cap_reported_ = true;
        std::fprintf(stderr, "finder: %s holds more than %zu entries; the rest is not indexed\n", finder_.base_.c_str(),
                     finder_.options_.max_entries);
      }
      return false;
    }
    pending_.emplace_back(std::move(relative_path), kind);
    if (pending_.size() >= kBatchSize) flush();
    return true;
  }
  void flush() {
    if (pending_.empty()) return;
    std::unique_lock lock(finder_.index_mutex_, std::defer_lock);
    if (live_) lock.lock();
    for (const auto& [path, kind] : pending_) target_.add(path, kind);
    pending_.clear();
  }

 private:
  Finder& finder_;
  PathIndex& target_;
  bool live_;
  std::vector<std::pair<std::string, EntryKind>> pending_;
};

Finder::Finder(FinderOptions options, std::string real_base, SharedFrecency frecency)
    : options_(std::move(options)), base_(normalize_components(options_.base_path)), frecency_(std::move(frecency)) {
  base_components_.push_back(lower_components(base_));
  if (!real_base.empty() && !components_equal(real_base, base_)) base_components_.push_back(lower_components(real_base));
  stop_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  thread_ = std::thread([this] { run(); });
}

Finder::~Finder() {
  stop_ = true;
  if (stop_fd_ >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(stop_fd_, &one, sizeof one);
  }
  if (thread_.joinable()) thread_.join();
  if (stop_fd_ >= 0) ::close(stop_fd_);
  // Closing an inotify instance drops every watch one by one and the index frees
  // many small blocks: both happen off the calling (event-loop) thread.
  std::thread([fd = inotify_fd_, index = std::move(index_)]() mutable {
    if (fd >= 0) ::close(fd);
    index.clear();
  }).detach();
}

bool Finder::wait_for_scan(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(scan_mutex_);
  return scan_cv_.wait_for(lock, timeout, [this] { return scan_done_; });
}

std::size_t Finder::entry_count() const {
  std::shared_lock lock(index_mutex_);
  return index_.live_count();
}

std::size_t Finder::memory_bytes() const {
  std::shared_lock lock(index_mutex_);
  return index_.memory_bytes();
}

void Finder::request_rebuild() {
  rebuild_requested_ = true;
  const std::uint64_t one = 1;
  [[maybe_unused]] auto written = ::write(stop_fd_, &one, sizeof one);
}

void Finder::run() {
  if (options_.watch) {
    inotify_fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_fd_ < 0) {
      watch_exhausted_ = true;
      std::fprintf(stderr, "finder: cannot watch %s (%s); rescanning every %llds\n", base_.c_str(),
                   errno_message(errno).c_str(), static_cast<long long>(options_.rescan_interval.count() / 1000));
    }
  }
  {
    Sink sink(*this, index_, true);
    scan_tree("", sink);
  }
  {
    std::lock_guard lock(scan_mutex_);
    scan_done_ = true;
  }
  scan_cv_.notify_all();

  while (!stopping()) {
    pollfd fds[2] = {{stop_fd_, POLLIN, 0}, {inotify_fd_, POLLIN, 0}};
    const int count = inotify_fd_ >= 0 ? 2 : 1;
    const int timeout = watch_exhausted_ ? static_cast<int>(std::min<long long>(options_.rescan_interval.count(), INT_MAX)) : -1;
    const int ready = ::poll(fds, count, timeout);
    if (stopping()) break;
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents & POLLIN) {
      std::uint64_t value = 0;
      [[maybe_unused]] auto read = ::read(stop_fd_, &value, sizeof value);
    }
    if (rebuild_requested_.exchange(false) || (ready == 0 && watch_exhausted_)) {
      rebuild();
      continue;
    }
    if (count == 2 && (fds[1].revents & POLLIN)) handle_events();
  }
}

void Finder::add_watch(const std::string& relative_dir) {
  if (inotify_fd_ < 0 || watch_exhausted_) return;
  const std::string full = relative_dir.empty() ? base_ : join_path(base_, relative_dir);
  const int wd = inotify_add_watch(inotify_fd_, full.c_str(), kWatchMask);
  if (wd >= 0) {
    watches_[wd] = relative_dir;
  } else if (errno == ENOSPC || errno == ENOMEM) {
    watch_exhausted_ = true;
    std::fprintf(stderr, "finder: out of inotify watches under %s; rescanning every %llds\n", base_.c_str(),
                 static_cast<long long>(options_.rescan_interval.count() / 1000));
  }
}

void Finder::drop_watches_under(const std::string& relative_dir) {
  const std::string prefix = relative_dir + "/";
  for (auto it = watches_.begin(); it != watches_.end();) {
    if (it->second == relative_dir || it->second.starts_with(prefix)) {
      inotify_rm_watch(inotify_fd_, it->first);
      it = watches_.erase(it);
    } else {
      ++it;
    }
  }
}

void Finder::scan_tree(const std::string& relative_dir, Sink& sink) {
  std::vector<std::string> stack{relative_dir};
  while (!stack.empty() && !stopping()) {
    const std::string relative = std::move(stack.back());
    stack.pop_back();
    // Watch before listing, so an entry made meanwhile is caught either way.
    add_watch(relative);
    const std::string full = relative.empty() ? base_ : join_path(base_, relative);
    // Below the root, a folder that turned into a symbolic link is not entered.
    const int fd = ::open(full.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (relative.empty() ? 0 : O_NOFOLLOW));
    if (fd < 0) continue;
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
      ::close(fd);
      continue;
    }
    bool full_index = false;
    while (const dirent* entry = readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      if (options_.skip_hidden && name.front() == '.') continue;
      unsigned char type = entry->d_type;
      struct stat st{};
      if (type == DT_UNKNOWN) {
        if (fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : S_ISLNK(st.st_mode) ? DT_LNK : DT_UNKNOWN;
      }
      if (type == DT_LNK) {
        // A link to a file is a file; a link to a folder is never followed (loops).
        if (fstatat(fd, entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
        type = DT_REG;
      }
      if (type == DT_DIR) {
        if (std::find(options_.skip_dir_names.begin(), options_.skip_dir_names.end(), name) != options_.skip_dir_names.end()) continue;
        std::string child = join_relative(relative, name);
        if (!sink.add(child, EntryKind::Folder)) {
          full_index = true;
          break;
        }
        stack.push_back(std::move(child));
      } else if (type == DT_REG) {
        if (!sink.add(join_relative(relative, name), EntryKind::File)) {
          full_index = true;
          break;
        }
      }
    }
    closedir(dir);
    if (full_index) break;
  }
}

void Finder::rebuild() {
  for (const auto& [wd, relative] : watches_) inotify_rm_watch(inotify_fd_, wd);
  watches_.clear();
  if (options_.watch && inotify_fd_ >= 0) watch_exhausted_ = false;
  cap_reported_ = false;
  PathIndex fresh;
  {
    Sink sink(*this, fresh, false);
    scan_tree("", sink);
  }
  if (stopping()) return;
  std::unique_lock lock(index_mutex_);
  std::swap(index_, fresh);
}

void Finder::handle_entry_created(const std::string& relative_path) {
  const std::string full = join_path(base_, relative_path);
  struct stat st{};
  if (::lstat(full.c_str(), &st) != 0) return;  // already gone again
  if (S_ISLNK(st.st_mode)) {
    if (::stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  }
  if (S_ISDIR(st.st_mode)) {
    const std::size_t slash = relative_path.rfind('/');
    const std::string_view name = std::string_view(relative_path).substr(slash == std::string::npos ? 0 : slash + 1);
    if (std::find(options_.skip_dir_names.begin(), options_.skip_dir_names.end(), name) != options_.skip_dir_names.end()) return;
    Sink sink(*this, index_, true);
    if (!sink.add(relative_path, EntryKind::Folder)) return;
    sink.flush();
    scan_tree(relative_path, sink);
  } else if (S_ISREG(st.st_mode)) {
    Sink sink(*this, index_, true);
    sink.add(relative_path, EntryKind::File);
  }
}

void Finder::handle_events() {
  alignas(inotify_event) char buffer[64 * 1024];
  bool overflow = false;
  while (!stopping()) {
    const ssize_t length = ::read(inotify_fd_, buffer, sizeof buffer);
    if (length <= 0) break;
    for (ssize_t offset = 0; offset < length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
      offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->mask & IN_Q_OVERFLOW) {
        overflow = true;
        continue;
      }
      const auto watch = watches_.find(event->wd);
      if (watch == watches_.end()) continue;
      if (event->mask & IN_IGNORED) {
        watches_.erase(watch);
        continue;
      }
      const std::string directory = watch->second;
      if ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) && directory.empty()) {
        // The root itself went away: nothing under it can be opened any more.
        std::unique_lock lock(index_mutex_);
        index_.clear();
        continue;
      }
      if (event->len == 0) continue;
      const std::string_view name(event->name);
      if (options_.skip_hidden && !name.empty() && name.front() == '.') continue;
      const std::string relative = join_relative(directory, name);
      if (event->mask & (IN_DELETE | IN_MOVED_FROM)) {
        {
          std::unique_lock lock(index_mutex_);
          index_.remove(relative);
        }
        if (event->mask & IN_ISDIR) drop_watches_under(relative);
      }
      if (event->mask & (IN_CREATE | IN_MOVED_TO)) handle_entry_created(relative);
    }
  }
  if (overflow) rebuild();
}

Status create_finder(const std::shared_ptr<SharedFinder>& handle, SharedFrecency frecency, FinderOptions options) {
  const std::string& base = options.base_path;
  if (base.empty() || has_nul(base)) return fail("invalid base path");
  const std::string real = canonical_path(base);
  if (real.empty()) return fail("base path does not exist: " + base);
  if (!is_directory(real)) return fail("base path is not a directory: " + base);
  if (real == "/") return fail("refusing to index the file-system root");
  const std::string home = canonical_path(home_dir());
  if (!home.empty() && components_equal(real, home)) return fail("refusing to index the home folder");
  auto finder = std::make_unique<Finder>(std::move(options), real, std::move(frecency));
  std::unique_lock lock(handle->mutex);
  handle->finder = std::move(finder);
  return {};
}

bool scan_wait(const SharedFinder& handle, std::chrono::milliseconds timeout) {
  std::shared_lock lock(handle.mutex);
  return handle.finder != nullptr && handle.finder->wait_for_scan(timeout);
}

MixedResult mixed_search(const Finder& finder, const ParsedQuery& query, const QueryHistoryStore*, std::size_t offset,
                         std::size_t max) {
  return finder.search(query, offset, max);
}

}  // namespace orvex::finder
