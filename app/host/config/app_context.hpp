// The application context: the program's built-in configuration, built once at
// start-up and read by the desktop shell for the life of the process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "config/asset_table.hpp"

namespace orvex::config {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;
  std::string build;
};

// Parses "major.minor.patch[-pre][+build]" strictly (no leading zeros, no blanks).
Result<SemVer> parse_semver(std::string_view text);
// Orders versions by major, minor, patch, then pre-release (a release ranks above its pre-releases).
int compare_semver(const SemVer& a, const SemVer& b);

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string crate_name;
};

struct UpdaterSettings {
  std::vector<std::string> manifest_urls;
  std::string public_key;
};

// What the windows' pages may show besides the program's own pages. (Which links
// open outside, in the desktop's default application, is the opener's URL scope:
// opener_url_allowed in capability.hpp.)
struct PageRules {
  // URL prefixes a sub-frame may load by itself, besides blank and srcdoc frames.
  std::vector<std::string> frame_url_prefixes;
};

struct AppContext {
  std::string product_name;
  std::string version_text;
  std::string identifier;
  UpdaterSettings updater;
  PackageInfo package;
  AssetTable assets;
  PageRules pages;
};

// The built-in values that go into the context; tests may pass other values.
struct ConfigValues {
  std::string product_name;
  std::string version_text;
  std::string identifier;
  std::string release_server;
  std::string updater_public_key;
};

ConfigValues builtin_config_values();

// Builds the context from the built-in values and the embedded asset table.
// Fails with a message when a built-in value does not parse.
Result<AppContext> build_application_context(const ConfigValues& values, AssetTable assets);

}  // namespace orvex::config
