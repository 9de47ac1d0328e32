/*
 * Turns the text of a release manifest into a Release, or into none when there is nothing newer.
 * parse_manifest checks the version first, then the optional notes and date, then the entry for
 * the wanted platform, and stops at the first problem with a message that names it. The date goes
 * through format_release_date, which reads fixed character positions and writes the form the
 * commands answer. Nothing is downloaded or verified here; the URL and signature are only copied
 * out.
 */
#include "lib/updates/manifest.hpp"

#include <cstdio>

#include "common/json.hpp"

namespace orvex::updates {
namespace {

// Reads exactly `count` ASCII digits from `at`. Text that is too short or has another character
// fails and leaves `value` untouched. Callers ask for two or four digits, so the int cannot
// overflow.
bool digits(std::string_view text, std::size_t at, std::size_t count, int* value) {
  if (at + count > text.size()) return false;
  int out = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    out = out * 10 + (text[i] - '0');
  }
  *value = out;
  return true;
}

// A missing key, a value that is not text and an empty string all give the same error, so callers
// never see an empty field.
Result<std::string> string_field(const Json& object, const char* key, std::string_view where) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
    return fail(std::string(where) + " has no \"" + key + "\" text");
  }
  return it->get<std::string>();
}

}  // namespace

// Chosen when the program is compiled, so a 32-bit x86 build asks for "linux-i686" even on a
// 64-bit machine. The text has to equal a key under "platforms" in the manifest.
std::string_view current_platform() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#elif defined(__i386__)
  return "linux-i686";
#elif defined(__arm__)
  return "linux-armv7";
#else
  return "linux-unknown";
#endif
}

Result<std::string> format_release_date(std::string_view text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // The fields sit at fixed places: year at 0, month at 5, day at 8, hour at 11, minute at 14,
  // second at 17. When all of this holds the text has at least 19 characters, which is where the
  // fraction or offset starts.
  const bool head = digits(text, 0, 4, &year) && text.size() > 4 && text[4] == '-' && digits(text, 5, 2, &month) &&
                    text.size() > 7 && text[7] == '-' && digits(text, 8, 2, &day) && text.size() > 10 &&
                    (text[10] == 'T' || text[10] == 't' || text[10] == ' ') && digits(text, 11, 2, &hour) &&
                    text.size() > 13 && text[13] == ':' && digits(text, 14, 2, &minute) && text.size() > 16 &&
                    text[16] == ':' && digits(text, 17, 2, &second);
  static constexpr int kDaysInMonth[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month range is tested before the month indexes the table; || stops at the first true test,
  // so 0 or 13 never reaches it.
  if (!head || month < 1 || month > 12 || day < 1 || day > kDaysInMonth[month - 1] || hour > 23 || minute > 59 ||
      second > 59) {
    return fail("invalid release date `" + std::string(text) + "`");
  }
  std::size_t at = 19;
  std::string fraction;
  if (at < text.size() && text[at] == '.') {
    ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') fraction += text[at++];
    // A point needs one to nine digits after it. They are counted before trailing zeros are
    // dropped, so ten digits fail even if the last is 0.
    if (fraction.empty() || fraction.size() > 9) return fail("invalid release date `" + std::string(text) + "`");
  }
  while (fraction.size() > 1 && fraction.back() == '0') fraction.pop_back();
  // With no fraction the answer still shows one digit; ".250" has become "25" and ".000" has
  // become "0".
  if (fraction.empty()) fraction = "0";
  char sign = '+';
  int offset_hours = 0, offset_minutes = 0;
  if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
    ++at;
  } else if (at < text.size() && (text[at] == '+' || text[at] == '-') && digits(text, at + 1, 2, &offset_hours) &&
             at + 3 < text.size() && text[at + 3] == ':' && digits(text, at + 4, 2, &offset_minutes) &&
             offset_hours <= 23 && offset_minutes <= 59) {
    // A zero offset is written with a plus, so "-00:00" and "Z" give the same text.
    sign = (offset_hours == 0 && offset_minutes == 0) ? '+' : text[at];
    // Steps over the sign, two digits, the colon and two digits; whatever follows is refused
    // below.
    at += 6;
  } else {
    return fail("invalid release date `" + std::string(text) + "`");
  }
  if (at != text.size()) return fail("invalid release date `" + std::string(text) + "`");
  char out[96];
  // The hour is not padded: "2026-06-11T09:05:03Z" becomes "2026-06-11 9:05:03.0 +00:00:00".
  std::snprintf(out, sizeof out, "%04d-%02d-%02d %d:%02d:%02d.%s %c%02d:%02d:00", year, month, day, hour, minute,
                second, fraction.c_str(), sign, offset_hours, offset_minutes);
  return std::string(out);
}

Result<std::optional<Release>> parse_manifest(std::string_view text, const config::SemVer& current,
                                              std::string_view platform) {
  auto parsed = parse_json(text);
  if (!parsed) return fail("invalid release manifest: " + parsed.error());
  const Json& manifest = *parsed;
  if (!manifest.is_object()) return fail("invalid release manifest: not a JSON object");
  auto version_text = string_field(manifest, "version", "the release manifest");
  if (!version_text) return fail("invalid release manifest: " + version_text.error());
  auto version = config::parse_semver(*version_text);
  if (!version) return fail("invalid release manifest: " + version.error());
  // Returns before the other fields are read, so a manifest that is not newer counts as no update
  // even if its date is bad or this platform is absent.
  if (config::compare_semver(*version, current) <= 0) return std::optional<Release>();

  Release release;
  release.version = *version_text;
  // An explicit null counts as absent, here and for "pub_date"; any other value that is not text
  // fails the whole manifest.
  if (const auto notes = manifest.find("notes"); notes != manifest.end() && !notes->is_null()) {
    if (!notes->is_string()) return fail("invalid release manifest: \"notes\" is not text");
    release.notes = notes->get<std::string>();
  }
  if (const auto date = manifest.find("pub_date"); date != manifest.end() && !date->is_null()) {
    if (!date->is_string()) return fail("invalid release manifest: \"pub_date\" is not text");
    auto formatted = format_release_date(date->get_ref<const std::string&>());
    if (!formatted) return fail("invalid release manifest: " + formatted.error());
    release.date = *formatted;
  }
  const auto platforms = manifest.find("platforms");
  if (platforms == manifest.end() || !platforms->is_object()) {
    return fail("invalid release manifest: no \"platforms\" object");
  }
  const auto entry = platforms->find(std::string(platform));
  if (entry == platforms->end() || !entry->is_object()) {
    // Has no "invalid release manifest" prefix, unlike the errors around it, so a release without
    // this build reads differently from a malformed one.
    return fail("release " + release.version + " has no build for " + std::string(platform));
  }
  const std::string where = "the " + std::string(platform) + " build";
  auto url = string_field(*entry, "url", where);
  if (!url) return fail("invalid release manifest: " + url.error());
  auto signature = string_field(*entry, "signature", where);
  if (!signature) return fail("invalid release manifest: " + signature.error());
  release.url = *url;
  release.signature = *signature;
  return std::optional<Release>(std::move(release));
}

}  // namespace orvex::updates
