// The fonts the Appearance page offers: the built-in choices, then the
// installed families from the native helper.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"

namespace orvex::system_fonts {

struct ListedSystemFontDescriptor {
  std::string family;
  std::string label;
  bool is_monospace = false;
  std::string source;  // "built-in" or "system"
};

// The six built-ins followed by the families of the helper's JSON text (which
// may be null or unreadable: then the built-ins alone).
std::vector<ListedSystemFontDescriptor> listed_fonts_from_json(const char* helper_json);

// The same with the installed families; never fails.
std::vector<ListedSystemFontDescriptor> list_system_font_descriptors();

// {"fonts": [...]}, each entry a map with sorted keys.
Json fonts_answer(const std::vector<ListedSystemFontDescriptor>& fonts);

}  // namespace orvex::system_fonts
