// Light or dark, as the renderer page receives it.
#pragma once

#include <optional>

namespace orvex::quicklook {

enum class Appearance { light, dark };

// "light" or "dark".
const char* appearance_name(Appearance appearance);

// The appearance for a desktop preference: none (nothing to ask) is light.
Appearance appearance_for(std::optional<bool> prefers_dark);

}  // namespace orvex::quicklook
