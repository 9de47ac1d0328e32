/*
 * Loads the application settings and answers them as JSON, passing on the error if loading fails.
 */
#include "lib/windows/startup_settings.hpp"

#include "app_settings/app_settings.hpp"

namespace orvex {

Result<Json> load_startup_settings() {
  auto settings = app_settings::load_settings();
  if (!settings) return std::move(settings).take_error();
  return app_settings::settings_to_json(*settings);
}

}  // namespace orvex
