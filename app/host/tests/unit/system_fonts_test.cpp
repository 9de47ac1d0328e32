// The installed-font list: parsing the helper's text and fontconfig's families.
#include <gtest/gtest.h>

#include "system_fonts/font_helper.h"
#include "system_fonts/system_fonts.hpp"

namespace orvex::system_fonts {
namespace {

// Drops the built-in entries and folds family, label and the monospace flag into one string, so a
// single vector comparison checks all three fields and the order as well.
std::vector<std::string> system_families(const std::vector<ListedSystemFontDescriptor>& fonts) {
  std::vector<std::string> out;
  for (const auto& font : fonts) {
    if (font.source == "system") out.push_back(font.family + "|" + font.label + (font.is_monospace ? "|mono" : ""));
  }
  return out;
}

TEST(SystemFonts, BuiltInsComeFirstAndAloneWhenTheHelperFails) {
  // Four ways for the helper to fail: no text, text that is not JSON, an entry without its label
  // and isMonospace fields, and an object where an array belongs. Each must leave just the six
  // built-ins.
  for (const char* text : {static_cast<const char*>(nullptr), "not json", "[{\"family\":\"A\"}]", "{}"}) {
    const auto fonts = listed_fonts_from_json(text);
    ASSERT_EQ(fonts.size(), 6u) << (text ? text : "null");
    EXPECT_EQ(json_text(fonts_answer(fonts)),
              R"({"fonts":[{"family":"system-sans","isMonospace":false,"label":"System Sans","source":"built-in"},)"
              R"({"family":"alegreya","isMonospace":false,"label":"Alegreya","source":"built-in"},)"
              R"({"family":"georgia","isMonospace":false,"label":"Georgia","source":"built-in"},)"
              R"({"family":"system-serif","isMonospace":false,"label":"System Serif","source":"built-in"},)"
              R"({"family":"sf-mono","isMonospace":true,"label":"SF Mono","source":"built-in"},)"
              R"({"family":"menlo","isMonospace":true,"label":"Menlo","source":"built-in"}]})");
  }
}

TEST(SystemFonts, FamiliesAreTrimmedBoundedAndDeduplicated) {
  // These sit on both sides of the length limit: a family of 160 bytes is kept, one of 161 is
  // dropped.
  const std::string f160(160, 'f'), f161(161, 'g');
  const std::string text = R"([{"family":" Inter ","label":" Inter ","isMonospace":false},)"
                           R"({"family":"inter","label":"inter","isMonospace":true},)"
                           R"({"family":")" + f160 + R"(","label":"","isMonospace":false},)"
                           R"({"family":")" + f161 + R"(","label":"x","isMonospace":false},)"
                           R"({"family":"   ","label":"blank","isMonospace":false},)"
                           R"({"family":"Menlo","label":"Menlo","isMonospace":true},)"
                           R"({"family":"Evil\n}body{","label":"Evil","isMonospace":false}])";
  // The first "Inter" wins over the later "inter", whose monospace flag is lost with it. An empty
  // label takes the family name, a blank family is dropped, and "Menlo" stays although a built-in
  // "menlo" exists. The line break and braces pass unchanged.
  EXPECT_EQ(system_families(listed_fonts_from_json(text.c_str())),
            (std::vector<std::string>{"Inter|Inter", f160 + "|" + f160, "Menlo|Menlo|mono", "Evil\n}body{|Evil"}));
}

TEST(SystemFonts, FontconfigListsDejaVuSansMonoAsMonospace) {
  char* text = orvex_copy_system_fonts_json();
  ASSERT_NE(text, nullptr);
  orvex_free_cstring(text);
  const auto families = system_families(list_system_font_descriptors());
  auto has = [&](const std::string& entry) { return std::find(families.begin(), families.end(), entry) != families.end(); };
  // This needs the DejaVu fonts to be installed where the test runs.
  EXPECT_TRUE(has("DejaVu Sans Mono|DejaVu Sans Mono|mono"));
  EXPECT_TRUE(has("DejaVu Sans|DejaVu Sans"));
  orvex_free_cstring(nullptr);
}

}  // namespace
}  // namespace orvex::system_fonts
