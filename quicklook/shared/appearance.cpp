/*
 * Maps an optional dark preference to one of two appearances, and an appearance to its lowercase
 * name.
 */
#include "appearance.hpp"

namespace orvex::quicklook {

const char* appearance_name(Appearance appearance) { return appearance == Appearance::dark ? "dark" : "light"; }

Appearance appearance_for(std::optional<bool> prefers_dark) {
  return prefers_dark.value_or(false) ? Appearance::dark : Appearance::light;
}

}  // namespace orvex::quicklook
