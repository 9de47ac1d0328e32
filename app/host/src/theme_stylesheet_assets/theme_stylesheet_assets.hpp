// The "orvex-theme" scheme: the active theme profile's folder served to the
// web view and nothing outside it, the profile's backdrop, and the rewriting of
// relative url() references in its stylesheets into scheme URLs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "common/result.hpp"
#include "shell/scheme.hpp"

namespace orvex::theme_stylesheet_assets {

inline constexpr std::string_view kThemeSchemePrefix = "orvex-theme://localhost/";

// The folder of the active profile's colours stylesheet, links resolved.
Result<std::string> canonical_theme_profile_dir();

// Every component percent-encoded (upper-case hex, RFC 3986 unreserved bytes
// kept) and joined with "/"; a component that is not valid UTF-8 is left out.
std::string encode_rel_path_for_uri(std::string_view rel_path);

struct ByteRangeRequest {
  std::uint64_t first = 0;
  std::uint64_t last = 0;  // inclusive
};
struct RangeUnsatisfiable {};
struct RangeIgnored {};
using RangeAnswer = std::variant<ByteRangeRequest, RangeUnsatisfiable, RangeIgnored>;

// One "bytes=first-last" range of a body of `total` bytes.
RangeAnswer parse_bytes_range_header(std::string_view value, std::uint64_t total);

// Bytes first..last of the file ("bad range" when last is before first; a file
// that ends early is an error).
Result<std::string> read_file_range_inclusive(const std::string& path, std::uint64_t first, std::uint64_t last);

// The MIME type of the scheme for a file name, by its extension.
std::string_view theme_asset_mime_type(std::string_view path);

// The answer for one request of the scheme, against the profile folder
// `profile_dir` (canonical) or the failure to find it. Bodies are streamed.
shell::SchemeResponse theme_asset_response(const Result<std::string>& profile_dir, const shell::SchemeRequest& request);
shell::SchemeResponse theme_asset_protocol_response(const shell::SchemeRequest& request);

struct Backdrop {
  std::string url;
  bool is_video = false;
};
// The profile's "background.webm", ".mp4", ".png" or ".jpg", first found.
std::optional<Backdrop> theme_background_backdrop_in(const std::string& profile_dir);
std::optional<Backdrop> theme_background_backdrop();

// Relative url() references to files inside the profile folder become double-
// quoted scheme URLs; everything else stays as it was.
std::string expand_theme_stylesheet_urls_in(std::string_view css, const std::string& profile_dir);
std::string expand_theme_stylesheet_urls(std::string_view css);

}  // namespace orvex::theme_stylesheet_assets
