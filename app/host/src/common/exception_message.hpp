// The message of the exception being handled, for the catch-all blocks at the
// host's edges (command dispatch, GLib/GTK/WebKit callbacks).
#pragma once

#include <exception>
#include <string>

namespace orvex {

// Call only inside a catch block.
inline std::string current_exception_message() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace orvex
