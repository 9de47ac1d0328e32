// The updater: fetches the release manifest, downloads a strictly newer
// release, checks its signature and only then replaces the installed program
// in one step. Blocking calls; run them off the event loop.
#pragma once

#include <optional>
#include <string>

#include "common/result.hpp"
#include "config/app_context.hpp"
#include "lib/updates/manifest.hpp"
#include "lib/updates/signing.hpp"

namespace orvex::updates {

struct UpdaterConfig {
  std::string manifest_url;
  std::string public_key;      // the public key setting (base64 text)
  std::string current_version;
  std::string install_path;    // the program file that an update replaces
  std::string platform{current_platform()};
  // Test builds only: plain http to a loopback address. Everything else needs https.
  bool allow_loopback_http = false;
  int timeout_seconds = 30;
};

struct Updater {
  UpdaterConfig config;
  PublicKey key;
  config::SemVer current;
};

// Checks the settings; fails when the key, the version or the endpoint is unusable.
Result<Updater> create_updater(UpdaterConfig config);

// Fetches the manifest; answers the newer release, or none.
Result<std::optional<Release>> check_for_update(const Updater& updater);

// Downloads `release`, verifies it and replaces the installed program. On any
// failure the installed program is left as it was.
Status download_and_install(const Updater& updater, const Release& release);

// Writes `bytes` beside `target` and renames them over it, keeping its mode bits.
Status replace_file_atomically(const std::string& target, const std::vector<std::uint8_t>& bytes);

}  // namespace orvex::updates
