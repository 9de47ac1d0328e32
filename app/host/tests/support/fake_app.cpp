/*
 * Stands in for the window shell with plain containers, so a test can read what a command did
 * straight from the public members. Window calls find their record by scanning `windows` in
 * creation order and answer an error when the label is absent. Work given to `run_blocking` gets a
 * real thread of its own, while tasks given to `post_to_main` wait until `drain` runs them on its
 * caller's thread. `mutex_` covers the task queue and the running count alone; windows and events
 * are used without it.
 */
#include "support/fake_app.hpp"

#include <chrono>

namespace orvex::testing {

// Destroying a thread that is still joinable ends the process. The other members outlive this
// body, so a task finishing here can still post, though nothing runs what it posts.
FakeApp::~FakeApp() {
  for (auto& t : pool_threads_) t.join();
}

Status FakeApp::build_window(const shell::WindowSpec& spec) {
  if (fail_builds) return fail("window system unavailable");
  if (has_window(spec.label)) return fail("a window with label `" + spec.label + "` already exists");
  windows.emplace_back(spec.label, FakeWindow{spec});
  return {};
}

// The pointer leads into the vector: building or destroying a window can invalidate it.
FakeWindow* FakeApp::window(std::string_view label) {
  for (auto& [l, w] : windows) {
    if (l == label) return &w;
  }
  return nullptr;
}

bool FakeApp::has_window(std::string_view label) const {
  for (const auto& [l, w] : windows) {
    if (l == label) return true;
  }
  return false;
}

std::vector<std::string> FakeApp::window_labels() const {
  std::vector<std::string> labels;
  for (const auto& [l, w] : windows) labels.push_back(l);
  return labels;
}

bool FakeApp::is_window_focused(std::string_view label) const {
  for (const auto& [l, w] : windows) {
    if (l == label) return w.focused;
  }
  return false;
}

bool FakeApp::is_window_visible(std::string_view label) const {
  for (const auto& [l, w] : windows) {
    if (l == label) return w.visible;
  }
  return false;
}

Status FakeApp::show_window(std::string_view label) {
  FakeWindow* w = window(label);
  if (w == nullptr) return fail("no window");
  w->visible = true;
  ++w->show_calls;
  return {};
}

Status FakeApp::focus_window(std::string_view label) {
  FakeWindow* target = window(label);
  if (target == nullptr) return fail("no window");
  // Clearing every record first keeps at most one window focused.
  for (auto& [l, w] : windows) w.focused = false;
  target->focused = true;
  ++target->focus_calls;
  return {};
}

Status FakeApp::center_window(std::string_view label) {
  FakeWindow* w = window(label);
  if (w == nullptr) return fail("no window");
  ++w->center_calls;
  return {};
}

Status FakeApp::set_window_title(std::string_view label, std::string_view title) {
  FakeWindow* w = window(label);
  if (w == nullptr) return fail("no window");
  w->spec.title = std::string(title);
  return {};
}

Status FakeApp::close_window(std::string_view label) { return destroy_window(label); }

Status FakeApp::destroy_window(std::string_view label) {
  for (auto it = windows.begin(); it != windows.end(); ++it) {
    if (it->first == label) {
      windows.erase(it);
      return {};
    }
  }
  return fail("no window");
}

void FakeApp::emit_to(std::string_view label, std::string_view event, const Json& payload) {
  // Logged even when no window has this label.
  events.push_back({std::string(label), std::string(event), payload});
}

void FakeApp::emit_all(std::string_view event, const Json& payload) {
  events.push_back({"*", std::string(event), payload});
}

Status FakeApp::install_status_item(const shell::StatusItemSpec& spec,
                                    std::function<void(const std::string& id)> on_click) {
  if (fail_status_item) return fail("the icon is not a PNG image");
  status_item = spec;
  status_item_click = std::move(on_click);
  return {};
}

void FakeApp::post_to_main(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  main_tasks_.push_back(std::move(task));
}

void FakeApp::run_blocking(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    // Counted before the thread starts, so a `drain` called straight after already sees the pool
    // as busy.
    ++running_pool_tasks_;
  }
  pool_threads_.emplace_back([this, task = std::move(task)] {
    // Runs unlocked because the task may call `post_to_main`, which takes the same mutex. The
    // count drops only afterwards, so whatever the task posted is queued before the pool looks
    // idle.
    task();
    std::lock_guard lock(mutex_);
    --running_pool_tasks_;
  });
}

void FakeApp::drain(int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    std::function<void()> task;
    bool pool_busy = false;
    {
      // Queue and count are read under one lock: empty and zero together mean no pool task is left
      // that could still post.
      std::lock_guard lock(mutex_);
      if (!main_tasks_.empty()) {
        task = std::move(main_tasks_.front());
        main_tasks_.pop_front();
      }
      pool_busy = running_pool_tasks_ > 0;
    }
    if (task) {
      task();
      continue;
    }
    // The deadline matters only once the queue is empty. With `drain(2)` and a slow pool task this
    // polls about every millisecond and gives up after roughly 2 ms.
    if (!pool_busy || std::chrono::steady_clock::now() > deadline) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace orvex::testing
