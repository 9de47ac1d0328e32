// The text and code fonts of the user's settings file, which the main program writes and the
// previews and thumbnails only read.
#pragma once

#include <optional>
#include <string>

namespace orvex::quicklook {

struct ContentFonts {
  std::string text_font = "system-sans";
  std::string code_font = "sf-mono";
};

// The fonts of ~/.orvex/settings.json, read afresh at every call. A missing, unreadable or
// malformed file, or a key that fails the font rule, gives that key's default. Never fails.
ContentFonts load_content_fonts();

// The same from the settings file's text (for tests and for callers that already read it).
ContentFonts content_fonts_from_settings_text(std::string_view text);

// The font rule: white space trimmed at both ends; empty, or longer than 160 user-perceived
// characters, gives none (the default); "jetbrains-mono" becomes "sf-mono".
std::optional<std::string> sanitize_text_font(const std::optional<std::string>& value);

}  // namespace orvex::quicklook
