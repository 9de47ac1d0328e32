/*
 * Runs a command by name and turns what its handler returns or throws into an answer for the
 * responder. `dispatch_command` finds the declaration and branches on its run class: Loop handlers
 * run in place, Pool handlers go through `answer_from_pool`, and MainLoop handlers start in place
 * and keep a responder for later. The last two answer through `on_main`. `CommandRegistry::add`
 * refuses mismatched handlers beforehand, which lets the dispatcher take the expected type
 * straight out of the variant.
 */
#include "lib/commands/dispatcher.hpp"

#include <stdexcept>
#include <utility>

#include "common/exception_message.hpp"

namespace orvex::commands {
namespace {

// The answer of a handler that threw; call only inside a catch block.
Answer failure_answer(const PoolFailure& failure) {
  if (failure.answers_false) return OrderedJson(false);
  std::string out(failure.text);
  const std::string message = current_exception_message();
  // Only the first `{}` is replaced, and a text without one is answered unchanged. The default
  // text `{}` becomes the message alone.
  if (const auto at = out.find("{}"); at != std::string::npos) out.replace(at, 2, message);
  return fail(std::move(out));
}

// Answers on the main thread whichever thread the work finished on. The caller's
// responder moves into the main-thread task, so the worker keeps no copy of it:
// it may hold the page's reply, which is released on the main thread only. Later
// calls after the first do nothing.
Responder on_main(shell::App* app, Responder respond) {
  auto slot = std::make_shared<Responder>(std::move(respond));
  return [app, slot](Answer answer) {
    auto shared = std::make_shared<Answer>(std::move(answer));
    auto handed = std::make_shared<Responder>(std::exchange(*slot, nullptr));
    if (!*handed) return;
    app->post_to_main([handed, shared]() mutable {
      // The task object may be destroyed on another thread; emptying `handed` here makes the
      // responder end with this scope, on the main thread.
      Responder respond = std::exchange(*handed, nullptr);
      if (respond) respond(std::move(*shared));
    });
  };
}

const char* run_class_name(RunClass run) {
  switch (run) {
    case RunClass::Loop: return "Loop";
    case RunClass::Pool: return "Pool";
    case RunClass::MainLoop: return "MainLoop";
  }
  return "?";
}

}  // namespace

void CommandRegistry::add(Command command) {
  if (find(command.name) != nullptr) throw std::logic_error("command declared twice: " + std::string(command.name));
  const bool later = std::holds_alternative<LaterHandler>(command.handler);
  const bool empty = later ? !std::get<LaterHandler>(command.handler) : !std::get<SyncHandler>(command.handler);
  // A `LaterHandler` declared as Pool gives `true != false` and is refused here, instead of
  // failing at `std::get` on its first call.
  if (empty || later != (command.run == RunClass::MainLoop)) {
    throw std::logic_error("the handler of " + std::string(command.name) + " does not suit its run class " +
                           run_class_name(command.run));
  }
  // Held by pointer so that addresses given out by `find` stay valid while the vector grows.
  commands_.push_back(std::make_unique<const Command>(std::move(command)));
}

const Command* CommandRegistry::find(std::string_view name) const {
  for (const auto& command : commands_) {
    if (command->name == name) return command.get();
  }
  return nullptr;
}

void answer_from_pool(const CommandEnv& env, std::function<Answer()> work, Responder respond, PoolFailure failure) {
  Responder answer = on_main(env.app, std::move(respond));
  // `failure` is copied, but its text is a view: the characters must outlive the queued work.
  env.app->run_blocking([work = std::move(work), answer, failure] {
    Answer result = fail("no answer");
    try {
      result = work();
    } catch (...) {
      result = failure_answer(failure);
    }
    // Answering stays outside the `try`, so an exception thrown by it is not turned into a second
    // answer.
    answer(std::move(result));
  });
}

bool dispatch_command(const CommandRegistry& registry, const CommandEnv& env, std::string_view name,
                      Json args, Responder respond) {
  const Command* command = registry.find(name);
  if (command == nullptr) return false;
  // This answer and the Loop one call `respond` directly, so the caller must already be on the
  // main thread.
  if (!args.is_object()) {
    respond(fail("invalid args for command `" + std::string(command->name) + "`: expected a JSON object"));
    return true;
  }

  switch (command->run) {
    case RunClass::Loop: {
      Answer answer = fail("no answer");
      try {
        answer = std::get<SyncHandler>(command->handler)(env, Args(command->name, args, command->keys));
      } catch (...) {
        answer = failure_answer(command->failure);
      }
      respond(std::move(answer));
      return true;
    }
    // `Args` only points at its object and keys, so it is built inside the task, over the copies
    // held there.
    case RunClass::Pool: {
      // The work takes its own copies: a worker may outlive the registry at exit.
      answer_from_pool(
          env,
          [handler = std::get<SyncHandler>(command->handler), name = std::string(command->name),
           keys = command->keys, env, args = std::move(args)] { return handler(env, Args(name, args, keys)); },
          std::move(respond), command->failure);
      return true;
    }
    case RunClass::MainLoop: {
      // The responder given to the handler also holds `shared_args`, which keeps the object behind
      // `Args` alive until the handler lets that responder go.
      auto shared_args = std::make_shared<const Json>(std::move(args));
      Responder answer = on_main(env.app, std::move(respond));
      try {
        std::get<LaterHandler>(command->handler)(env, Args(command->name, *shared_args, command->keys),
                                                 [shared_args, answer](Answer a) { answer(std::move(a)); });
      } catch (...) {
        // If the handler answered before it threw, the slot is already empty and this answer is
        // dropped.
        answer(failure_answer(command->failure));
      }
      return true;
    }
  }
  return false;
}

}  // namespace orvex::commands
