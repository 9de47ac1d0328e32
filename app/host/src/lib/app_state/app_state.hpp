// The application-wide state: which document waits for which window, when the
// file manager last opened documents, the pending deferred main window and
// whether the process may exit. Four values, each behind its own lock; no
// operation holds two locks at once.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace orvex {

class AppState {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Clock = std::function<TimePoint()>;

  explicit AppState(Clock clock = [] { return std::chrono::steady_clock::now(); });

  // Stores `path` for the window `label`, replacing an earlier entry.
  void queue_pending_open_file(const std::string& label, const std::string& path);
  // Removes and answers the entry of `label`.
  std::optional<std::string> take_pending_open_file(const std::string& label);

  void mark_finder_file_open();
  // True when a file-manager open happened less than 10 seconds ago.
  bool recent_finder_file_open() const;

  void request_deferred_main_window();
  // Takes the pending request out; answers whether one was pending.
  bool take_deferred_main_window_request();

  void allow_exit();
  // A quit or relaunch that was called off: closing the last window keeps the program running again.
  void disallow_exit();
  bool exit_allowed() const;

  TimePoint now() const { return clock_(); }

 private:
  Clock clock_;
  mutable std::mutex pending_mutex_;
  std::map<std::string, std::string> pending_open_files_;
  mutable std::mutex finder_mutex_;
  std::optional<TimePoint> last_finder_open_;
  mutable std::mutex deferred_mutex_;
  std::optional<TimePoint> deferred_main_window_requested_at_;
  mutable std::mutex exit_mutex_;
  bool exit_allowed_ = false;
};

}  // namespace orvex
