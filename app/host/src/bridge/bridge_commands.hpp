// The bridge's host commands: switching the Notes source and the mirror on and
// off, choosing folders, starting passes, reporting state and access.
#pragma once

#include <string>
#include <vector>

#include "bridge/notes_types.hpp"
#include "common/json.hpp"
#include "common/result.hpp"
#include "lib/commands/dispatcher.hpp"

namespace orvex::bridge {

inline constexpr std::string_view kMountDisplayName = "Orvex - Apple Notes";

OrderedJson bridge_apple_notes_get_status();
Result<std::vector<BridgeFolderNode>> bridge_apple_notes_list_folders();
Status bridge_apple_notes_set_mappings(std::vector<std::string> folder_ids);
Status bridge_apple_notes_set_source_enabled(bool enabled);
Status bridge_apple_notes_enable();
Status bridge_apple_notes_disable();
Status bridge_apple_notes_resync();
Status bridge_apple_notes_open_in_finder();
Result<OrderedJson> bridge_apple_notes_probe_permissions();

// "lastSyncAt": null unless the time is after the epoch, else whole seconds as RFC 3339 UTC text.
OrderedJson last_sync_at(double last_sync_unix);
OrderedJson folder_tree_json(const std::vector<BridgeFolderNode>& nodes);

void register_bridge_commands(commands::CommandRegistry& registry);

}  // namespace orvex::bridge
