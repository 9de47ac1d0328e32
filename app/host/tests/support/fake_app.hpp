// An in-memory shell for tests: windows are records, events are logged, main-thread
// tasks queue until the test runs them.
#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/app.hpp"

namespace orvex::testing {

struct FakeWindow {
  shell::WindowSpec spec;
  bool focused = false;
  bool visible = true;
  int show_calls = 0;
  int focus_calls = 0;
  int center_calls = 0;
};

struct EmittedEvent {
  std::string target;  // window label, or "*" for every window
  std::string event;
  Json payload;
};

class FakeApp : public shell::App {
 public:
  Status build_window(const shell::WindowSpec& spec) override;
  bool has_window(std::string_view label) const override;
  std::vector<std::string> window_labels() const override;
  bool is_window_focused(std::string_view label) const override;
  bool is_window_visible(std::string_view label) const override;
  Status show_window(std::string_view label) override;
  Status focus_window(std::string_view label) override;
  Status center_window(std::string_view label) override;
  Status set_window_title(std::string_view label, std::string_view title) override;
  Status close_window(std::string_view label) override;
  Status destroy_window(std::string_view label) override;
  std::size_t web_view_count() const override { return windows.size(); }
  void emit_to(std::string_view label, std::string_view event, const Json& payload) override;
  void emit_all(std::string_view event, const Json& payload) override;
  void post_to_main(std::function<void()> task) override;
  void run_blocking(std::function<void()> task) override;
  void request_exit(int status) override { exit_requests.push_back(status); }
  void request_restart() override { ++restart_requests; }
  Status install_status_item(const shell::StatusItemSpec& spec,
                             std::function<void(const std::string& id)> on_click) override;

  // Runs queued main-thread tasks until none is left (waiting up to `timeout_ms` for pool work).
  void drain(int timeout_ms = 2000);
  FakeWindow* window(std::string_view label);

  std::vector<std::pair<std::string, FakeWindow>> windows;
  std::vector<EmittedEvent> events;
  std::vector<int> exit_requests;
  int restart_requests = 0;
  bool fail_builds = false;
  // The installed status item and its click handler; set `fail_status_item` to refuse it.
  std::optional<shell::StatusItemSpec> status_item;
  std::function<void(const std::string& id)> status_item_click;
  bool fail_status_item = false;

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> main_tasks_;
  std::vector<std::thread> pool_threads_;
  int running_pool_tasks_ = 0;

 public:
  ~FakeApp() override;
};

}  // namespace orvex::testing
