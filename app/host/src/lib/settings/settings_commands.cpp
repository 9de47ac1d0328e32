/*
 * Reads the settings and applies partial updates to them through the command registry. Both
 * commands answer with the same object, the settings under the key "settings", and a change event
 * carries that object too, so a page can handle all three alike. A load or update failure becomes
 * the command's error.
 */
#include "lib/settings/settings_commands.hpp"

#include "app_settings/app_settings.hpp"

namespace orvex::commands {
namespace {

Json settings_payload(const app_settings::AppSettings& settings) {
  return Json{{"settings", app_settings::settings_to_json(settings)}};
}

}  // namespace

void register_settings_commands(CommandRegistry& registry) {
  registry.add({"settings_get", {}, RunClass::Loop, [](const CommandEnv&, const Args&) -> Answer {
    auto settings = app_settings::load_settings();
    if (!settings) return std::move(settings).take_error();
    return OrderedJson(settings_payload(*settings));
  }});

  registry.add({"settings_set", {"partial"}, RunClass::Loop, [](const CommandEnv& env, const Args& args) -> Answer {
    auto partial = args.value("partial");
    if (!partial) return std::move(partial).take_error();
    auto stored = app_settings::update_settings(*partial);
    if (!stored) return std::move(stored).take_error();
    const Json payload = settings_payload(*stored);
    // Reached only after the update succeeded, so a failed set sends no event. Without an app the
    // new settings are still answered.
    if (env.app != nullptr) env.app->emit_all("settings_changed", payload);
    return OrderedJson(payload);
  }});
}

}  // namespace orvex::commands
