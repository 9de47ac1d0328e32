/*
 * Keeps small pieces of application state that several threads may touch, each value guarded by
 * its own mutex. The take operations read and clear under one lock, so a queued path or a pending
 * request is handed out once at most. Times come from the injected clock, so a caller can control
 * what counts as recent.
 */
#include "lib/app_state/app_state.hpp"

namespace orvex {

AppState::AppState(Clock clock) : clock_(std::move(clock)) {}

void AppState::queue_pending_open_file(const std::string& label, const std::string& path) {
  std::lock_guard lock(pending_mutex_);
  pending_open_files_[label] = path;
}

std::optional<std::string> AppState::take_pending_open_file(const std::string& label) {
  std::lock_guard lock(pending_mutex_);
  const auto it = pending_open_files_.find(label);
  if (it == pending_open_files_.end()) return std::nullopt;
  // Moved out before the erase, which destroys the string the iterator points to.
  std::string path = std::move(it->second);
  pending_open_files_.erase(it);
  return path;
}

void AppState::mark_finder_file_open() {
  const auto at = clock_();
  std::lock_guard lock(finder_mutex_);
  last_finder_open_ = at;
}

bool AppState::recent_finder_file_open() const {
  std::optional<TimePoint> last;
  {
    std::lock_guard lock(finder_mutex_);
    last = last_finder_open_;
  }
  // Exactly 10 seconds is no longer recent, and without any recorded open the answer is false.
  return last.has_value() && clock_() - *last < std::chrono::seconds(10);
}

void AppState::request_deferred_main_window() {
  const auto at = clock_();
  std::lock_guard lock(deferred_mutex_);
  deferred_main_window_requested_at_ = at;
}

bool AppState::take_deferred_main_window_request() {
  std::lock_guard lock(deferred_mutex_);
  const bool pending = deferred_main_window_requested_at_.has_value();
  deferred_main_window_requested_at_.reset();
  return pending;
}

void AppState::allow_exit() {
  std::lock_guard lock(exit_mutex_);
  exit_allowed_ = true;
}

void AppState::disallow_exit() {
  std::lock_guard lock(exit_mutex_);
  exit_allowed_ = false;
}

bool AppState::exit_allowed() const {
  std::lock_guard lock(exit_mutex_);
  return exit_allowed_;
}

}  // namespace orvex
