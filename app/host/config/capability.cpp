/*
 * Decides which operations a page may call and which URLs it may have opened. A table of grants
 * per facility is flattened once into a set of full invocation names, and a call passes only if it
 * is local, its name is in that set and its window label matches a pattern. URLs have a check of
 * their own, since the call check sees the name and label but no arguments. The lists are built on
 * first use and do not change afterwards.
 */
#include "config/capability.hpp"

#include <algorithm>
#include <unordered_set>

#include "config/glob.hpp"

namespace orvex::config {
namespace {

// Joins facility and operation into the form that callers pass in: "dialog" with "open" becomes
// "plugin:dialog|open".
std::unordered_set<std::string> build_allowed_set() {
  std::unordered_set<std::string> allowed;
  for (const auto& grant : granted_operations()) {
    for (const auto op : grant.operations) {
      allowed.insert("plugin:" + std::string(grant.facility) + "|" + std::string(op));
    }
  }
  return allowed;
}

}  // namespace

// Grants are not tied to a window: an operation added here becomes callable from each window whose
// label matches capability_window_patterns. An operation missing here is refused.
const std::vector<FacilityGrant>& granted_operations() {
  static const std::vector<FacilityGrant> grants = {
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
        "supports_multiple_windows", "version", "app_shell_version"}},
      {"dialog", {"message", "open", "save"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu",
       {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new",
        "popup", "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
        "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
        "set_checked", "set_enabled", "set_icon", "set_text", "text"}},
      {"opener", {"open_url", "reveal_item_in_dir"}},
      {"path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory"}},
      {"resources", {"close"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
        "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click",
        "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
      {"updater", {"check", "download", "download_and_install", "install"}},
      {"webview",
       {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window",
       {"activity_name",       "available_monitors", "current_monitor",
        "cursor_position",     "get_all_windows",    "inner_position",
        "inner_size",          "internal_toggle_maximize", "is_always_on_top",
        "is_closable",         "is_decorated",       "is_enabled",
        "is_focused",          "is_fullscreen",      "is_maximizable",
        "is_maximized",        "is_minimizable",     "is_minimized",
        "is_resizable",        "is_visible",         "monitor_from_point",
        "outer_position",      "outer_size",         "primary_monitor",
        "scale_factor",        "scene_identifier",   "theme",
        "title",               "close",              "destroy",
        "set_title",           "start_dragging",     "toggle_maximize",
        // the program's own: a page that must save or ask before a quit
        "hold_exit",           "cancel_exit"}},
  };
  return grants;
}

// A window whose label matches none of these is refused all operations, so a new kind of window
// needs an entry here.
const std::vector<std::string_view>& capability_window_patterns() {
  static const std::vector<std::string_view> patterns = {"main", "editor-*", "settings", "about"};
  return patterns;
}

bool capability_allows(std::string_view invocation, std::string_view label, CallContext context) {
  // This comes first, so a call from any other context is refused whatever its name or label.
  if (context != CallContext::Local) return false;
  static const std::unordered_set<std::string> allowed = build_allowed_set();
  // Invocation names must match exactly, with no wildcards; only the window label is matched as a
  // pattern.
  if (!allowed.contains(std::string(invocation))) return false;
  const auto& patterns = capability_window_patterns();
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](std::string_view pattern) { return text_glob_match(pattern, label); });
}

bool opener_url_allowed(std::string_view url) {
  static const std::vector<std::string_view> scope = {"mailto:*", "tel:*", "http://*", "https://*"};
  return std::any_of(scope.begin(), scope.end(),
                     [&](std::string_view pattern) { return text_glob_match(pattern, url); });
}

}  // namespace orvex::config
