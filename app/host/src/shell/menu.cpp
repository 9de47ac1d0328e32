/*
 * Translates a portable shortcut text into GTK's accelerator syntax, taking modifiers from the
 * left until one key is left, which key_name then spells GTK's way. One unknown part empties the
 * whole result, so a shortcut never loses a modifier and lands on a different key combination.
 */
#include "shell/menu.hpp"

#include <cctype>

namespace orvex::shell {
namespace {

std::string key_name(std::string_view key) {
  if (key.size() == 1) {
    const unsigned char c = static_cast<unsigned char>(key[0]);
    if (std::isalnum(c)) return std::string(1, static_cast<char>(std::tolower(c)));
    // GTK wants punctuation by name; other single characters yield an empty name, which makes
    // gtk_accelerator give up.
    switch (c) {
      case ',': return "comma";
      case '.': return "period";
      case '/': return "slash";
      case '-': return "minus";
      case '=': return "equal";
      case ';': return "semicolon";
      default: return {};
    }
  }
  // Named keys ("F11", "Escape") pass through as GTK names them.
  for (char c : key) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return {};
  }
  return std::string(key);
}

}  // namespace

std::string gtk_accelerator(std::string_view accelerator) {
  std::string modifiers;
  std::string_view rest = accelerator;
  for (;;) {
    const auto plus = rest.find('+');
    // A trailing "+" alone is the key itself ("CmdOrCtrl++").
    if (plus == std::string_view::npos || plus + 1 == rest.size()) break;
    const std::string_view part = rest.substr(0, plus);
    if (part == "CmdOrCtrl" || part == "CommandOrControl" || part == "Ctrl" || part == "Control") {
      modifiers += "<Primary>";
    } else if (part == "Shift") {
      modifiers += "<Shift>";
    } else if (part == "Alt" || part == "Option") {
      modifiers += "<Alt>";
    } else {
      return {};
    }
    rest = rest.substr(plus + 1);
  }
  // "CmdOrCtrl++" leaves "+" and gives "<Primary>plus"; "Shift+" stays whole, and key_name rejects
  // it for its plus sign.
  const std::string key = rest == "+" ? std::string("plus") : key_name(rest);
  if (key.empty()) return {};
  return modifiers + key;
}

}  // namespace orvex::shell
