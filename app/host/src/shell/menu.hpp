// The application menu and the status item as plain descriptions that the
// shell turns into native ones. Clicks come back as the item's id.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex::shell {

// Items whose title, shortcut and behaviour are the system's own.
enum class StandardItem { Separator, Undo, Redo, Cut, Copy, Paste, SelectAll, FullScreen };

struct MenuItem {
  std::string id;           // the program's own items; empty for standard items
  std::string title;
  std::string accelerator;  // "CmdOrCtrl+Shift+N" style; empty for none
  std::optional<StandardItem> standard;

  static MenuItem action(std::string id, std::string title, std::string accelerator = {}) {
    return MenuItem{std::move(id), std::move(title), std::move(accelerator), std::nullopt};
  }
  static MenuItem of(StandardItem item) { return MenuItem{{}, {}, {}, item}; }
};

struct Submenu {
  std::string title;
  std::vector<MenuItem> items;
};

struct MenuBar {
  std::vector<Submenu> submenus;
};

struct StatusItemSpec {
  std::string id;
  std::string tooltip;
  std::vector<std::uint8_t> icon_png;
  bool icon_is_template = false;  // a monochrome image the desktop may tint
  std::vector<MenuItem> items;
};

// "CmdOrCtrl+Shift+N" as a GTK accelerator ("<Primary><Shift>n"); empty when the
// text names no key.
std::string gtk_accelerator(std::string_view accelerator);

}  // namespace orvex::shell
