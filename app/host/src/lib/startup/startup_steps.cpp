#include "lib/startup/startup_steps.hpp"

namespace orvex {

// Nothing to migrate until the settings and theme stores exist.
void run_startup_migrations() {}

// Theme profiles are not watched until the theme stylesheet store exists.
void spawn_theme_stylesheets_watcher(shell::App&) {}

std::map<std::string, shell::SchemeHandler> startup_extra_schemes() {
  std::map<std::string, shell::SchemeHandler> schemes;
  // The theme scheme answers "not found" until theme profiles are served.
  schemes["orvex-theme"] = [](const shell::SchemeRequest&) { return shell::SchemeResponse::text(404, "not found"); };
  return schemes;
}

}  // namespace orvex
