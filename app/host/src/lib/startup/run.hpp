// The program's start-up, setup hook and run-loop rules.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "lib/commands/dispatcher.hpp"
#include "lib/managed_state.hpp"
#include "shell/app.hpp"
#include "shell/gtk_shell.hpp"

namespace orvex {

struct RunOptions {
  std::vector<std::string> argv;
  bool automation = false;  // test builds: let WebDriver sessions drive the program
  bool report_first_paint = false;  // test builds: the start-up benchmark's probe
  std::optional<int> first_frame_limit_ms;  // test builds: see ShellOptions
};

// Runs the program; answers the process exit status.
int run(RunOptions options);

// The shell hooks of the program: setup, run events, commands and the menu, all
// acting on `state` (which must outlive the shell).
shell::ShellHooks program_hooks(ManagedState& state, std::shared_ptr<const commands::CommandRegistry> registry,
                                const RunOptions& options);

// The start-up work once the event loop is ready.
Status setup_hook(shell::App& app, ManagedState& state, const std::vector<std::string>& argv);

// The exit, opened and reopen rules.
void handle_run_event(shell::App& app, ManagedState& state, shell::RunEvent& event);

// The first argument after the program path that names an existing regular file
// that is an editable document; relative paths are made absolute against the
// working directory.
std::optional<std::string> command_line_document(const std::vector<std::string>& argv);

}  // namespace orvex
