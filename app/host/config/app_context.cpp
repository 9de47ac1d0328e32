/*
 * Parses and orders version texts and assembles the application context from a set of
 * configuration values. Parsing cuts the build and pre-release parts off the end before it reads
 * the three numbers; comparing goes through the numbers first and the pre-release last. The
 * context builder relies on the parser: a version that does not parse, or an identifier without a
 * dot, ends in an error that starts with "configuration:" and no context is returned.
 */
#include "config/app_context.hpp"

#include <charconv>

#include "config/app_identity.hpp"

namespace orvex::config {
namespace {

// Accepts digits only. from_chars reports an empty, signed or overflowing number through `ec`, and
// `ptr != end` catches trailing characters, as in "3x". "0" passes and "01" does not. `whole`
// serves only for the error message.
Result<std::uint64_t> parse_number(std::string_view part, std::string_view whole) {
  std::uint64_t value = 0;
  const auto* end = part.data() + part.size();
  const auto [ptr, ec] = std::from_chars(part.data(), end, value);
  if (part.empty() || ec != std::errc{} || ptr != end || (part.size() > 1 && part[0] == '0')) {
    return fail("invalid version `" + std::string(whole) + "`");
  }
  return value;
}

// Returns -1, 0 or 1. An empty text means a release, which ranks above any pre-release; otherwise
// the dot-separated identifiers are compared in pairs until two differ.
int compare_pre_release(const std::string& a, const std::string& b) {
  if (a == b) return 0;
  if (a.empty()) return 1;
  if (b.empty()) return -1;
  std::size_t ia = 0, ib = 0;
  while (ia <= a.size() && ib <= b.size()) {
    // find returns npos after the last dot; min turns that into the end of the text.
    const auto ea = std::min(a.find('.', ia), a.size());
    const auto eb = std::min(b.find('.', ib), b.size());
    const std::string_view pa(a.data() + ia, ea - ia), pb(b.data() + ib, eb - ib);
    const bool na = !pa.empty() && pa.find_first_not_of("0123456789") == std::string_view::npos;
    const bool nb = !pb.empty() && pb.find_first_not_of("0123456789") == std::string_view::npos;
    if (na && nb) {
      // Numbers are compared as text, so their length cannot overflow an integer: "9" ranks below
      // "10" because it is shorter, and equal lengths compare digit by digit.
      if (pa.size() != pb.size()) return pa.size() < pb.size() ? -1 : 1;
      if (pa != pb) return pa < pb ? -1 : 1;
    } else if (na != nb) {
      // A numeric identifier ranks below one with other characters, so "1" comes before "beta".
      return na ? -1 : 1;
    } else if (pa != pb) {
      return pa < pb ? -1 : 1;
    }
    ia = ea + 1;
    ib = eb + 1;
    if (ia > a.size() || ib > b.size()) break;
  }
  if (a.size() == b.size()) return 0;
  // All shared identifiers were equal here, so the longer text has extra ones and ranks higher:
  // "beta" comes before "beta.1".
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace

Result<SemVer> parse_semver(std::string_view text) {
  SemVer version;
  std::string_view core = text;
  // The build part must go first because it may contain a dash: "1.2.3+a-b" has the build "a-b"
  // and no pre-release.
  if (const auto plus = core.find('+'); plus != std::string_view::npos) {
    version.build = std::string(core.substr(plus + 1));
    core = core.substr(0, plus);
    if (version.build.empty()) return fail("invalid version `" + std::string(text) + "`");
  }
  if (const auto dash = core.find('-'); dash != std::string_view::npos) {
    version.pre_release = std::string(core.substr(dash + 1));
    core = core.substr(0, dash);
    if (version.pre_release.empty()) return fail("invalid version `" + std::string(text) + "`");
  }
  const auto first = core.find('.');
  const auto second = first == std::string_view::npos ? first : core.find('.', first + 1);
  if (first == std::string_view::npos || second == std::string_view::npos ||
      core.find('.', second + 1) != std::string_view::npos) {
    return fail("invalid version `" + std::string(text) + "`");
  }
  auto major = parse_number(core.substr(0, first), text);
  auto minor = parse_number(core.substr(first + 1, second - first - 1), text);
  auto patch = parse_number(core.substr(second + 1), text);
  if (!major) return std::move(major).take_error();
  if (!minor) return std::move(minor).take_error();
  if (!patch) return std::move(patch).take_error();
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

// The build part is not compared: "1.0.0+a" and "1.0.0+b" count as equal.
int compare_semver(const SemVer& a, const SemVer& b) {
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
  return compare_pre_release(a.pre_release, b.pre_release);
}

ConfigValues builtin_config_values() {
  return ConfigValues{
      std::string(kProductName),   std::string(kVersionText),      std::string(kApplicationId),
      std::string(kReleaseServer), std::string(kUpdaterPublicKey),
  };
}

Result<AppContext> build_application_context(const ConfigValues& values, AssetTable assets) {
  auto version = parse_semver(values.version_text);
  if (!version) return fail("configuration: " + version.error());
  if (values.identifier.find('.') == std::string::npos) {
    return fail("configuration: invalid application identifier `" + values.identifier + "`");
  }
  AppContext context;
  context.product_name = values.product_name;
  context.version_text = values.version_text;
  context.identifier = values.identifier;
  // The two parts are joined as they are; the manifest path brings its own leading slash, so the
  // server value should not end in one.
  context.updater.manifest_urls = {values.release_server + std::string(kUpdateManifestPath)};
  context.updater.public_key = values.updater_public_key;
  context.package = PackageInfo{values.product_name, std::move(*version), std::string(kAuthors),
                                std::string(kDescription), std::string(kPackageName)};
  context.assets = std::move(assets);
  // The privacy-enhanced video player that notes embed.
  context.pages.frame_url_prefixes = {"https://www.youtube-nocookie.com/embed/"};
  return context;
}

}  // namespace orvex::config
