/*
 * Implements the bridge's host commands over one shared BridgeState, whose runtime is read and
 * written under its lock. Settings changes go through change_config, which updates memory and
 * saves the file in one locked step. The commands call one another and the sync, watcher and path
 * helpers only after releasing that lock. Registered handlers check their arguments, call the
 * matching function and turn its result into a JSON answer or an error. Enabling checks its
 * conditions, prepares the folders, saves the flag, then starts the watcher and a pass; disabling
 * clears the flag in memory before removing the mirror.
 */
#include "bridge/bridge_commands.hpp"

#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdlib>

#include "bridge/apple_notes.hpp"
#include "bridge/cache.hpp"
#include "bridge/paths.hpp"
#include "bridge/privacy_pane.hpp"
#include "bridge/sync.hpp"
#include "common/file_io.hpp"
#include "common/utf8.hpp"
#include "lib/opener/system_open.hpp"

namespace orvex::bridge {
namespace {

constexpr std::string_view kSourceOffForMirror = "Turn on Apple Notes before mirroring to Finder.";
constexpr std::string_view kAccessRequired =
    "Full Disk Access is required. Grant it to Orvex in System Settings → Privacy & Security → Full Disk Access.";
constexpr std::string_view kNoFolderForEnable = "Select at least one Apple Notes folder before enabling the bridge.";
constexpr std::string_view kAccessRequiredForList = "Full Disk Access is required to list Apple Notes folders.";
constexpr std::string_view kSourceOffForProbe = "Turn on Apple Notes before checking permissions.";

// Changes the configuration under the lock and saves it there; the new value stays in memory when saving fails.
template <class Change>
Status change_config(Change&& change) {
  // Worked out before locking, which keeps the path lookup out of the locked section.
  const std::string path = default_paths().config_file;
  BridgeState& state = bridge_state();
  std::lock_guard lock(state.lock);
  change(state.runtime);
  ++state.runtime.config_generation;
  return save_config(path, state.runtime.config);
}

bool source_on() {
  BridgeState& state = bridge_state();
  std::lock_guard lock(state.lock);
  return state.runtime.config.apple_notes_enabled;
}

// Strips three path components from the running executable:
// "/Applications/Orvex.app/Contents/MacOS/orvex" becomes "/Applications/Orvex.app". When the link
// cannot be read or the path has too few levels, the bare name "Orvex.app" is returned instead.
std::string app_bundle_path() {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "Orvex.app";
  // readlink adds no terminating NUL, so the length has to come from its return value.
  std::string path(buffer, static_cast<std::size_t>(n));
  for (int i = 0; i < 3; ++i) {
    const std::size_t slash = path.rfind('/');
    // A slash at position 0 means the next cut would leave an empty path.
    if (slash == std::string::npos || slash == 0) return "Orvex.app";
    path.resize(slash);
  }
  return lossy_utf8(path);
}

// The variable counts by its presence, even when empty. Otherwise HOME decides, and a HOME that is
// not valid UTF-8 counts as not sandboxed.
bool sandboxed() {
  if (std::getenv("APP_SANDBOX_CONTAINER_ID") != nullptr) return true;
  const char* home = std::getenv("HOME");
  return home != nullptr && is_valid_utf8(home) && std::string_view(home).find("/Library/Containers/") != std::string_view::npos;
}

// Commands without a result answer JSON null on success, while a failure keeps its error text.
commands::Answer null_or(const Status& status) {
  if (!status) return fail(status.error());
  return OrderedJson(nullptr);
}

}  // namespace

OrderedJson last_sync_at(double last_sync_unix) {
  // Written as a negated comparison so that NaN, which compares false with everything, also gives
  // null.
  if (!(last_sync_unix > 0)) return nullptr;
  const double whole = std::trunc(last_sync_unix);
  // Converting a double of 2^63 or more to int64 is undefined, so such values, infinity included,
  // are clamped first and then become null in the next check. An ordinary 1700000000.9 becomes
  // 1700000000.
  const std::int64_t seconds = whole >= 9.2233720368547758e18 ? INT64_MAX : static_cast<std::int64_t>(whole);
  // Beyond the year 9999 the calendar form has no four-digit year.
  if (seconds > 253402300799) return nullptr;
  return rfc3339_utc(seconds, 0, false);
}

// Copies just the reported fields under the lock and builds the JSON after releasing it. Of the
// note map only the size is taken, so a large map is never copied for a status request.
OrderedJson bridge_apple_notes_get_status() {
  BridgeRuntime copy;
  std::size_t note_count = 0;
  {
    BridgeState& state = bridge_state();
    std::lock_guard lock(state.lock);
    copy.config = state.runtime.config;
    copy.syncing = state.runtime.syncing;
    copy.last_error = state.runtime.last_error;
    copy.sync_state.last_sync_unix = state.runtime.sync_state.last_sync_unix;
    note_count = state.runtime.sync_state.note_paths.size();
  }
  OrderedJson out = OrderedJson::object();
  out["enabled"] = copy.config.enabled;
  out["appleNotesEnabled"] = copy.config.apple_notes_enabled;
  out["extensionInstalled"] = true;
  out["mappedFolderIds"] = copy.config.mapped_folder_ids;
  out["noteCount"] = note_count;
  out["lastSyncAt"] = last_sync_at(copy.sync_state.last_sync_unix);
  out["lastError"] = copy.last_error ? OrderedJson(*copy.last_error) : OrderedJson(nullptr);
  out["syncing"] = copy.syncing;
  out["mountDisplayName"] = kMountDisplayName;
  return out;
}

Result<std::vector<BridgeFolderNode>> bridge_apple_notes_list_folders() {
  // A source that is switched off is not an error here: the caller gets an empty list and the
  // database is not touched.
  if (!source_on()) return std::vector<BridgeFolderNode>{};
  if (notes_database_access_error()) {
    if (auto again = notes_database_access_error()) return fail(*again);
    return fail(std::string(kAccessRequiredForList));
  }
  auto folders = list_folders();
  if (!folders) return std::move(folders).take_error();
  return build_folder_tree(std::move(*folders));
}

// The new selection is stored even when the mirror is off, and an empty list is accepted;
// bridge_apple_notes_enable is what refuses to start without folders. A pass is started only after
// a successful save and only while the mirror is enabled.
Status bridge_apple_notes_set_mappings(std::vector<std::string> folder_ids) {
  if (auto saved = change_config([&](BridgeRuntime& r) { r.config.mapped_folder_ids = std::move(folder_ids); }); !saved) {
    return saved;
  }
  if (bridge_apple_notes_get_status()["enabled"].get<bool>()) return spawn_sync(false);
  return {};
}

Status bridge_apple_notes_set_source_enabled(bool enabled) {
  // The mirror goes off before its source. If disabling fails, the source flag stays as it was,
  // which avoids storing a mirror that is on with its source off; parse_config would load that
  // pair with the source on again.
  if (!enabled) {
    if (auto disabled = bridge_apple_notes_disable(); !disabled) return disabled;
  }
  return change_config([&](BridgeRuntime& r) { r.config.apple_notes_enabled = enabled; });
}

Status bridge_apple_notes_enable() {
  if (!bridge_apple_notes_get_status()["appleNotesEnabled"].get<bool>()) return fail(std::string(kSourceOffForMirror));
  if (notes_database_access_error()) return fail(std::string(kAccessRequired));
  {
    // The inner block ends the lock before change_config takes it again below.
    BridgeState& state = bridge_state();
    std::lock_guard lock(state.lock);
    if (state.runtime.config.mapped_folder_ids.empty()) return fail(std::string(kNoFolderForEnable));
  }
  // Both folders must exist before the flag is saved, so a failure to create them leaves the
  // mirror disabled.
  if (auto dirs = ensure_app_group_dirs(); !dirs) return dirs;
  if (auto mirror = ensure_mirror_dir(); !mirror) return mirror;
  if (auto saved = change_config([](BridgeRuntime& r) { r.config.enabled = true; }); !saved) return saved;
  if (auto watcher = start_watcher(); !watcher) return watcher;
  return spawn_sync(true);
}

Status bridge_apple_notes_disable() {
  {
    BridgeState& state = bridge_state();
    std::lock_guard lock(state.lock);
    // Cleared in memory before the mirror is removed, so other readers of the state already see it
    // as off while files are being deleted.
    state.runtime.config.enabled = false;
    state.runtime.watcher_running = false;
    ++state.runtime.watcher_generation;  // the running watcher ends at its next check
    ++state.runtime.config_generation;
  }
  if (auto removed = remove_mirror_dir(); !removed) return removed;
  // The stored configuration is rewritten only once the mirror is gone; a failed removal returns
  // earlier and leaves the file unchanged.
  return change_config([](BridgeRuntime& r) { r.config.enabled = false; });
}

Status bridge_apple_notes_resync() { return spawn_sync(true); }

Status bridge_apple_notes_open_in_finder() {
  // Creates the folder if needed, so the command also works while the mirror is off.
  if (auto mirror = ensure_mirror_dir(); !mirror) return mirror;
  // GLib returns null for a path that is not absolute, and g_autofree releases the string on every
  // return below.
  g_autofree char* uri = g_filename_to_uri(mirror_dir().c_str(), nullptr, nullptr);
  if (uri == nullptr) return fail("failed to open mirror folder in Finder: not an absolute path");
  if (auto opened = system_opener().launch_uri(uri); !opened) {
    return fail("failed to open mirror folder in Finder: " + opened.error());
  }
  return {};
}

// Fails only when the source is off. Missing access is an ordinary answer, with fullDiskAccess
// false and the reason in notesAccessError.
Result<OrderedJson> bridge_apple_notes_probe_permissions() {
  if (!source_on()) return fail(std::string(kSourceOffForProbe));
  const std::string database = notes_database_path();
  const auto problem = notes_database_access_error();
  OrderedJson out = OrderedJson::object();
  out["fullDiskAccess"] = !problem.has_value();
  out["appBundlePath"] = app_bundle_path();
  out["notesDatabasePath"] = lossy_utf8(database);
  struct stat info{};
  // A NUL inside the path would cut it short at c_str() and test a different file. lstat looks at
  // the entry itself, so a dangling link still counts as existing.
  out["notesDatabaseExists"] = !has_nul(database) && ::lstat(database.c_str(), &info) == 0;
  out["notesAccessError"] = problem ? OrderedJson(*problem) : OrderedJson(nullptr);
  out["sandboxed"] = sandboxed();
  return out;
}

// Recurses once per folder level. Each node carries a children array, empty for a leaf, and a null
// parentId where there is no parent.
OrderedJson folder_tree_json(const std::vector<BridgeFolderNode>& nodes) {
  OrderedJson out = OrderedJson::array();
  for (const BridgeFolderNode& node : nodes) {
    OrderedJson item = OrderedJson::object();
    item["id"] = node.id;
    item["name"] = node.name;
    item["parentId"] = node.parent_id ? OrderedJson(*node.parent_id) : OrderedJson(nullptr);
    item["children"] = folder_tree_json(node.children);
    out.push_back(std::move(item));
  }
  return out;
}

// Each entry gives the command name, its argument names, the run class and the handler. Names and
// argument keys are what callers send, so renaming one breaks them.
void register_bridge_commands(commands::CommandRegistry& registry) {
  using commands::Answer;
  using commands::Args;
  using commands::CommandEnv;
  using commands::RunClass;
  registry.add({"bridge_apple_notes_get_status_cmd", {}, RunClass::Loop,
               [](const CommandEnv&, const Args&) -> Answer { return bridge_apple_notes_get_status(); }});
  registry.add({"bridge_apple_notes_list_folders_cmd", {}, RunClass::Loop, [](const CommandEnv&, const Args&) -> Answer {
    auto tree = bridge_apple_notes_list_folders();
    if (!tree) return fail(tree.error());
    return folder_tree_json(*tree);
  }});
  registry.add({"bridge_apple_notes_set_mappings_cmd", {"folderIds"}, RunClass::Loop, [](const CommandEnv&, const Args& args) -> Answer {
    auto ids = args.string_list("folderIds");
    // A missing or malformed argument is answered here, before any configuration changes.
    if (!ids) return std::move(ids).take_error();
    return null_or(bridge_apple_notes_set_mappings(std::move(*ids)));
  }});
  registry.add({"bridge_apple_notes_set_source_enabled_cmd", {"enabled"}, RunClass::Loop, [](const CommandEnv&, const Args& args) -> Answer {
    auto enabled = args.boolean("enabled");
    if (!enabled) return std::move(enabled).take_error();
    return null_or(bridge_apple_notes_set_source_enabled(*enabled));
  }});
  registry.add({"bridge_apple_notes_enable_cmd", {}, RunClass::Loop,
               [](const CommandEnv&, const Args&) -> Answer { return null_or(bridge_apple_notes_enable()); }});
  registry.add({"bridge_apple_notes_disable_cmd", {}, RunClass::Loop,
               [](const CommandEnv&, const Args&) -> Answer { return null_or(bridge_apple_notes_disable()); }});
  registry.add({"bridge_apple_notes_resync_cmd", {}, RunClass::Loop,
               [](const CommandEnv&, const Args&) -> Answer { return null_or(bridge_apple_notes_resync()); }});
  registry.add({"bridge_apple_notes_open_in_finder_cmd", {}, RunClass::Loop,
               [](const CommandEnv&, const Args&) -> Answer { return null_or(bridge_apple_notes_open_in_finder()); }});
  registry.add({"bridge_apple_notes_probe_permissions_cmd", {}, RunClass::Loop, [](const CommandEnv&, const Args&) -> Answer {
    auto permissions = bridge_apple_notes_probe_permissions();
    if (!permissions) return fail(permissions.error());
    return std::move(*permissions);
  }});
  registry.add({"bridge_check_full_disk_access_cmd", {}, RunClass::Loop, [](const CommandEnv&, const Args&) -> Answer {
    // Unlike the probe command, this answers whether or not the source is switched on.
    return OrderedJson(!notes_database_access_error().has_value());
  }});
  registry.add({"bridge_open_full_disk_access_settings_cmd", {}, RunClass::Loop, [](const CommandEnv&, const Args&) -> Answer {
    return null_or(open_privacy_pane(kFullDiskAccessAnchor));
  }});
}

}  // namespace orvex::bridge
