// The status item on the desktop's tray through Ayatana AppIndicator. Where no
// StatusNotifier host runs it falls back to an XEmbed icon, and where neither
// exists nothing shows; installing it still succeeds, and nothing in the
// program depends on it being visible.
#include <libayatana-appindicator/app-indicator.h>

#include "shell/callback_guard.hpp"
#include "shell/gtk_shell_impl.hpp"

namespace orvex::shell {

struct StatusItemState {
  GtkShell* shell = nullptr;
  AppIndicator* indicator = nullptr;
  GtkWidget* menu = nullptr;
  std::function<void(const std::string&)> on_click;

  ~StatusItemState() {
    if (menu != nullptr) {
      gtk_widget_destroy(menu);
      g_object_unref(menu);
    }
    if (indicator != nullptr) g_object_unref(indicator);
  }
};

void destroy_status_item(StatusItemState* state) { delete state; }

namespace {

Status check_icon(const std::vector<std::uint8_t>& png) {
  g_autoptr(GError) error = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", &error);
  if (loader == nullptr) return fail(error != nullptr ? error->message : "no PNG loader");
  const bool written = gdk_pixbuf_loader_write(loader, png.data(), png.size(), &error);
  const bool closed = gdk_pixbuf_loader_close(loader, written ? &error : nullptr);
  const bool ok = written && closed && gdk_pixbuf_loader_get_pixbuf(loader) != nullptr;
  g_object_unref(loader);
  if (!ok) return fail(error != nullptr ? error->message : "the icon is not a PNG image");
  return {};
}

// AppIndicator takes icons by name from a folder; the icon goes into the user's
// runtime folder. A folder that cannot be written leaves the item without a picture.
std::string write_icon(const std::string& name, const std::vector<std::uint8_t>& png) {
  g_autofree char* dir = g_build_filename(g_get_user_runtime_dir(), g_get_prgname() ? g_get_prgname() : "orvex", nullptr);
  if (g_mkdir_with_parents(dir, 0700) != 0) return {};
  g_autofree char* file_name = g_strconcat(name.c_str(), ".png", nullptr);
  g_autofree char* path = g_build_filename(dir, file_name, nullptr);
  if (!g_file_set_contents(path, reinterpret_cast<const char*>(png.data()), static_cast<gssize>(png.size()), nullptr)) {
    return {};
  }
  return dir;
}

void on_item_activate(GtkMenuItem* item, gpointer data) {
  guarded("status item activate", [&] {
    auto* state = static_cast<StatusItemState*>(data);
    const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "orvex-id"));
    if (id == nullptr) return;
    // Runs after the menu has closed, so the handler may build or close windows.
    state->shell->post_to_main([state, id = std::string(id)] {
      if (state->on_click) state->on_click(id);
    });
  });
}

}  // namespace

Status GtkShell::install_status_item(const StatusItemSpec& spec, std::function<void(const std::string& id)> on_click) {
  if (auto icon = check_icon(spec.icon_png); !icon) return icon;
  auto state = std::make_unique<StatusItemState>();
  state->shell = this;
  state->on_click = std::move(on_click);
  const std::string icon_dir = write_icon(spec.id, spec.icon_png);
  state->indicator = app_indicator_new(spec.id.c_str(), spec.id.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (state->indicator == nullptr) return fail("the status item could not be created");
  if (!icon_dir.empty()) app_indicator_set_icon_theme_path(state->indicator, icon_dir.c_str());
  app_indicator_set_icon_full(state->indicator, spec.id.c_str(), spec.tooltip.c_str());
  app_indicator_set_title(state->indicator, spec.tooltip.c_str());

  state->menu = gtk_menu_new();
  g_object_ref_sink(state->menu);
  for (const MenuItem& item : spec.items) {
    GtkWidget* entry = nullptr;
    if (item.standard == StandardItem::Separator) {
      entry = gtk_separator_menu_item_new();
    } else {
      entry = gtk_menu_item_new_with_label(item.title.c_str());
      g_object_set_data_full(G_OBJECT(entry), "orvex-id", g_strdup(item.id.c_str()), g_free);
      g_signal_connect(entry, "activate", G_CALLBACK(on_item_activate), state.get());
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(state->menu), entry);
  }
  gtk_widget_show_all(state->menu);
  // Tray hosts open the menu on a left click as well as on a right click.
  app_indicator_set_menu(state->indicator, GTK_MENU(state->menu));
  app_indicator_set_status(state->indicator, APP_INDICATOR_STATUS_ACTIVE);

  if (status_item_ != nullptr) destroy_status_item(status_item_);
  status_item_ = state.release();
  return {};
}

GtkMenu* GtkShell::status_item_menu() const {
  return status_item_ != nullptr ? GTK_MENU(status_item_->menu) : nullptr;
}

}  // namespace orvex::shell
