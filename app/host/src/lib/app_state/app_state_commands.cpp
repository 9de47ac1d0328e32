// Commands on the application state: the per-window queue of opened documents
// and relaunching the program.
#include "lib/app_state/app_state_commands.hpp"

#include <mutex>
#include <vector>

#include "lib/app_state/routing.hpp"

namespace orvex::commands {
namespace {

// "app_relaunch" never answers: its caller's page goes away with the process.
// The responder is kept so that the bridge does not answer it with an error
// while the windows still save their work before the restart.
void keep_unanswered(Responder respond) {
  static std::mutex mutex;
  static auto* kept = new std::vector<Responder>();
  std::lock_guard lock(mutex);
  kept->push_back(std::move(respond));
}

}  // namespace

void register_app_state_commands(CommandRegistry& registry) {
  registry.add({"take_pending_open_file", {}, RunClass::Loop, [](const CommandEnv& env, const Args&) -> Answer {
                  std::optional<std::string> path;
                  if (env.state != nullptr && env.state->app_state) {
                    path = env.state->app_state->take_pending_open_file(env.window_label);
                  }
                  return OrderedJson{{"path", path ? OrderedJson(*path) : OrderedJson(nullptr)}};
                }});
  registry.add({"app_relaunch", {}, RunClass::MainLoop, [](const CommandEnv& env, const Args&, Responder respond) {
                  keep_unanswered(std::move(respond));
                  if (env.state != nullptr && env.state->app_state) relaunch_app(*env.app, *env.state->app_state);
                }});
}

}  // namespace orvex::commands
