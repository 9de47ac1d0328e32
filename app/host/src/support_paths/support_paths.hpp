// The program's support folder (~/.orvex), its quick-open folder and the
// one-time move of settings files from older locations.
#pragma once

#include <string>
#include <vector>

#include "common/result.hpp"

namespace orvex::support_paths {

// ".orvex" in the home folder, created with its missing parents. Fails with
// "failed to resolve home dir: {error}" or "failed to create support dir: {error}".
Result<std::string> ensure_support_dir();

// "quick-open" in the support folder, created when missing
// ("failed to create quick-open dir: {error}").
Result<std::string> quick_open_data_dir();

// The shell's per-application data folder ($XDG_DATA_HOME, else
// ~/.local/share, followed by the application identifier); empty when neither
// can be resolved.
std::string app_data_dir();

// The folders that older versions kept "settings.json" in, in the order they are migrated.
std::vector<std::string> legacy_settings_dirs();

// Removes `folder` when it has no entries; never the root folder; failures are ignored.
void remove_dir_if_empty(const std::string& folder);

// Moves the first legacy "settings.json" into the support folder when it has
// none and deletes every other one, removing legacy folders left empty. Fails
// only when the support folder cannot be made.
Status migrate_legacy_support_files();

}  // namespace orvex::support_paths
