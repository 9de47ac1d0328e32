// Commands on the application state: the per-window queue of opened documents.
#include "lib/app_state/app_state_commands.hpp"

namespace orvex::commands {

void register_app_state_commands(CommandRegistry& registry) {
  registry.add("take_pending_open_file", [](const CommandEnv& env, const Args&) -> Answer {
    std::optional<std::string> path;
    if (env.state != nullptr && env.state->app_state) path = env.state->app_state->take_pending_open_file(env.window_label);
    return OrderedJson{{"path", path ? OrderedJson(*path) : OrderedJson(nullptr)}};
  });
}

}  // namespace orvex::commands
