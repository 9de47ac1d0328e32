/*
 * Keeps an in-memory index of the paths under one base folder current from a background thread.
 * The thread scans the tree, wakes those waiting for the scan, then sleeps in poll on an eventfd
 * for stop and rebuild requests and on an inotify descriptor. Events change the index entry by
 * entry; lost events, exhausted watches or a vanished root lead to a full rebuild. The counting
 * methods take index_mutex_ shared and changes take it exclusively. create_finder checks the base
 * path before it installs a finder in the shared handle that scan_wait reads.
 */
#include "finder/finder.hpp"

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

// Walker threads of a whole-tree scan: listing folders is mostly waiting on the
// kernel, so a few walkers overlap well; more would only crowd a busy machine.
unsigned scan_threads() { return std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u); }
// Events that add, remove or move names are watched, not writes to file contents. IN_ONLYDIR and
// IN_DONT_FOLLOW make the call fail on anything but a real folder.
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                     IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

std::string join_relative(std::string_view dir, std::string_view name) {
  // The root is the empty string, so its children get no leading slash.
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
    // The root part is dropped and the rest lower-cased in ASCII: "/Home/Me" gives "home" and
    // "me".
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

Finder::Finder(FinderOptions options, std::string real_base, SharedFrecency frecency)
    : options_(std::move(options)), base_(normalize_components(options_.base_path)), frecency_(std::move(frecency)) {
  base_components_.push_back(lower_components(base_));
  // A second spelling is kept only when resolving the base leads to a different path, as it does
  // through a symbolic link.
  if (!real_base.empty() && !components_equal(real_base, base_)) base_components_.push_back(lower_components(real_base));
  // The descriptor must exist before the thread starts, since run polls it.
  stop_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  thread_ = std::thread([this] { run(); });
}

Finder::~Finder() {
  // The flag is set before the write, so the thread finds it set when the write wakes it.
  stop_ = true;
  if (stop_fd_ >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(stop_fd_, &one, sizeof one);
  }
  // The thread uses both descriptors and the index, so it must end before they are closed or moved
  // away.
  if (thread_.joinable()) thread_.join();
  if (stop_fd_ >= 0) ::close(stop_fd_);
  // Closing an inotify instance drops every watch one by one and the index frees
  // many small blocks: both happen off the calling (event-loop) thread.
  std::thread([fd = inotify_fd_, index = std::move(index_)]() mutable {
    // The detached thread works only on what it captured, because the Finder may be gone by the
    // time it runs.
    if (fd >= 0) ::close(fd);
    index.clear();
  }).detach();
}

bool Finder::wait_for_scan(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(scan_mutex_);
  // The predicate covers both a scan that finished before the call and spurious wake-ups. A
  // timeout gives false. rebuild does not reset the flag, so it tells of the first scan only.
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
  // Set before the wake-up for the same reason as the stop flag. Several requests made before the
  // thread wakes collapse into one rebuild.
  rebuild_requested_ = true;
  const std::uint64_t one = 1;
  [[maybe_unused]] auto written = ::write(stop_fd_, &one, sizeof one);
}

void Finder::run() {
  if (options_.watch) {
    inotify_fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_fd_ < 0) {
      // Having no inotify at all is handled like running out of watches: the loop falls back to
      // timed rescans.
      watch_exhausted_ = true;
      std::fprintf(stderr, "finder: cannot watch %s (%s); rescanning every %llds\n", base_.c_str(),
                   errno_message(errno).c_str(), static_cast<long long>(options_.rescan_interval.count() / 1000));
    }
  }
  // The first scan fills the live index under its own mutex, whereas rebuild fills a separate one
  // and swaps it in.
  scan_tree("", 0, index_, index_mutex_, scan_threads());
  {
    // Without the lock, a waiter that had just seen false but was not yet asleep could miss the
    // notification.
    std::lock_guard lock(scan_mutex_);
    scan_done_ = true;
  }
  scan_cv_.notify_all();

  while (!stopping()) {
    pollfd fds[2] = {{stop_fd_, POLLIN, 0}, {inotify_fd_, POLLIN, 0}};
    const int count = inotify_fd_ >= 0 ? 2 : 1;
    const bool rescanning = watch_exhausted_ || root_missing_;
    // With working watches the thread sleeps without a limit (-1). Otherwise it wakes after the
    // rescan interval, capped because poll takes an int.
    const int timeout = rescanning ? static_cast<int>(std::min<long long>(options_.rescan_interval.count(), INT_MAX)) : -1;
    const int ready = ::poll(fds, count, timeout);
    if (stopping()) break;
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents & POLLIN) {
      std::uint64_t value = 0;
      // Reading resets the eventfd counter to zero; without it each later poll would return at
      // once.
      [[maybe_unused]] auto read = ::read(stop_fd_, &value, sizeof value);
    }
    // The request is cleared before the rebuild starts, so one that arrives during it causes
    // another. A timeout counts only in rescanning mode.
    if (rebuild_requested_.exchange(false) || (ready == 0 && rescanning)) {
      rebuild();
      continue;
    }
    if (count == 2 && (fds[1].revents & POLLIN)) handle_events();
  }
}

void Finder::add_watch(const std::string& relative_dir) {
  if (inotify_fd_ < 0 || watch_exhausted_) return;
  const std::string full = relative_dir.empty() ? base_ : join_path(base_, relative_dir);
  int error = 0;
  {
    std::lock_guard lock(watches_mutex_);
    // Reaching the configured limit is treated like the kernel's own ENOSPC and switches to timed
    // rescans.
    if (watches_.size() >= options_.max_watches) {
      error = ENOSPC;  // this root's share of the user's watches is used up
    } else if (const int wd = inotify_add_watch(inotify_fd_, full.c_str(), kWatchMask); wd >= 0) {
      // The kernel returns the same descriptor for a folder already watched, so this also replaces
      // an outdated path.
      watches_[wd] = relative_dir;
    } else {
      error = errno;
    }
  }
  // The exchange prints the message once until a rebuild clears the flag. Other errors, such as a
  // folder that has vanished, just leave it unwatched.
  if ((error == ENOSPC || error == ENOMEM) && !watch_exhausted_.exchange(true)) {
    std::fprintf(stderr, "finder: out of inotify watches under %s; rescanning every %llds\n", base_.c_str(),
                 static_cast<long long>(options_.rescan_interval.count() / 1000));
  }
}

void Finder::drop_watches_under(const std::string& relative_dir) {
  // The slash keeps siblings apart: dropping "src" takes "src/a" along but not "src2".
  const std::string prefix = relative_dir + "/";
  for (auto it = watches_.begin(); it != watches_.end();) {
    if (it->second == relative_dir || it->second.starts_with(prefix)) {
      // A watch follows its folder when that is moved, so one left in place would keep reporting
      // under the old path.
      inotify_rm_watch(inotify_fd_, it->first);
      it = watches_.erase(it);
    } else {
      ++it;
    }
  }
}

void Finder::rebuild() {
  for (const auto& [wd, relative] : watches_) inotify_rm_watch(inotify_fd_, wd);
  watches_.clear();
  // Gives watching another try, as watches may have become free since; add_watch sets the flag
  // again if not.
  if (options_.watch && inotify_fd_ >= 0) watch_exhausted_ = false;
  cap_reported_ = false;
  PathIndex fresh;
  std::shared_mutex fresh_lock;
  scan_tree("", 0, fresh, fresh_lock, scan_threads());
  // A scan cut short by a stop is incomplete and must not replace the index.
  if (stopping()) return;
  root_missing_ = !is_directory(base_);
  // Lookups use the old index until this short swap. The lock is declared after fresh and so
  // released first, which leaves the old index to be freed outside it.
  std::unique_lock lock(index_mutex_);
  std::swap(index_, fresh);
}

void Finder::handle_entry_created(const std::string& relative_path) {
  const std::string full = join_path(base_, relative_path);
  struct stat st{};
  if (::lstat(full.c_str(), &st) != 0) return;  // already gone again
  if (S_ISLNK(st.st_mode)) {
    // A link counts only when it leads to a regular file. Links to folders are left out, so a link
    // back up the tree cannot make a loop.
    if (::stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  }
  if (S_ISDIR(st.st_mode)) {
    const std::size_t slash = relative_path.rfind('/');
    const std::string_view name = std::string_view(relative_path).substr(slash == std::string::npos ? 0 : slash + 1);
    if (std::find(options_.skip_dir_names.begin(), options_.skip_dir_names.end(), name) != options_.skip_dir_names.end()) return;
    std::uint32_t folder = 0;
    if (!add_created(relative_path, EntryKind::Folder, &folder)) return;
    // A new folder may already have content, moved in with it or created before it could be
    // watched, so its subtree is scanned.
    scan_tree(relative_path, folder, index_, index_mutex_, 1);
  } else if (S_ISREG(st.st_mode)) {
    add_created(relative_path, EntryKind::File, nullptr);
  }
}

bool Finder::add_created(const std::string& relative_path, EntryKind kind, std::uint32_t* folder) {
  std::unique_lock lock(index_mutex_);
  // The limit and the insertion share one lock, so the count cannot change between them.
  if (index_.live_count() >= options_.max_entries) return false;
  return index_.add(relative_path, kind, PathIndex::kUnknownFolder, folder);
}

void Finder::handle_events() {
  // The buffer is read as inotify_event records, which needs their alignment.
  alignas(inotify_event) char buffer[64 * 1024];
  bool overflow = false;
  while (!stopping()) {
    const ssize_t length = ::read(inotify_fd_, buffer, sizeof buffer);
    // The descriptor does not block, so a failed read means the queue is drained.
    if (length <= 0) break;
    for (ssize_t offset = 0; offset < length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
      // Records vary in length by their name. The offset moves before any continue, so a skipped
      // event cannot stall the loop.
      offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      // The kernel dropped events, so the index can no longer be corrected step by step; the
      // rebuild waits until the queue is drained.
      if (event->mask & IN_Q_OVERFLOW) {
        overflow = true;
        continue;
      }
      const auto watch = watches_.find(event->wd);
      if (watch == watches_.end()) continue;
      if (event->mask & IN_IGNORED) {
        // The kernel has already removed this watch; only the map entry is left to erase.
        watches_.erase(watch);
        continue;
      }
      // A copy, because drop_watches_under may erase map entries while this event is still being
      // handled.
      const std::string directory = watch->second;
      if ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) && directory.empty()) {
        // The root itself went away: nothing under it can be opened any more.
        // Rescans find it again should it come back.
        {
          std::unique_lock lock(index_mutex_);
          index_.clear();
        }
        root_missing_ = true;
        continue;
      }
      // Events about a watched subfolder itself carry no name; its parent reports the same change
      // with one.
      if (event->len == 0) continue;
      const std::string_view name(event->name);
      if (options_.skip_hidden && !name.empty() && name.front() == '.') continue;
      const std::string relative = join_relative(directory, name);
      // A rename arrives as two events: the old name is removed here, and the new one is added as
      // if just created.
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
  // A NUL byte would cut the path short in system calls, so a different folder could be checked
  // and indexed.
  if (base.empty() || has_nul(base)) return fail("invalid base path");
  const std::string real = canonical_path(base);
  if (real.empty()) return fail("base path does not exist: " + base);
  if (!is_directory(real)) return fail("base path is not a directory: " + base);
  // This check and the next use the resolved path, so a symbolic link to the root or the home
  // folder is refused too.
  if (real == "/") return fail("refusing to index the file-system root");
  const std::string home = canonical_path(home_dir());
  if (!home.empty() && components_equal(real, home)) return fail("refusing to index the home folder");
  // base refers into options and must not be read after this move. The finder is built before the
  // lock is taken, which keeps the locked part short.
  auto finder = std::make_unique<Finder>(std::move(options), real, std::move(frecency));
  std::unique_lock lock(handle->mutex);
  handle->finder = std::move(finder);
  return {};
}

bool scan_wait(const SharedFinder& handle, std::chrono::milliseconds timeout) {
  std::shared_lock lock(handle.mutex);
  // False means either no finder or a timeout. The shared lock is held for the whole wait, so
  // create_finder cannot replace the finder meanwhile.
  return handle.finder != nullptr && handle.finder->wait_for_scan(timeout);
}

MixedResult mixed_search(const Finder& finder, const ParsedQuery& query, const QueryHistoryStore* history,
                         std::size_t offset, std::size_t max) {
  MixedResult result = finder.search(query, offset, max, history);
  // Only a query with words is recorded, with the files of the returned page as full paths;
  // folders are left out.
  if (history != nullptr && !query.words.empty()) {
    std::vector<std::string> paths;
    for (const Item& item : result.items) {
      if (item.kind == EntryKind::File) paths.push_back(join_path(finder.base(), item.relative_path));
    }
    history->note_results(query.joined_words, paths, now_ms());
  }
  return result;
}

}  // namespace orvex::finder
