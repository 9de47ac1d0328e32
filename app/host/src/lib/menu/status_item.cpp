/*
 * Describes the status item with its small menu and routes clicks on it to the same functions the
 * application menu uses. Its ids start with "tray" and are matched only here, so each is
 * translated to a shared action, not passed on.
 */
#include "lib/menu/status_item.hpp"

#include "lib/app_state/routing.hpp"
#include "lib/menu/app_menu.hpp"
#include "lib/windows/app_windows.hpp"

namespace orvex {

shell::StatusItemSpec status_item_spec() {
  shell::StatusItemSpec spec;
  spec.id = "orvex-status";
  spec.tooltip = "Orvex";
  spec.icon_png = status_item_icon_png();
  spec.icon_is_template = true;
  spec.items = {
      shell::MenuItem::action("trayNewWindow", "New Window"),
      shell::MenuItem::of(shell::StandardItem::Separator),
      shell::MenuItem::action("traySettings", "Settings..."),
      shell::MenuItem::action("trayQuit", "Quit Orvex"),
  };
  return spec;
}

Status install_status_item(shell::App& app, ManagedState& state) {
  // The handler holds its own reference, so the state lives as long as the handler does. `app` is
  // captured by reference and must outlive it.
  std::shared_ptr<AppState> app_state = state.app_state;
  return app.install_status_item(status_item_spec(), [&app, app_state](const std::string& id) {
    if (app_state) handle_status_item_event(app, *app_state, id);
  });
}

void handle_status_item_event(shell::App& app, AppState& state, const std::string& id) {
  if (id == "trayNewWindow") {
    (void)open_new_window(app);
  } else if (id == "traySettings") {
    // Calls the shared action directly, because the menu bar's handler does not know
    // "traySettings".
    emit_menu_action(app, "settings");
  } else if (id == "trayQuit") {
    quit_app(app, state);
  }
}

}  // namespace orvex
