// Keeps the process alive when a callback the shell hands to GLib, GTK or WebKit
// throws: an exception may not unwind through their C frames (that would end the
// program and lose every window's unsaved text). The callback's body runs inside
// `guarded`; whatever it throws is logged with the callback's name, and the
// callback returns `fallback`.
#pragma once

#include <glib.h>

#include "common/exception_message.hpp"

namespace orvex::shell {

template <class Body>
void guarded(const char* where, Body&& body) noexcept {
  try {
    body();
  } catch (...) {
    g_warning("%s failed: %s", where, current_exception_message().c_str());
  }
}

template <class R, class Body>
R guarded(const char* where, R fallback, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    g_warning("%s failed: %s", where, current_exception_message().c_str());
    return fallback;
  }
}

}  // namespace orvex::shell
