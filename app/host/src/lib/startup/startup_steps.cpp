#include "lib/startup/startup_steps.hpp"

#include "support_paths/support_paths.hpp"

namespace orvex {

// Legacy settings locations; the theme profile folders join once the theme store exists.
void run_startup_migrations() { (void)support_paths::migrate_legacy_support_files(); }

// Theme profiles are not watched until the theme stylesheet store exists.
void spawn_theme_stylesheets_watcher(shell::App&) {}

std::map<std::string, shell::SchemeHandler> startup_extra_schemes() {
  std::map<std::string, shell::SchemeHandler> schemes;
  // The theme scheme answers "not found" until theme profiles are served.
  schemes["orvex-theme"] = [](const shell::SchemeRequest&) { return shell::SchemeResponse::text(404, "not found"); };
  return schemes;
}

}  // namespace orvex
