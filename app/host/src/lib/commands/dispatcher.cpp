#include "lib/commands/dispatcher.hpp"

#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>

#include "lib/commands/command_table.hpp"

namespace orvex::commands {
namespace {

std::string fill_placeholder(std::string_view text, std::string_view message) {
  std::string out(text);
  if (const auto at = out.find("{}"); at != std::string::npos) out.replace(at, 2, message);
  return out;
}

// Answers on the main thread whichever thread the work finished on. The caller's
// responder moves into the main-thread task, so the worker keeps no copy of it:
// it may hold the page's reply, which is released on the main thread only.
Responder on_main(shell::App* app, Responder respond) {
  auto slot = std::make_shared<Responder>(std::move(respond));
  return [app, slot](Answer answer) {
    auto shared = std::make_shared<Answer>(std::move(answer));
    auto handed = std::make_shared<Responder>(std::exchange(*slot, nullptr));
    app->post_to_main([handed, shared]() mutable {
      Responder respond = std::exchange(*handed, nullptr);
      if (respond) respond(std::move(*shared));
    });
  };
}

}  // namespace

void CommandRegistry::add(std::string_view name, SyncHandler handler) {
  if (find_command(name) == nullptr) throw std::logic_error("not a command of the table: " + std::string(name));
  sync_[std::string(name)] = std::move(handler);
}

void CommandRegistry::add_async(std::string_view name, AsyncHandler handler) {
  if (find_command(name) == nullptr) throw std::logic_error("not a command of the table: " + std::string(name));
  async_[std::string(name)] = std::move(handler);
}

const SyncHandler* CommandRegistry::sync_handler(std::string_view name) const {
  const auto it = sync_.find(name);
  return it == sync_.end() ? nullptr : &it->second;
}

const AsyncHandler* CommandRegistry::async_handler(std::string_view name) const {
  const auto it = async_.find(name);
  return it == async_.end() ? nullptr : &it->second;
}

bool dispatch_command(const CommandRegistry& registry, const CommandEnv& env, std::string_view name,
                      Json args, Responder respond) {
  const CommandInfo* info = find_command(name);
  if (info == nullptr) return false;
  const SyncHandler* sync = registry.sync_handler(info->name);
  const AsyncHandler* async = registry.async_handler(info->name);
  if (sync == nullptr && async == nullptr) return false;
  if (!args.is_object()) {
    respond(fail("invalid args for command `" + std::string(info->name) + "`: expected a JSON object"));
    return true;
  }

  if (async != nullptr) {
    auto shared_args = std::make_shared<Json>(std::move(args));
    Responder answer = on_main(env.app, std::move(respond));
    try {
      (*async)(env, Args(info->name, *shared_args),
               [shared_args, answer](Answer a) { answer(std::move(a)); });
    } catch (const std::exception& e) {
      answer(fail(e.what()));
    }
    return true;
  }

  if (info->run != RunClass::Blocking) {
    Answer answer = fail("command failed");
    try {
      answer = (*sync)(env, Args(info->name, args));
    } catch (const std::exception& e) {
      answer = fail(e.what());
    }
    respond(std::move(answer));
    return true;
  }

  Responder answer = on_main(env.app, std::move(respond));
  env.app->run_blocking([handler = *sync, env, info, args = std::move(args), answer]() {
    auto failed = [&](std::string_view message) -> Answer {
      if (info->failure_answers_false) return OrderedJson(false);
      return fail(fill_placeholder(info->failure_text, message));
    };
    Answer result = fail("command failed");
    try {
      result = handler(env, Args(info->name, args));
    } catch (const std::exception& e) {
      result = failed(e.what());
    } catch (...) {
      result = failed("task panicked");
    }
    answer(std::move(result));
  });
  return true;
}

}  // namespace orvex::commands
