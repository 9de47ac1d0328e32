/*
 * Puts six fixed font choices in front of the installed families and shapes the result as JSON.
 * The helper's C text is parsed, checked as a whole, then trimmed and deduplicated family by
 * family. A null, unreadable or malformed text leaves just the fixed choices, so callers have no
 * error to handle.
 */
#include "system_fonts/system_fonts.hpp"

#include <set>

#include "common/unicode.hpp"
#include "common/utf8.hpp"
#include "system_fonts/font_helper.h"

namespace orvex::system_fonts {
namespace {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

std::vector<ListedSystemFontDescriptor> listed_fonts_from_json(const char* helper_json) {
  std::vector<ListedSystemFontDescriptor> out = {
      {"system-sans", "System Sans", false, "built-in"}, {"alegreya", "Alegreya", false, "built-in"},
      {"georgia", "Georgia", false, "built-in"},         {"system-serif", "System Serif", false, "built-in"},
      {"sf-mono", "SF Mono", true, "built-in"},          {"menlo", "Menlo", true, "built-in"},
  };
  if (helper_json == nullptr) return out;
  // With exceptions off, a syntax error yields a discarded value, which is not an array and so
  // ends at the next check.
  const Json parsed = Json::parse(lossy_utf8(helper_json), nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_array()) return out;
  struct Native {
    std::string family, label;
    bool mono;
  };
  // Elements are gathered here first, so a malformed one found late returns `out` with the
  // built-ins alone rather than half a list.
  std::vector<Native> natives;
  for (const Json& element : parsed) {
    // Every element must be a record of the three members, or the whole text is unreadable.
    if (!element.is_object()) return out;
    const auto family = element.find("family");
    const auto label = element.find("label");
    const auto mono = element.find("isMonospace");
    if (family == element.end() || !family->is_string() || label == element.end() || !label->is_string() ||
        mono == element.end() || !mono->is_boolean()) {
      return out;
    }
    natives.push_back({family->get<std::string>(), label->get<std::string>(), mono->get<bool>()});
  }
  std::set<std::string> seen;
  for (const Native& native : natives) {
    const std::string family(trim_unicode_whitespace(native.family));
    // The limit of 160 counts UTF-8 bytes, not characters, and applies after trimming.
    if (family.empty() || family.size() > 160) continue;
    // Families equal but for ASCII case keep the first one's spelling. The built-ins are not
    // entered in `seen`, so an installed "Georgia" is listed as well as the built-in "georgia".
    if (!seen.insert(ascii_lower(family)).second) continue;
    std::string label(trim_unicode_whitespace(native.label));
    if (label.empty()) label = family;
    out.push_back({family, label, native.mono, "system"});
  }
  return out;
}

std::vector<ListedSystemFontDescriptor> list_system_font_descriptors() {
  char* text = orvex_copy_system_fonts_json();
  // The descriptors hold their own strings, so the text can be released right after parsing; a
  // null text passes through both calls.
  auto fonts = listed_fonts_from_json(text);
  orvex_free_cstring(text);
  return fonts;
}

Json fonts_answer(const std::vector<ListedSystemFontDescriptor>& fonts) {
  Json list = Json::array();
  for (const auto& font : fonts) {
    list.push_back(Json{{"family", font.family}, {"isMonospace", font.is_monospace}, {"label", font.label},
                        {"source", font.source}});
  }
  return Json{{"fonts", list}};
}

}  // namespace orvex::system_fonts
