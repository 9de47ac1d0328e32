/*
 * Reads two font names from a JSON settings file, falling back key by key to the defaults in
 * ContentFonts. load_content_fonts locates and reads the file, content_fonts_from_settings_text
 * parses it, and sanitize_text_font decides whether a name may replace its default. Failures turn
 * into absent values or default fonts, so callers have no error to handle.
 */
#include "content_fonts.hpp"

#include <pango/pango.h>

#include <vector>

#include "common/file_io.hpp"
#include "common/home.hpp"
#include "common/json.hpp"
#include "common/unicode.hpp"
#include "common/utf8.hpp"

namespace orvex::quicklook {
namespace {

constexpr std::size_t kMaxFontCharacters = 160;
// Tested before grapheme_count runs, which also keeps the length within the int that Pango takes.
constexpr std::size_t kMaxScannedBytes = 64 * 1024;

// User-perceived characters (grapheme clusters) of valid UTF-8 text.
std::size_t grapheme_count(std::string_view text) {
  const glong characters = g_utf8_strlen(text.data(), static_cast<gssize>(text.size()));
  // Pango describes the positions around characters, both ends included, hence one more than the
  // characters.
  std::vector<PangoLogAttr> attrs(static_cast<std::size_t>(characters) + 1);
  pango_get_log_attrs(text.data(), static_cast<int>(text.size()), -1, nullptr, attrs.data(),
                      static_cast<int>(attrs.size()));
  std::size_t count = 0;
  // Counts where clusters end, so position 0 is skipped. An "e" with a combining accent is two
  // characters, but only position 2 is a cursor position, giving 1.
  for (glong i = 1; i <= characters; ++i) count += attrs[static_cast<std::size_t>(i)].is_cursor_position ? 1 : 0;
  return count;
}

std::optional<std::string> string_value(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace

std::optional<std::string> sanitize_text_font(const std::optional<std::string>& value) {
  // The counting below relies on valid UTF-8.
  if (!value || !is_valid_utf8(*value)) return std::nullopt;
  const std::string_view trimmed = trim_unicode_whitespace(*value);
  if (trimmed.empty()) return std::nullopt;
  // Counting is linear, but a value this large is no font name whatever it counts to.
  if (trimmed.size() > kMaxScannedBytes || grapheme_count(trimmed) > kMaxFontCharacters) return std::nullopt;
  if (trimmed == "jetbrains-mono") return "sf-mono";
  return std::string(trimmed);
}

ContentFonts content_fonts_from_settings_text(std::string_view text) {
  ContentFonts fonts;
  auto parsed = parse_json(text);
  if (!parsed || !parsed->is_object()) return fonts;
  // Each key is judged alone: a number under "textFont" keeps that default and leaves "codeFont"
  // unaffected.
  if (auto font = sanitize_text_font(string_value(*parsed, "textFont"))) fonts.text_font = std::move(*font);
  if (auto font = sanitize_text_font(string_value(*parsed, "codeFont"))) fonts.code_font = std::move(*font);
  return fonts;
}

ContentFonts load_content_fonts() {
  const std::string home = home_dir();
  if (home.empty()) return {};
  auto bytes = read_file_bytes(join_path(join_path(home, ".orvex"), "settings.json"));
  if (!bytes) return {};
  return content_fonts_from_settings_text(*bytes);
}

}  // namespace orvex::quicklook
