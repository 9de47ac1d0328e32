// The host's single entry for command calls from any window's page.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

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
using SyncHandler = std::function<Answer(const CommandEnv&, const Args&)>;
// Answers later through the responder (from any thread).
using AsyncHandler = std::function<void(const CommandEnv&, const Args&, Responder)>;

class CommandRegistry {
 public:
  // Registers the implementation of a command of the table; it runs where the table says.
  void add(std::string_view name, SyncHandler handler);
  // Registers an implementation that answers on its own (network tasks, dialogs).
  void add_async(std::string_view name, AsyncHandler handler);

  const SyncHandler* sync_handler(std::string_view name) const;
  const AsyncHandler* async_handler(std::string_view name) const;

 private:
  std::map<std::string, SyncHandler, std::less<>> sync_;
  std::map<std::string, AsyncHandler, std::less<>> async_;
};

// Registers every command whose implementation exists.
void register_all_commands(CommandRegistry& registry);

// Runs one call. Answers false, without calling `respond`, when `name` is not a
// command (or has no implementation yet); the shell then rejects the call itself.
bool dispatch_command(const CommandRegistry& registry, const CommandEnv& env, std::string_view name,
                      Json args, Responder respond);

}  // namespace orvex::commands
