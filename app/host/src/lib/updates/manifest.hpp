// The release manifest the updater fetches ("latest.json"):
//
//   {"version": "1.9.0", "notes": "...", "pub_date": "2026-06-11T09:05:03Z",
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "..."}}}
//
// "notes" and "pub_date" (RFC 3339) are optional; "signature" is the base64 text
// of the release's signature file (see signing.hpp).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "config/app_context.hpp"

namespace orvex::updates {

struct Release {
  std::string version;
  std::optional<std::string> date;  // as the commands answer it (format_release_date)
  std::optional<std::string> notes;
  std::string url;
  std::string signature;
};

// The platform key of this build, e.g. "linux-x86_64".
std::string_view current_platform();

// Parses the manifest. Answers none when its version is not strictly newer than
// `current`; otherwise the release for `platform`. Fails on malformed JSON, a
// missing or invalid field, or a newer release without a build for `platform`.
Result<std::optional<Release>> parse_manifest(std::string_view text, const config::SemVer& current,
                                              std::string_view platform);

// An RFC 3339 time as "2026-06-11 9:05:03.25 +02:00:00": the date, the hour, two-digit
// minutes and seconds with the fraction (trailing zeros dropped, at least one
// digit), and the offset with two-digit hours, minutes and seconds.
Result<std::string> format_release_date(std::string_view rfc3339);

}  // namespace orvex::updates
