// fontconfig stands in for the macOS font manager: every scalable family, in
// a stable order (ASCII case-insensitive, then by bytes), monospaced when every
// face of the family is (dual-width, mono or char-cell spacing).
#include "system_fonts/font_helper.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "common/json.hpp"

namespace {

// Removes the six ASCII blanks at both ends; the byte list is fixed, so the result does not depend
// on the locale.
std::string trim_blanks(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return std::string(s);
}

std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

// Runs in three steps: list the faces, fold them into one entry per family, then sort and
// serialise the entries. The text comes from malloc because orvex_free_cstring releases it with
// free.
extern "C" char* orvex_copy_system_fonts_json(void) {
  try {
    if (!FcInit()) return nullptr;
    FcPattern* pattern = FcPatternCreate();
    // The listed patterns carry just the properties named here, so a property read in the loop
    // below must be added to this set.
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_SPACING, FC_SCALABLE, nullptr);
    FcFontSet* set = pattern && objects ? FcFontList(nullptr, pattern, objects) : nullptr;
    if (objects) FcObjectSetDestroy(objects);
    if (pattern) FcPatternDestroy(pattern);
    if (set == nullptr) return nullptr;
    std::map<std::string, bool> families;  // family -> every face monospaced
    for (int i = 0; i < set->nfont; ++i) {
      FcPattern* face = set->fonts[i];
      FcBool scalable = FcFalse;
      if (FcPatternGetBool(face, FC_SCALABLE, 0, &scalable) != FcResultMatch || !scalable) continue;
      FcChar8* family = nullptr;
      // `family` points into the pattern, which the font set owns; the trimmed copy in `name` is
      // what survives FcFontSetDestroy.
      if (FcPatternGetString(face, FC_FAMILY, 0, &family) != FcResultMatch || family == nullptr) continue;
      const std::string name = trim_blanks(reinterpret_cast<const char*>(family));
      if (name.empty()) continue;
      // A face without a spacing value makes the lookup fail and counts as proportional.
      int spacing = FC_PROPORTIONAL;
      const bool mono = FcPatternGetInteger(face, FC_SPACING, 0, &spacing) == FcResultMatch && spacing >= FC_DUAL;
      auto [it, inserted] = families.emplace(name, mono);
      // One proportional face settles the family: a monospaced Regular followed by a proportional
      // Bold leaves false, in either order.
      if (!inserted) it->second = it->second && mono;
    }
    FcFontSetDestroy(set);

    std::vector<std::pair<std::string, bool>> ordered(families.begin(), families.end());
    // Names that differ only in ASCII case are ordered by their bytes, so "Arial" comes before
    // "arial".
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
      const std::string la = ascii_lower(a.first), lb = ascii_lower(b.first);
      return la != lb ? la < lb : a.first < b.first;
    });
    orvex::OrderedJson list = orvex::OrderedJson::array();
    for (const auto& [family, mono] : ordered) {
      list.push_back(orvex::OrderedJson{{"family", family}, {"label", family}, {"isMonospace", mono}});
    }
    const std::string text = orvex::json_text(list);
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (out == nullptr) return nullptr;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
  } catch (...) {
    // An exception must not cross the C boundary, so it becomes the same null result as the other
    // failures.
    return nullptr;
  }
}

extern "C" void orvex_free_cstring(char* text) { std::free(text); }
