// A callback the shell hands to GLib, GTK or WebKit never lets an exception out:
// it logs and returns its fallback, and the program goes on.
#include <gtest/gtest.h>

#include <stdexcept>

#include "shell/callback_guard.hpp"

namespace orvex::shell {
namespace {

TEST(CallbackGuard, AThrowingBodyReturnsTheFallback) {
  EXPECT_EQ(guarded("test", 7, [] { return 3; }), 3);
  EXPECT_EQ(guarded("test", 7, []() -> int { throw std::runtime_error("boom"); }), 7);
  EXPECT_EQ(guarded("test", 7, []() -> int { throw 42; }), 7);

  int ran = 0;
  guarded("test", [&] { ++ran; });
  guarded("test", [&] {
    ++ran;
    throw "not an exception class";
  });
  EXPECT_EQ(ran, 2);
}

}  // namespace
}  // namespace orvex::shell
