// The parts of a page's call that the bridge reads before dispatching it, as
// plain functions so that they run in unit tests without a web view.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "common/result.hpp"

namespace orvex::shell {

// The deepest nesting of arrays and objects a call's arguments may have.
inline constexpr std::size_t kMaxCallArgsDepth = 256;

// The argument object of a call, from the JSON text the page's bridge script sent.
// Fails with "invalid args for command `<cmd>`: <why>" when the text is not JSON,
// or nests deeper than kMaxCallArgsDepth (whether it is an object is the dispatcher's check).
Result<Json> parse_call_args(std::string_view cmd, std::string_view text);

// Argument texts of at least this many bytes are parsed on a worker, not on the main thread:
// the text of a pasted image or a large note runs to tens of megabytes, and reading that much
// JSON takes the better part of a second, during which no window would draw.
inline constexpr std::size_t kParseOnWorkerBytes = std::size_t{1} << 20;

// One window's calls, run in the order they arrived even when one of them continues on another
// thread (its arguments parsed on a worker): the calls after it wait for it. Main thread only.
class CallSequence {
 public:
  // A call's work on the main thread: true when the call has gone on to the dispatcher, false
  // when it continues elsewhere and `resume` is called once it has gone on. A step must not throw.
  using Step = std::function<bool()>;

  // Runs `step` now, or after the waiting calls when one before it has not gone on yet.
  void submit(Step step);
  // The call that continued elsewhere has gone on: the waiting calls run, in order, until one
  // of them continues elsewhere in its turn.
  void resume();
  std::size_t waiting() const { return waiting_.size(); }

 private:
  void run_waiting();
  std::deque<Step> waiting_;
  bool busy_ = false;
  bool running_ = false;
};

// The longest window title handed to the window system, in bytes.
inline constexpr std::size_t kMaxWindowTitleBytes = 1024;

// `title` cut to kMaxWindowTitleBytes at a character boundary: a title of megabytes
// would exceed what the X server takes in one request and end the program.
std::string window_title_for_display(std::string_view title);

}  // namespace orvex::shell
