/*
 * Finds out whether the desktop prefers dark by asking two sources in turn. os_prefers_dark tries
 * the portal over the session bus and turns to the GNOME setting only when the portal gives no
 * answer. An empty optional means "no answer, ask the next", while false is an answer and ends the
 * search.
 */
#include "lib/windows/appearance_probe.hpp"

#include <cstring>

namespace orvex {
namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";

// The portal wraps the value in one variant (ReadOne) or two (the older Read).
std::optional<bool> color_scheme_of(GVariant* reply) {
  g_autoptr(GVariant) value = nullptr;
  g_variant_get(reply, "(v)", &value);
  while (value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
    // The inner value carries its own reference, so the outer one can be released first. A Read
    // reply takes one turn of this loop, a ReadOne reply none.
    GVariant* inner = g_variant_get_variant(value);
    g_variant_unref(value);
    value = inner;
  }
  if (value == nullptr || !g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) return std::nullopt;
  // The portal's 0 (no preference) and 2 (prefer light) both give false, so GNOME is not asked
  // after them.
  return g_variant_get_uint32(value) == 1;
}

// The reply belongs to the caller; null means `error` is set. Requiring "(v)" makes a reply of
// another shape an error, so color_scheme_of can unpack it. The flag keeps the call from starting
// a portal that is not running.
GVariant* call_settings(GDBusConnection* bus, const char* method, int timeout_ms, GError** error) {
  return g_dbus_connection_call_sync(bus, kPortalName, kPortalPath, kSettingsInterface, method,
                                     g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"),
                                     G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, timeout_ms, nullptr,
                                     error);
}

std::optional<bool> gnome_prefers_dark() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (source == nullptr) return std::nullopt;
  g_autoptr(GSettingsSchema) schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
  // GSettings aborts the program on a missing schema or key, so both are looked up first.
  if (schema == nullptr || !g_settings_schema_has_key(schema, "color-scheme")) return std::nullopt;
  g_autoptr(GSettings) settings = g_settings_new_full(schema, nullptr, nullptr);
  g_autofree char* scheme = g_settings_get_string(settings, "color-scheme");
  return scheme != nullptr && std::strcmp(scheme, "prefer-dark") == 0;
}

}  // namespace

std::optional<bool> portal_prefers_dark(GDBusConnection* bus, int timeout_ms) {
  if (bus == nullptr) return std::nullopt;
  // The monotonic clock counts microseconds: 500 ms becomes 500,000.
  const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(timeout_ms) * 1000;
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply = call_settings(bus, "ReadOne", timeout_ms, &error);
  if (reply == nullptr && g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD)) {
    // Both calls share one time limit: if ReadOne used 120 of 500 ms, Read gets about 380. Zero or
    // less must not be passed on, as -1 would mean D-Bus's default timeout.
    const int left = static_cast<int>((deadline - g_get_monotonic_time()) / 1000);
    if (left <= 0) return std::nullopt;
    // A GError must be null again before it is passed to another call.
    g_clear_error(&error);
    reply = call_settings(bus, "Read", left, &error);
  }
  if (reply == nullptr) return std::nullopt;
  return color_scheme_of(reply);
}

bool os_prefers_dark() {
  // Without a session bus this is null, which portal_prefers_dark answers with none.
  g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (auto dark = portal_prefers_dark(bus, kAppearanceProbeTimeoutMs)) return *dark;
  return gnome_prefers_dark().value_or(false);
}

}  // namespace orvex
