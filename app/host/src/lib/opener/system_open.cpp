/*
 * Launches URIs through GIO, tells programs from documents by content type, and asks the file
 * manager to show an item. Callers reach the launch and the session bus through one shared object
 * of replaceable functions, while the type check and the D-Bus call are plain functions. The D-Bus
 * call reports a missing service apart from other failures, so that its caller can choose another
 * way.
 */
#include "lib/opener/system_open.hpp"

#include "shell/launch_environment.hpp"

namespace orvex {
namespace {

// Compared with "is a", so a type that derives from an entry matches too and needs no entry of its
// own.
constexpr const char* kProgramTypes[] = {
    "application/x-executable",  // also every script type, which derives from it
    "application/x-pie-executable",
    "application/x-sharedlib",
    "application/x-desktop",
    "application/x-ms-dos-executable",
    "application/x-msdownload",
    "application/vnd.appimage",
};

}  // namespace

SystemOpener& system_opener() {
  // Built on the first call and shared from then on; a part replaced through the returned
  // reference is what later callers get.
  static SystemOpener opener{launch_default_for_uri, [] { return g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr); }};
  return opener;
}

Status launch_default_for_uri(const std::string& uri) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GAppLaunchContext) context = shell::launch_context_for_other_programs();
  if (!g_app_info_launch_default_for_uri(uri.c_str(), context, &error)) {
    return fail(error != nullptr ? error->message : "no application could open it");
  }
  return {};
}

// A file that cannot be queried, or has no content type, answers false.
bool is_program_file(const std::string& path) {
  g_autoptr(GFile) file = g_file_new_for_path(path.c_str());
  g_autoptr(GFileInfo) info =
      g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
  if (info == nullptr) return false;
  const char* type = g_file_info_get_content_type(info);
  if (type == nullptr) return false;
  for (const char* program : kProgramTypes) {
    if (g_content_type_is_a(type, program)) return true;
  }
  return false;
}

// `service_missing` is set on every failing path: true for a null bus or a D-Bus error that says
// the name, object, interface or method is unknown, false for a path without a URI or a timeout.
bool file_manager_show_item(GDBusConnection* bus, const std::string& path, int timeout_ms, bool* service_missing) {
  *service_missing = bus == nullptr;
  if (bus == nullptr) return false;
  g_autofree char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (uri == nullptr) return false;
  GVariantBuilder uris;
  // "ShowItems" takes an array of URIs and a startup id, hence a list of one and an empty string.
  // Building the call's arguments consumes the builder.
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&uris, "s", uri);
  g_autoptr(GError) error = nullptr;
  // Blocks the calling thread until the reply comes or `timeout_ms` has passed.
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, timeout_ms, nullptr, &error);
  // Any reply means the request was accepted; its content is not read.
  if (reply != nullptr) return true;
  *service_missing = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                     g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
                     g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
                     g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT) ||
                     g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE);
  return false;
}

}  // namespace orvex
