// Runs one command through the real dispatcher, as a page's call would, and
// keeps the answer as JSON text (or the error string).
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "lib/commands/dispatcher.hpp"
#include "support/fake_app.hpp"

namespace orvex::testing {

struct CommandOutcome {
  bool answered = false;
  bool ok = false;
  std::string text;  // compact JSON of the answer, or the error string
  Json json() const { return Json::parse(text); }
};

// Dispatches `name` with `args`; async and pool answers are waited for by
// draining the fake's main-thread queue.
inline CommandOutcome run_command(const commands::CommandRegistry& registry, FakeApp& app, const std::string& name,
                                  Json args, const std::string& window = "main") {
  commands::CommandEnv env{&app, nullptr, window};
  auto out = std::make_shared<CommandOutcome>();
  const bool handled = commands::dispatch_command(registry, env, name, std::move(args), [out](commands::Answer a) {
    out->answered = true;
    out->ok = a.ok();
    out->text = a.ok() ? json_text(*a) : a.error();
  });
  EXPECT_TRUE(handled) << name;
  for (int i = 0; i < 5000 && !out->answered; ++i) app.drain(2);
  EXPECT_TRUE(out->answered) << name;
  return *out;
}

}  // namespace orvex::testing
