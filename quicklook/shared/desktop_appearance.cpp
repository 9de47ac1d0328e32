/*
 * Answers whether the desktop prefers dark, and calls back when something behind that answer may
 * have changed. Each query asks afresh, first the system probe and then GTK's settings. The watch
 * listens to the session bus and to GTK's settings but passes no value along, so its receiver has
 * to query again. Without a session bus or a default settings object it works with whichever is
 * left.
 */
#include "desktop_appearance.hpp"

#include <gtk/gtk.h>

#include <cstring>

#include "lib/windows/appearance_probe.hpp"

namespace orvex::quicklook {
namespace {

bool gtk_prefers_dark() {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return false;
  gboolean prefer_dark = FALSE;
  g_autofree char* theme = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme, nullptr);
  if (prefer_dark) return true;
  if (theme == nullptr) return false;
  // Lowercased so that "Adwaita-dark" and "Adwaita-Dark" both match.
  g_autofree char* lower = g_ascii_strdown(theme, -1);
  return std::strstr(lower, "dark") != nullptr;
}

class Watch final : public DesktopAppearanceWatch {
 public:
  explicit Watch(std::function<void()> changed) : changed_(std::move(changed)) {
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus_ != nullptr) {
      // The match is on the settings namespace, so a change to another key in it calls back too.
      subscription_ = g_dbus_connection_signal_subscribe(
          bus_, "org.freedesktop.portal.Desktop", "org.freedesktop.portal.Settings", "SettingChanged",
          "/org/freedesktop/portal/desktop", "org.freedesktop.appearance", G_DBUS_SIGNAL_FLAGS_MATCH_ARG0_NAMESPACE,
          +[](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*, gpointer self) {
            static_cast<Watch*>(self)->changed_();
          },
          this, nullptr);
    }
    settings_ = gtk_settings_get_default();
    if (settings_ != nullptr) {
      g_object_ref(settings_);
      for (const char* signal : {"notify::gtk-application-prefer-dark-theme", "notify::gtk-theme-name"}) {
        g_signal_connect_swapped(settings_, signal, G_CALLBACK(+[](Watch* self) { self->changed_(); }), this);
      }
    }
  }

  // Both sources hold a plain pointer to this object, so they are disconnected before their
  // references are dropped and changed_ is destroyed.
  ~Watch() override {
    if (bus_ != nullptr) {
      if (subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
      g_object_unref(bus_);
    }
    if (settings_ != nullptr) {
      g_signal_handlers_disconnect_by_data(settings_, this);
      g_object_unref(settings_);
    }
  }

 private:
  std::function<void()> changed_;
  GDBusConnection* bus_ = nullptr;
  guint subscription_ = 0;
  GtkSettings* settings_ = nullptr;
};

}  // namespace

// A false from the probe does not settle it: a GTK theme named "Adwaita-dark" still gives true.
bool desktop_prefers_dark() { return os_prefers_dark() || gtk_prefers_dark(); }

std::unique_ptr<DesktopAppearanceWatch> watch_desktop_appearance(std::function<void()> changed) {
  return std::make_unique<Watch>(std::move(changed));
}

}  // namespace orvex::quicklook
