// Built-in identity and updater settings of the program.
#pragma once

#include <string_view>

namespace orvex::config {

inline constexpr std::string_view kProductName = "Orvex";
inline constexpr std::string_view kVersionText = "1.8.0";
inline constexpr std::string_view kDescription = "A focused markdown editor";
inline constexpr std::string_view kAuthors = "Orvex";
inline constexpr std::string_view kPackageName = "orvex";

#ifndef ORVEX_APPLICATION_ID
#define ORVEX_APPLICATION_ID "io.orvex.Orvex"
#endif
inline constexpr std::string_view kApplicationId = ORVEX_APPLICATION_ID;

// The release server is a build setting; the manifest path is fixed.
#ifndef ORVEX_RELEASE_SERVER
#define ORVEX_RELEASE_SERVER "https://releases.orvex.io"
#endif
inline constexpr std::string_view kReleaseServer = ORVEX_RELEASE_SERVER;
inline constexpr std::string_view kUpdateManifestPath = "/updates/stable/latest.json";

// Base64 of a two-line signature public-key file (comment line, then base64 of
// "Ed" + 8-byte key id + 32-byte Ed25519 key). A build setting; the default is
// the project's own release key.
#ifndef ORVEX_UPDATER_PUBLIC_KEY
#define ORVEX_UPDATER_PUBLIC_KEY \
  "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk6IDBCMEMzQUE3QTUwNTg2NUYKUldSZmhnV2xwem9NQzBUeFllZGpwVjJVcXVZNGNBcllmc0xMalpUTnV5Mlc4Wm1YUFp6S1pETFgK"
#endif
inline constexpr std::string_view kUpdaterPublicKey = ORVEX_UPDATER_PUBLIC_KEY;

}  // namespace orvex::config
