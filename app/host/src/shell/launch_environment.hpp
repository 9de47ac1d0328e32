#pragma once
// Variables the program sets for its own processes only, and the environment other programs get
// when the program opens a file or a link with them.
#include <gio/gio.h>

namespace orvex::shell {

// Sets `name` for this process and its own child processes (web processes), unless the user set
// it already; programs opened from here do not get it.
void set_program_only_variable(const char* name, const char* value);

// A new launch context (owned by the caller) without the variables set through
// set_program_only_variable, so a program opened from here starts as it would from the desktop.
GAppLaunchContext* launch_context_for_other_programs();

// This process's environment without the variables set through set_program_only_variable (free
// with g_strfreev): for a program started here by other means than a launch context.
gchar** environment_for_other_programs();

}  // namespace orvex::shell
