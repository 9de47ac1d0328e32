// The notes bridge as start-up sees it: the application handle it reports
// through, and resuming a mirror that was left on.
#pragma once

#include "shell/app.hpp"

namespace orvex::bridge {

// Keeps the application handle so that the bridge can send its event later.
void bridge_attach_app(shell::App* app);
shell::App* bridge_app();

// Resumes the mirror when its stored configuration says it is on.
void bridge_resume_if_enabled();

}  // namespace orvex::bridge
