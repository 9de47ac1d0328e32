// The sync engine: one pass reads the mapped folders' notes, writes the note
// files whose text changed, copies their attachments, removes the files of
// notes that went away and records the outcome; the database watcher starts
// passes while the mirror is on. The bridge's shared state lives here too.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "bridge/cache.hpp"
#include "common/result.hpp"
#include "shell/app.hpp"

namespace orvex::bridge {

inline constexpr std::string_view kFilesUpdatedEvent = "orvex://bridge-files-updated";
inline constexpr std::string_view kNoMappedFolder = "Select at least one Apple Notes folder to mirror.";

struct BridgeRuntime {
  BridgeConfig config;
  std::optional<std::string> last_error;
  SyncState sync_state;
  bool syncing = false;
  bool resync_pending = false;
  bool resync_pending_forced = false;
  bool watcher_running = false;
  // Bumped by every command that changes the configuration, and by every
  // watcher start or stop: a pass or watcher that sees another value knows it is stale.
  std::uint64_t config_generation = 0;
  std::uint64_t watcher_generation = 0;
};

struct BridgeState {
  std::mutex lock;
  BridgeRuntime runtime;
};

// The process-wide state, loaded from the bridge's files on first use.
BridgeState& bridge_state();
// Loads the state again from disk (tests, after pointing the bridge at another home).
void reset_bridge_state();

void bridge_attach_app(shell::App* app);
shell::App* bridge_app();

Status run_sync(bool force);
// Starts a pass on a thread of its own; fails only when no thread can be started.
Status spawn_sync(bool force);
Status start_watcher();
void bridge_resume_if_enabled();
std::string normalize_emit_path(const std::string& path);

// How the watcher times its passes.
struct WatcherTiming {
  std::chrono::milliseconds wait{3000};
  std::chrono::milliseconds min_gap{2000};
  std::chrono::milliseconds window{5000};
};
void set_watcher_timing(WatcherTiming timing);
// Watcher threads alive right now.
int live_watcher_threads();

// Test seams: called after each note a pass handles (its index), and when a pass ends.
struct SyncHooks {
  std::function<void(std::size_t)> after_note;
  std::function<void()> pass_finished;
};
void set_sync_hooks(SyncHooks hooks);

// The time as RFC 3339 UTC text with "+00:00": `fraction` shows 0, 3, 6 or 9 digits as needed.
std::string rfc3339_utc(std::int64_t seconds, std::uint32_t nanoseconds, bool fraction);

}  // namespace orvex::bridge
