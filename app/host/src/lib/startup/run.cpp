/*
 * Puts the program together and hands it to the shell, whose return value becomes the exit status.
 * The state and the command registry are filled first, then wrapped in hooks, and the application
 * context is built last before the shell starts. The hooks are closures over one ManagedState, so
 * setup, run events, commands and the menu work on the same data.
 */
#include "lib/startup/run.hpp"

#include "lib/commands/dispatcher.hpp"
#include "lib/startup/program_commands.hpp"
#include "lib/menu/app_menu.hpp"
#include "lib/startup/context_thread.hpp"
#include "lib/startup/startup_steps.hpp"
#include "lib/windows/app_windows.hpp"

namespace orvex {

shell::ShellHooks program_hooks(ManagedState& state, std::shared_ptr<const commands::CommandRegistry> registry,
                                const RunOptions& options) {
  shell::ShellHooks hooks;
  hooks.schemes = startup_extra_schemes();
  // The arguments are copied into the closure because `options` is only borrowed for this call.
  hooks.setup = [&state, argv = options.argv](shell::App& app) { return setup_hook(app, state, argv); };
  hooks.run_event = [&state](shell::App& app, shell::RunEvent& event) { handle_run_event(app, state, event); };
  // The shared pointer is captured by value, so this hook keeps the registry alive itself, while
  // `state` is only referenced.
  hooks.dispatch = [&state, registry](shell::App& app, const std::string& label, const std::string& name, Json args,
                                      shell::CommandResponder respond) {
    commands::CommandEnv env{&app, &state, label};
    return commands::dispatch_command(*registry, env, name, std::move(args), std::move(respond));
  };
  hooks.menu = build_menu();
  hooks.menu_event = [&state](shell::App& app, const std::string& id) {
    if (state.app_state) handle_menu_event(app, *state.app_state, id);
  };
  if (options.automation) {
    hooks.automation_window = [](shell::App& app) -> std::string {
      // The first automation window takes the label "main", later ones the label open_new_window
      // answers. An empty string reports failure.
      if (!app.has_window("main")) {
        if (build_app_window(app, "main")) return "main";
        return {};
      }
      auto label = open_new_window(app);
      return label ? *label : std::string();
    };
  }
  return hooks;
}

int run(RunOptions options) {
  ManagedState state;
  // Must be set before the shell runs: setup_hook and handle_run_event use app_state without a
  // null check.
  state.app_state = std::make_shared<AppState>();
  state.quick_open = std::make_shared<quick_open::QuickOpenState>();

  auto registry = std::make_shared<commands::CommandRegistry>();
  register_program_commands(*registry);
  shell::ShellHooks hooks = program_hooks(state, registry, options);

  config::AppContext context = build_context_or_exit([] {
    return config::build_application_context(config::builtin_config_values(), config::embedded_asset_table());
  });
  shell::ShellOptions shell_options{options.argv, options.automation, options.report_first_paint,
                                    options.first_frame_limit_ms};
  return shell::run_shell(context, std::move(hooks), std::move(shell_options));
}

}  // namespace orvex
