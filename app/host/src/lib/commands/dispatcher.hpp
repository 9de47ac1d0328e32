// The host's single entry for command calls from any window's page.
//
// Every command is declared once, by the feature that implements it, as a
// `Command`: its name, the argument keys it reads, where it runs and its
// handler. The program registers the features' declarations at start-up; the
// dispatcher then runs each call where its declaration says, catches whatever
// the handler throws and answers exactly once, on the main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"
#include "lib/commands/args.hpp"
#include "lib/managed_state.hpp"
#include "shell/app.hpp"

namespace orvex::commands {

// What a command sees besides its arguments: the application, managed state
// and the calling window's label.
struct CommandEnv {
  shell::App* app = nullptr;
  ManagedState* state = nullptr;
  std::string window_label;
};

using Answer = Result<OrderedJson>;
// Called exactly once per call, always on the main thread.
using Responder = std::function<void(Answer)>;
// Works out the answer and returns it (Loop and Pool commands).
using SyncHandler = std::function<Answer(const CommandEnv&, const Args&)>;
// Starts the work on the main thread and answers later through the responder,
// which may be called from any thread (MainLoop commands).
using LaterHandler = std::function<void(const CommandEnv&, const Args&, Responder)>;

enum class RunClass {
  Loop,      // on the main thread; answers at once
  Pool,      // on the worker pool (blocking file, folder or network work)
  MainLoop,  // starts on the main thread and answers when done (dialogs, relaunch)
};

// What a failed piece of pool work answers: `text` with "{}" standing for the
// failure's message, or plain false.
struct PoolFailure {
  std::string_view text = "{}";
  bool answers_false = false;
};

// One host command. Its name and keys are string literals.
struct Command {
  std::string_view name;
  // The argument keys the handler reads; reading any other key is an error.
  std::vector<std::string_view> keys;
  RunClass run = RunClass::Loop;
  // A SyncHandler for Loop and Pool commands, a LaterHandler for MainLoop ones.
  std::variant<SyncHandler, LaterHandler> handler;
  // What the call answers when the handler throws.
  PoolFailure failure;
};

class CommandRegistry {
 public:
  // Registers a declaration. A second declaration of a name, or a handler that
  // does not suit the run class, is a programming error and throws.
  void add(Command command);
  // The declaration named `name` byte for byte, or null.
  const Command* find(std::string_view name) const;
  // Every declaration, in registration order.
  const std::vector<std::unique_ptr<const Command>>& commands() const { return commands_; }

 private:
  std::vector<std::unique_ptr<const Command>> commands_;
};

// Runs one call. Answers false, without calling `respond`, when `name` is not a
// registered command; the shell then rejects the call itself.
bool dispatch_command(const CommandRegistry& registry, const CommandEnv& env, std::string_view name,
                      Json args, Responder respond);

// Runs `work` on the worker pool and answers with its outcome on the main
// thread; anything it throws becomes the answer `failure` describes. Pool
// commands run through it, and so does pool work a MainLoop command starts.
void answer_from_pool(const CommandEnv& env, std::function<Answer()> work, Responder respond,
                      PoolFailure failure = {});

}  // namespace orvex::commands
