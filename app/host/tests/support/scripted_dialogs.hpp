// A dialog provider for tests: records every request and answers each with
// the next scripted outcome (chosen paths, a cancel, or a failure).
#pragma once

#include <deque>
#include <vector>

#include "shell/dialogs.hpp"
#include "support/fake_app.hpp"

namespace orvex::testing {

class ScriptedDialogs final : public shell::DialogProvider {
 public:
  void show(const shell::DialogRequest& request, shell::DialogCallback done) override {
    requests.push_back(request);
    shell::DialogAnswer answer = std::vector<std::string>{};  // no script: the user cancels
    if (!script.empty()) {
      answer = std::move(script.front());
      script.pop_front();
    }
    done(std::move(answer));
  }

  std::deque<shell::DialogAnswer> script;
  std::vector<shell::DialogRequest> requests;
};

// The fake shell with scripted dialogs.
class FakeAppWithDialogs : public FakeApp {
 public:
  shell::DialogProvider* dialogs() override { return &scripted; }
  ScriptedDialogs scripted;
};

}  // namespace orvex::testing
