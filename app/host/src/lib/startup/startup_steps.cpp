/*
 * Forwards start-up work to the modules that own it. The setup hook runs the migrations before it
 * starts the watcher, so the moved stylesheets are in place by then if the moves succeeded; the
 * schemes are collected earlier, while the shell hooks are built.
 */
#include "lib/startup/startup_steps.hpp"

#include "support_paths/support_paths.hpp"
#include "support_paths/theme_profiles.hpp"
#include "support_paths/theme_watcher.hpp"
#include "theme_stylesheet_assets/theme_stylesheet_assets.hpp"

namespace orvex {

// Legacy settings locations, then the theme profile folders and stylesheets; failures are dropped.
void run_startup_migrations() {
  (void)support_paths::migrate_legacy_support_files();
  (void)support_paths::migrate_theme_profile_directories();
  (void)support_paths::migrate_legacy_theme_stylesheets();
}

void spawn_theme_stylesheets_watcher(shell::App& app) { support_paths::spawn_theme_stylesheets_watcher(app); }

std::map<std::string, shell::SchemeHandler> startup_extra_schemes() {
  std::map<std::string, shell::SchemeHandler> schemes;
  // The key is the bare scheme name, without a colon or slashes.
  schemes["orvex-theme"] = theme_stylesheet_assets::theme_asset_protocol_response;
  return schemes;
}

}  // namespace orvex
