/*
 * Registers the two update commands and builds the settings they run with. Both handlers take the
 * same path: create an updater from the shared settings, fetch the manifest, then turn the outcome
 * into a JSON answer or a failure whose prefix names the step. No result is kept between calls, so
 * the install command looks the release up again and may install a newer one than an earlier check
 * showed.
 */
#include "lib/updates/update_commands.hpp"

#include <glib.h>

#include <memory>

#include "config/app_identity.hpp"

namespace orvex::commands {
namespace {

Json text_or_null(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

Answer check(const updates::UpdaterConfig& config) {
  auto updater = updates::create_updater(config);
  if (!updater) return fail("failed to initialize updater: " + updater.error());
  auto release = updates::check_for_update(*updater);
  if (!release) return fail("failed to check for updates: " + release.error());
  Json update{{"currentVersion", config.current_version},
              {"available", release->has_value()},
              {"version", *release ? Json((*release)->version) : Json(nullptr)},
              {"date", *release ? text_or_null((*release)->date) : Json(nullptr)},
              {"body", *release ? text_or_null((*release)->notes) : Json(nullptr)}};
  // The round trip through text turns the Json into an OrderedJson, the type returned as the
  // answer.
  return OrderedJson::parse(Json{{"update", update}}.dump());
}

Answer download_and_install(const updates::UpdaterConfig& config) {
  auto updater = updates::create_updater(config);
  if (!updater) return fail("failed to initialize updater: " + updater.error());
  auto release = updates::check_for_update(*updater);
  if (!release) return fail("failed to check for updates: " + release.error());
  // Finding no newer release is a success with "installed" false, not a failure.
  if (!*release) return OrderedJson::parse(Json{{"installed", false}, {"version", nullptr}}.dump());
  const std::string version = (*release)->version;
  if (auto installed = updates::download_and_install(*updater, **release); !installed) {
    return fail("failed to download and install update: " + installed.error());
  }
  return OrderedJson::parse(Json{{"installed", true}, {"version", version}}.dump());
}

}  // namespace

updates::UpdaterConfig builtin_updater_config() {
  updates::UpdaterConfig config;
  config.manifest_url = std::string(config::kReleaseServer) + std::string(config::kUpdateManifestPath);
  config.public_key = std::string(config::kUpdaterPublicKey);
  config.current_version = std::string(config::kVersionText);
  // A failed read gives null and leaves install_path empty, which the updater refuses at install
  // time. Once the running file has been replaced, Linux adds " (deleted)" to this link, and such
  // a path is refused too.
  if (g_autofree char* self = g_file_read_link("/proc/self/exe", nullptr)) config.install_path = self;
  return config;
}

void register_update_commands(CommandRegistry& registry, updates::UpdaterConfig config) {
  // Both handlers share one const copy, so pool threads can read it at the same time without a
  // lock.
  auto shared = std::make_shared<const updates::UpdaterConfig>(std::move(config));
  registry.add({"updates_check", {}, RunClass::Pool, [shared](const CommandEnv&, const Args&) { return check(*shared); }});
  registry.add({"updates_download_and_install", {}, RunClass::Pool,
                [shared](const CommandEnv&, const Args&) { return download_and_install(*shared); }});
}

}  // namespace orvex::commands
