// The application menu on GTK: a GMenu model whose program items activate
// "app.menu" with the item's id, the standard Edit and View items, and the key
// order that lets the page see a key before the menu does.
//
// GTK runs a window's accelerators before the focused widget sees a key. On
// the desktop this program comes from, the page gets a key first and the menu
// acts only when the page left it alone (the settings window closes itself on
// Ctrl+, and the main window opens quick open on Ctrl+K). WebKitGTK answers a
// key the page did not handle by dispatching the same event again with the
// web view set to pass it on; so a window hands every key to its web view
// first, and runs the accelerators only from that second dispatch.
#include <algorithm>

#include "shell/callback_guard.hpp"
#include "shell/gtk_shell_impl.hpp"

namespace orvex::shell {
namespace {

constexpr const char* kMenuAction = "menu";
constexpr const char* kEditAction = "edit";
constexpr const char* kFullScreenAction = "fullscreen";
constexpr const char* kShowMenuAction = "show-menu";

struct StandardInfo {
  const char* title;
  const char* action;  // detailed action name
  const char* accel;
};

StandardInfo standard_info(StandardItem item) {
  switch (item) {
    case StandardItem::Undo: return {"Undo", "app.edit::Undo", "<Primary>z"};
    case StandardItem::Redo: return {"Redo", "app.edit::Redo", "<Primary><Shift>z"};
    case StandardItem::Cut: return {"Cut", "app.edit::Cut", "<Primary>x"};
    case StandardItem::Copy: return {"Copy", "app.edit::Copy", "<Primary>c"};
    case StandardItem::Paste: return {"Paste", "app.edit::Paste", "<Primary>v"};
    case StandardItem::SelectAll: return {"Select All", "app.edit::SelectAll", "<Primary>a"};
    case StandardItem::FullScreen: return {"Toggle Full Screen", "app.fullscreen", "F11"};
    case StandardItem::Separator: break;
  }
  return {nullptr, nullptr, nullptr};
}

void set_accel(GtkApplication* application, const std::string& detailed, const std::string& accel) {
  if (accel.empty()) return;
  const char* accels[] = {accel.c_str(), nullptr};
  gtk_application_set_accels_for_action(application, detailed.c_str(), accels);
}

// A submenu's items in sections; a separator starts a new section.
GMenu* submenu_model(GtkApplication* application, const Submenu& submenu) {
  GMenu* menu = g_menu_new();
  GMenu* section = g_menu_new();
  auto flush = [&] {
    if (g_menu_model_get_n_items(G_MENU_MODEL(section)) > 0) g_menu_append_section(menu, nullptr, G_MENU_MODEL(section));
    g_object_unref(section);
    section = g_menu_new();
  };
  for (const MenuItem& item : submenu.items) {
    if (item.standard == StandardItem::Separator) {
      flush();
      continue;
    }
    if (item.standard) {
      const StandardInfo info = standard_info(*item.standard);
      g_menu_append(section, info.title, info.action);
      set_accel(application, info.action, info.accel);
      continue;
    }
    GMenuItem* entry = g_menu_item_new(item.title.c_str(), nullptr);
    g_menu_item_set_action_and_target_value(entry, "app.menu", g_variant_new_string(item.id.c_str()));
    g_menu_append_item(section, entry);
    g_object_unref(entry);
    const std::string accel = gtk_accelerator(item.accelerator);
    if (!accel.empty()) {
      g_autofree char* detailed = g_action_print_detailed_name("app.menu", g_variant_new_string(item.id.c_str()));
      set_accel(application, detailed, accel);
    }
  }
  flush();
  g_object_unref(section);
  return menu;
}

void on_menu_action(GSimpleAction*, GVariant* parameter, gpointer data) {
  guarded("menu action", [&] {
    auto* shell = static_cast<GtkShell*>(data);
    // Runs after the click or key event is done, so the handler may close windows.
    shell->post_to_main([shell, id = std::string(g_variant_get_string(parameter, nullptr))] {
      if (shell->hooks().menu_event) shell->hooks().menu_event(*shell, id);
    });
  });
}

void on_edit_action(GSimpleAction*, GVariant* parameter, gpointer data) {
  guarded("edit action", [&] {
    auto* shell = static_cast<GtkShell*>(data);
    // Actions are also reachable over the session bus: run known editing commands only.
    const std::string_view command = g_variant_get_string(parameter, nullptr);
    static constexpr std::string_view kCommands[] = {"Undo", "Redo", "Cut", "Copy", "Paste", "SelectAll"};
    if (std::find(std::begin(kCommands), std::end(kCommands), command) == std::end(kCommands)) return;
    if (WindowRecord* record = shell->active_record()) {
      webkit_web_view_execute_editing_command(record->view, std::string(command).c_str());
    }
  });
}

void on_fullscreen_action(GSimpleAction*, GVariant*, gpointer data) {
  guarded("full-screen action", [&] {
    auto* shell = static_cast<GtkShell*>(data);
    WindowRecord* record = shell->active_record();
    if (record == nullptr) return;
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(record->window));
    const bool full = native != nullptr && (gdk_window_get_state(native) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    if (full) {
      gtk_window_unfullscreen(record->window);
    } else {
      gtk_window_fullscreen(record->window);
    }
  });
}

void on_show_menu_action(GSimpleAction*, GVariant*, gpointer data) {
  guarded("show-menu action", [&] {
    static_cast<GtkShell*>(data)->popup_menu();
  });
}

gboolean on_window_key_press(GtkWidget* window, GdkEventKey* event, gpointer data) {
  return guarded("key-press-event", FALSE, [&]() -> gboolean {
    auto* record = static_cast<WindowRecord*>(data);
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
    if (focus == nullptr || (focus != GTK_WIDGET(record->view) && !gtk_widget_is_ancestor(focus, GTK_WIDGET(record->view)))) {
      return FALSE;  // nothing of the page has focus: the window's usual order applies
    }
    // The web view takes the key for the page; a key the page leaves alone comes back
    // through on_view_key_unhandled.
    return gtk_window_propagate_key_event(GTK_WINDOW(window), event);
  });
}

gboolean on_view_key_unhandled(GtkWidget* view, GdkEventKey* event, gpointer) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(view);
  if (GTK_IS_WINDOW(toplevel)) gtk_window_activate_key(GTK_WINDOW(toplevel), event);
  // Never let the key travel on: the window would hand it to the page a second time.
  return TRUE;
}

}  // namespace

void connect_page_first_keys(WindowRecord& record) {
  g_signal_connect(record.window, "key-press-event", G_CALLBACK(on_window_key_press), &record);
  g_signal_connect_after(record.view, "key-press-event", G_CALLBACK(on_view_key_unhandled), &record);
}

void GtkShell::install_menu() {
  const GActionEntry entries[] = {
      {kMenuAction, on_menu_action, "s", nullptr, nullptr, {}},
      {kEditAction, on_edit_action, "s", nullptr, nullptr, {}},
      {kFullScreenAction, on_fullscreen_action, nullptr, nullptr, nullptr, {}},
      {kShowMenuAction, on_show_menu_action, nullptr, nullptr, nullptr, {}},
  };
  g_action_map_add_action_entries(G_ACTION_MAP(application_), entries, G_N_ELEMENTS(entries), this);
  if (hooks_.menu.submenus.empty()) return;
  GMenu* bar = g_menu_new();
  for (const Submenu& submenu : hooks_.menu.submenus) {
    GMenu* model = submenu_model(application_, submenu);
    g_menu_append_submenu(bar, submenu.title.c_str(), G_MENU_MODEL(model));
    g_object_unref(model);
  }
  // Desktops with a global menu bar show it; windows never show one of their own
  // (the page draws the title bar), so F10 opens the same menu at the window's corner.
  gtk_application_set_menubar(application_, G_MENU_MODEL(bar));
  menu_model_ = G_MENU_MODEL(bar);
  set_accel(application_, "app.show-menu", "F10");
}

void GtkShell::popup_menu() {
  WindowRecord* record = active_record();
  if (record == nullptr || menu_model_ == nullptr) return;
  GtkWidget* menu = gtk_menu_new_from_model(menu_model_);
  gtk_menu_attach_to_widget(GTK_MENU(menu), GTK_WIDGET(record->window), nullptr);
  // Closed menus go away once the click that closed them is handled; the idle
  // callback keeps its own reference in case the window took the menu with it.
  g_signal_connect(menu, "deactivate", G_CALLBACK(+[](GtkMenuShell* shell, gpointer) {
                     g_idle_add_full(G_PRIORITY_DEFAULT_IDLE,
                                     +[](gpointer widget) -> gboolean {
                                       gtk_widget_destroy(GTK_WIDGET(widget));
                                       return G_SOURCE_REMOVE;
                                     },
                                     g_object_ref(shell), g_object_unref);
                   }),
                   nullptr);
  gtk_menu_popup_at_widget(GTK_MENU(menu), GTK_WIDGET(record->view), GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST,
                           nullptr);
}

WindowRecord* GtkShell::active_record() const {
  GtkWindow* active = gtk_application_get_active_window(application_);
  for (const auto& record : windows_) {
    if (record->window == active) return record.get();
  }
  for (const auto& record : windows_) {
    if (gtk_window_is_active(record->window)) return record.get();
  }
  return nullptr;
}

}  // namespace orvex::shell
