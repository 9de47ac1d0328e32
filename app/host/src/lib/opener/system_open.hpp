// Handing files, folders and URLs to other applications: the desktop's
// default application through GIO (never a shell), and the file manager's
// D-Bus interface for showing an item in its folder.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>

#include "common/result.hpp"

namespace orvex {

// How long the file manager may take to answer "ShowItems".
inline constexpr int kFileManagerTimeoutMs = 2000;

struct SystemOpener {
  // Opens `uri` with its default application without waiting for it; fails with GIO's message.
  std::function<Status(const std::string& uri)> launch_uri;
  // The session bus, or null when there is none (the caller owns the reference).
  std::function<GDBusConnection*()> session_bus;
};

// The opener the commands use; tests replace its parts.
SystemOpener& system_opener();

// GIO's default launch of `uri`.
Status launch_default_for_uri(const std::string& uri);

// True when GIO takes the file for a program: an executable, a shared library,
// a script or a desktop launcher (decided by content type, not by the execute bit).
bool is_program_file(const std::string& path);

// Asks the file manager on `bus` to show `path` selected in its folder. Answers
// true when it accepted; `service_missing` tells that no file manager is there.
bool file_manager_show_item(GDBusConnection* bus, const std::string& path, int timeout_ms, bool* service_missing);

}  // namespace orvex
