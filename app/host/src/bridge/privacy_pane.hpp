// Opening the system settings at a privacy pane (the Full Disk Access list).
// Desktops without such a pane refuse the settings links, and the command
// reports that with its usual message.
#pragma once

#include <string_view>

#include "common/result.hpp"

extern "C" {
// 0 when the settings opened, 1 otherwise (the reason is then in the last error).
int orvex_bridge_open_privacy_pane(const char* anchor);
// The last error of the call above; empty after a success.
const char* orvex_bridge_last_error();
}

namespace orvex::bridge {

inline constexpr std::string_view kFullDiskAccessAnchor = "Privacy_AllFiles";

Status open_privacy_pane(std::string_view anchor);

}  // namespace orvex::bridge
