// The parts of a page's call that the bridge reads before dispatching it, as
// plain functions so that they run in unit tests without a web view.
#pragma once

#include <cstddef>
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

// The longest window title handed to the window system, in bytes.
inline constexpr std::size_t kMaxWindowTitleBytes = 1024;

// `title` cut to kMaxWindowTitleBytes at a character boundary: a title of megabytes
// would exceed what the X server takes in one request and end the program.
std::string window_title_for_display(std::string_view title);

}  // namespace orvex::shell
