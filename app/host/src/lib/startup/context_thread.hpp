// Building the application context on a thread of its own with an 8 MiB stack.
#pragma once

#include <functional>

#include "common/result.hpp"
#include "config/app_context.hpp"

namespace orvex {

inline constexpr std::size_t kContextThreadStackBytes = 8 * 1024 * 1024;

// Runs `build` on a new thread with an 8 MiB stack and waits for it. When the
// thread cannot be created the process aborts; when the build fails a one-line
// message goes to standard error and the process exits with status 101.
config::AppContext build_context_or_exit(const std::function<Result<config::AppContext>()>& build);

}  // namespace orvex
