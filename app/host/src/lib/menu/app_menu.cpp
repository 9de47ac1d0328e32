/*
 * Builds the menu bar and acts on clicks, with the item id as the only tie between the two: the
 * string given to an item is the one the handler compares. Quitting and opening a new window are
 * done at once, while the other known ids go through one function that either opens a host window
 * or sends an event to an editor window. That function can also be called directly, for menus that
 * use other ids.
 */
#include "lib/menu/app_menu.hpp"

#include "lib/app_state/routing.hpp"
#include "lib/windows/app_windows.hpp"

namespace orvex {

using shell::MenuItem;
using shell::StandardItem;

// Action items carry an id, a label and, for some, a shortcut; standard items are given by kind
// alone and have no id for the handler below to match. Renaming an id here requires the same
// change there.
shell::MenuBar build_menu() {
  shell::MenuBar menu;
  menu.submenus.push_back({"Orvex",
                           {
                               MenuItem::action("settings", "Settings...", "CmdOrCtrl+,"),
                               MenuItem::action("about", "About Orvex"),
                               MenuItem::action("checkUpdates", "Check for Updates..."),
                               MenuItem::of(StandardItem::Separator),
                               MenuItem::action("quit", "Quit Orvex", "CmdOrCtrl+Q"),
                           }});
  menu.submenus.push_back({"File",
                           {
                               MenuItem::action("newFile", "New File...", "CmdOrCtrl+N"),
                               MenuItem::action("newCanvas", "New Canvas..."),
                               MenuItem::action("open", "Open File...", "CmdOrCtrl+O"),
                               MenuItem::action("quickOpen", "Quick Open...", "CmdOrCtrl+K"),
                               MenuItem::action("newWindow", "New Window", "CmdOrCtrl+Shift+N"),
                               MenuItem::action("save", "Save", "CmdOrCtrl+S"),
                           }});
  menu.submenus.push_back({"Edit",
                           {
                               MenuItem::of(StandardItem::Undo),
                               MenuItem::of(StandardItem::Redo),
                               MenuItem::of(StandardItem::Separator),
                               MenuItem::of(StandardItem::Cut),
                               MenuItem::of(StandardItem::Copy),
                               MenuItem::of(StandardItem::Paste),
                               MenuItem::of(StandardItem::SelectAll),
                           }});
  menu.submenus.push_back({"View",
                           {
                               MenuItem::action("togglePreview", "Toggle Source/Live Preview"),
                               MenuItem::action("toggleReading", "Toggle Reading/Editing"),
                               MenuItem::of(StandardItem::Separator),
                               MenuItem::of(StandardItem::FullScreen),
                           }});
  return menu;
}

// The ids are listed one by one, so a new action item does nothing until its id is added here too.
// A failure to open a new window is dropped, since a click has no caller to report to.
void handle_menu_event(shell::App& app, AppState& state, const std::string& id) {
  if (id == "quit") {
    quit_app(app, state);
  } else if (id == "newWindow") {
    (void)open_new_window(app);
  } else if (id == "open" || id == "save" || id == "about" || id == "newFile" || id == "settings" ||
             id == "newCanvas" || id == "quickOpen" || id == "checkUpdates" || id == "togglePreview" ||
             id == "toggleReading") {
    emit_menu_action(app, id);
  }
}

void emit_menu_action(shell::App& app, const std::string& action) {
  if (action == "about") {
    (void)open_about_window(app);
    return;
  }
  // The settings window is told which window it was asked from; with no editor window to name,
  // "main" stands in, so settings open even when no window is left.
  if (action == "settings") {
    const std::string source = focused_editor_window(app).value_or("main");
    (void)open_settings_window(app, std::string("appearance"), source);
    return;
  }
  // Looked up at the time of the click, so the action follows the focus.
  const auto target = focused_editor_window(app);
  if (!target) return;
  // Clicking Save, for example, sends {"action": "save"} to that window alone.
  app.emit_to(*target, "orvex://menu", Json{{"action", action}});
}

}  // namespace orvex
