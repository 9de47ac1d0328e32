// The finder's folder walk: a few walker threads take folders from a shared
// list, read each with large getdents64 calls (no stat per entry), and add what
// they find to the index one folder at a time, so a folder is always in the
// index before anything below it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "common/file_io.hpp"
#include "finder/finder.hpp"

namespace orvex::finder {
namespace {

constexpr std::size_t kDirentBufferBytes = 64 * 1024;

struct Job {
  std::string relative;  // "" for the root
  std::uint32_t folder = 0;
};

// One listed name waiting to go into the index; its path lives in a shared buffer.
struct Found {
  std::uint32_t offset;
  std::uint32_t length;
  EntryKind kind;
};

}  // namespace

// The folders still to list and the state the walkers share.
class Finder::Scan {
 public:
  Scan(PathIndex& target, std::shared_mutex& target_lock) : target(target), target_lock(target_lock) {}

  // The next folder to list; false once none is left and no walker can add more.
  bool next(Job& job, const std::atomic<bool>& stop) {
    std::unique_lock lock(mutex_);
    while (jobs_.empty() && busy_ > 0 && !full && !stop.load(std::memory_order_relaxed)) {
      // A short wait, so a release is noticed without a wake-up of its own.
      cv_.wait_for(lock, std::chrono::milliseconds(10));
    }
    if (jobs_.empty() || full || stop.load(std::memory_order_relaxed)) {
      cv_.notify_all();
      return false;
    }
    job = std::move(jobs_.back());
    jobs_.pop_back();
    ++busy_;
    return true;
  }
  void push_root(Job job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  // Ends the walker's current folder, handing over the folders found in it.
  void done(std::vector<Job>& found) {
    {
      std::lock_guard lock(mutex_);
      for (Job& job : found) jobs_.push_back(std::move(job));
      --busy_;
    }
    found.clear();
    cv_.notify_all();
  }

  PathIndex& target;
  std::shared_mutex& target_lock;
  std::atomic<bool> full{false};  // the entry cap was reached

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Job> jobs_;
  int busy_ = 0;
};

void Finder::scan_tree(const std::string& relative_dir, std::uint32_t folder, PathIndex& target,
                       std::shared_mutex& target_lock, unsigned threads) {
  Scan scan(target, target_lock);
  scan.push_root(Job{relative_dir, folder});
  std::vector<std::thread> helpers;
  for (unsigned i = 1; i < threads; ++i) helpers.emplace_back([this, &scan] { walk(scan); });
  walk(scan);
  for (std::thread& helper : helpers) helper.join();
}

void Finder::walk(Scan& scan) {
  const std::unique_ptr<char[]> buffer(new char[kDirentBufferBytes]);
  std::string paths;         // the listed folder's entries, back to back
  std::vector<Found> found;  // and where each one's path is
  std::vector<Job> folders;  // the sub-folders to list next
  Job job;
  while (scan.next(job, stop_)) {
    // Watch before listing, so an entry made meanwhile is caught either way.
    add_watch(job.relative);
    const std::string full = job.relative.empty() ? base_ : join_path(base_, job.relative);
    // Below the root, a folder that turned into a symbolic link is not entered.
    const int fd = ::open(full.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (job.relative.empty() ? 0 : O_NOFOLLOW));
    paths.clear();
    found.clear();
    if (fd >= 0) {
      while (true) {
        const ssize_t length = ::getdents64(fd, buffer.get(), kDirentBufferBytes);
        if (length <= 0) break;
        for (ssize_t at = 0; at < length;) {
          const auto* entry = reinterpret_cast<const dirent64*>(buffer.get() + at);
          at += entry->d_reclen;
          const std::string_view name = entry->d_name;
          if (name.empty() || name == "." || name == "..") continue;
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
            const auto& skipped = options_.skip_dir_names;
            if (std::find(skipped.begin(), skipped.end(), name) != skipped.end()) continue;
          } else if (type != DT_REG) {
            continue;
          }
          const auto offset = static_cast<std::uint32_t>(paths.size());
          if (!job.relative.empty()) paths.append(job.relative).push_back('/');
          paths.append(name);
          found.push_back(Found{offset, static_cast<std::uint32_t>(paths.size() - offset),
                                type == DT_DIR ? EntryKind::Folder : EntryKind::File});
        }
      }
      ::close(fd);
    }
    if (!found.empty()) {
      std::unique_lock lock(scan.target_lock);
      for (const Found& item : found) {
        if (scan.target.live_count() >= options_.max_entries) {
          scan.full = true;
          if (!cap_reported_.exchange(true)) {
            std::fprintf(stderr, "finder: %s holds more than %zu entries; the rest is not indexed\n", base_.c_str(),
                         options_.max_entries);
          }
          break;
        }
        const std::string_view path(paths.data() + item.offset, item.length);
        std::uint32_t folder = 0;
        // A folder already indexed (seen by a watch meanwhile) is listed by whoever added it.
        if (scan.target.add(path, item.kind, job.folder, &folder) && item.kind == EntryKind::Folder) {
          folders.push_back(Job{std::string(path), folder});
        }
      }
    }
    scan.done(folders);
  }
}

}  // namespace orvex::finder
