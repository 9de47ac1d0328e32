#include "bridge/privacy_pane.hpp"

#include <glib.h>

#include <string>

#include "common/unicode.hpp"
#include "common/utf8.hpp"
#include "lib/opener/system_open.hpp"

namespace {

std::string last_error;

// Whether `text` holds only characters a URL may hold as they are (RFC 3986), as the
// system's URL type requires before it makes a link.
bool is_url_text(const std::string& text) {
  static constexpr std::string_view kAllowed = "-._~:/?#[]@!$&'()*+,;=%";
  for (unsigned char c : text) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!alnum && kAllowed.find(static_cast<char>(c)) == std::string_view::npos) return false;
  }
  return g_uri_is_valid(text.c_str(), G_URI_FLAGS_NONE, nullptr);
}

constexpr const char* kTemplates[] = {
    "x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?",
    "x-apple.systempreferences:com.apple.preference.security?",
};

}  // namespace

extern "C" int orvex_bridge_open_privacy_pane(const char* anchor) {
  if (anchor == nullptr) {
    last_error = "missing privacy pane anchor";
    return 1;
  }
  for (const char* prefix : kTemplates) {
    const std::string url = std::string(prefix) + anchor;
    // A text that is no valid URL makes no link, as the system's URL type refuses it.
    if (!is_url_text(url)) continue;
    if (orvex::system_opener().launch_uri(url)) {
      last_error.clear();
      return 0;
    }
  }
  last_error = "Could not open System Settings";
  return 1;
}

extern "C" const char* orvex_bridge_last_error() { return last_error.c_str(); }

namespace orvex::bridge {

Status open_privacy_pane(std::string_view anchor) {
  if (auto nul = anchor.find('\0'); nul != std::string_view::npos) {
    return fail("invalid C string: nul byte found in provided data at position: " + std::to_string(nul));
  }
  const std::string text(anchor);
  const int code = orvex_bridge_open_privacy_pane(text.c_str());
  if (code == 0) return {};
  const std::string detail(trim_unicode_whitespace(lossy_utf8(orvex_bridge_last_error())));
  if (!detail.empty()) return fail("failed to open System Settings: " + detail);
  return fail("failed to open System Settings (code " + std::to_string(code) + ")");
}

}  // namespace orvex::bridge
