/*
 * Mirrors the notes of the mapped folders into files, on request or when a watcher thread sees the
 * Notes database change. `run_sync` claims the syncing mark and calls `pass`, which converts and
 * writes changed notes, removes stale files and then saves the manifest, the sync state and the
 * configuration. A request that arrives during a pass is only noted, and `SyncingGuard` starts it
 * afterwards. The shared runtime is guarded by the state's lock, which is released during
 * conversion and file writing, so a pass checks again whether the mirror was disabled. Generation
 * numbers tell outdated watchers and configuration copies from current ones.
 */
#include "bridge/sync.hpp"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <system_error>
#include <thread>

#include <climits>

#include "bridge/apple_notes.hpp"
#include "bridge/change_watch.hpp"
#include "bridge/convert.hpp"
#include "bridge/paths.hpp"
#include "common/file_io.hpp"
#include "common/utf8.hpp"

namespace orvex::bridge {
namespace {

using Clock = std::chrono::steady_clock;

std::mutex app_lock;
shell::App* attached_app = nullptr;

// Guards the timing and the hooks. Both are copied out under it, and the hooks are called after it
// is released.
std::mutex settings_lock;
WatcherTiming watcher_timing;
SyncHooks sync_hooks;
// Counts threads inside `watcher_thread`, including a superseded one that has not yet noticed that
// it must end.
std::atomic<int> live_watchers{0};

BridgeState* state_instance = nullptr;

// The fingerprint of each note's markdown by a hash of what its conversion reads, so that a
// pass over unchanged notes need not convert them again. Notes whose conversion looked up
// attachment files are not kept: a file that appears or goes changes their text.
struct KnownConversion {
  std::size_t input_hash = 0;
  std::string fingerprint;
};
// `reset_bridge_state` takes this lock while holding the state's lock, so code holding this one
// must not go on to take the state's lock.
std::mutex conversions_lock;
std::unordered_map<std::string, KnownConversion> known_conversions;

std::size_t conversion_input_hash(const NotesNote& note) {
  std::size_t h = std::hash<std::string_view>{}(note.body ? std::string_view(*note.body) : std::string_view());
  // A missing snippet hashes as a marker text, which keeps it apart from an empty one.
  const std::size_t s = std::hash<std::string_view>{}(note.snippet ? std::string_view(*note.snippet) : "\x01none");
  h ^= s + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  // A missing body hashed like an empty one above; the 2 bit tells them apart and the 1 bit
  // carries the locked flag.
  h ^= (note.body ? 2u : 0u) | (note.locked ? 1u : 0u);
  return h;
}

// Replaces the whole runtime, marks and counters included, so a caller that needs the generations
// to keep rising must put them back afterwards.
void load_runtime(BridgeRuntime& runtime) {
  const BridgePaths paths = default_paths();
  runtime = BridgeRuntime{};
  runtime.config = load_config(paths.config_file);
  runtime.sync_state = load_sync_state(default_paths().sync_state_file);
}

SyncHooks hooks() {
  std::lock_guard lock(settings_lock);
  return sync_hooks;
}

// Ends the running mark on every way out of a pass; a request that came
// meanwhile gets one follow-up pass (forced when any of the requests was).
class SyncingGuard {
 public:
  ~SyncingGuard() {
    bool pending = false, forced = false;
    {
      BridgeState& state = bridge_state();
      // Reading the pending marks and clearing `syncing` under one lock loses no request: it
      // either arrives before and is picked up here, or arrives after and runs its own pass.
      std::lock_guard lock(state.lock);
      pending = state.runtime.resync_pending;
      forced = state.runtime.resync_pending_forced;
      state.runtime.syncing = false;
      state.runtime.resync_pending = false;
      state.runtime.resync_pending_forced = false;
    }
    if (auto done = hooks().pass_finished) done();
    // The follow-up gets its own thread, so the caller of `run_sync` does not wait for it.
    if (pending) (void)spawn_sync(forced);
  }
};

struct PassOutcome {
  std::vector<std::string> written;
  bool stopped_by_disable = false;
};

// Whether the configuration the pass started from still allows writing: a
// mirror that was on and got disabled meanwhile must not come back.
bool disabled_since(const BridgeConfig& snapshot) {
  // A pass that began with the mirror off was asked for in that state, so it is never stopped for
  // being disabled.
  if (!snapshot.enabled) return false;
  BridgeState& state = bridge_state();
  std::lock_guard lock(state.lock);
  return !state.runtime.config.enabled;
}

// A pass that noticed a disable stops writing and leaves no mirror behind.
void honour_disable() {
  BridgeState& state = bridge_state();
  std::lock_guard lock(state.lock);
  // The flag is read again because the mirror may have been enabled since the pass stopped.
  // Deleting under the lock keeps the flag from changing between the check and the removal.
  if (!state.runtime.config.enabled) (void)remove_mirror_dir();
}

std::string now_rfc3339() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
  return rfc3339_utc(ns / 1000000000, static_cast<std::uint32_t>(ns % 1000000000), true);
}

std::uint64_t now_millis() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

std::string last_component(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return lossy_utf8(slash == std::string::npos ? path : path.substr(slash + 1));
}

std::string join_segments(const std::vector<std::string>& segments) {
  std::string out;
  for (const std::string& s : segments) out += (out.empty() ? "" : "/") + s;
  return out;
}

// Every return before the sync state is stored leaves the old fingerprints in place, so the next
// pass compares against them and writes again whatever this one had already written.
Result<PassOutcome> pass(bool force) {
  BridgeState& state = bridge_state();
  const BridgePaths paths = default_paths();
  BridgeConfig snapshot;
  {
    std::lock_guard lock(state.lock);
    snapshot = state.runtime.config;
  }
  if (snapshot.mapped_folder_ids.empty()) return fail(std::string(kNoMappedFolder));
  if (auto dirs = ensure_app_group_dirs(); !dirs) return std::move(dirs).take_error();
  if (auto mirror = ensure_mirror_dir(); !mirror) return std::move(mirror).take_error();
  auto folders = list_folders();
  if (!folders) return std::move(folders).take_error();
  const std::set<std::string> folder_set = collect_folder_descendants(snapshot.mapped_folder_ids, *folders);
  NoteMap previous_paths, previous_fingerprints;
  {
    std::lock_guard lock(state.lock);
    previous_paths = state.runtime.sync_state.note_paths;
    previous_fingerprints = state.runtime.sync_state.note_fingerprints;
  }
  auto notes = list_notes_in_folders(folder_set);
  if (!notes) return std::move(notes).take_error();

  NoteMap new_paths, new_fingerprints;
  if (!force) {
    std::set<std::string> listed;
    for (const NotesNote& note : *notes) listed.insert(note.identifier);
    // Paths of notes that are no longer listed stay out of `new_paths`, so the stale-file step can
    // tell them by comparing the two maps. A forced pass starts with empty maps and fills them
    // note by note.
    for (const auto& [id, path] : previous_paths) {
      if (listed.contains(id)) new_paths.emplace(id, path);
    }
    new_fingerprints = previous_fingerprints;
  }

  Manifest manifest;
  // The keys are views into the identifiers held by `folders`, which must stay unchanged while
  // this map is used.
  std::unordered_map<std::string_view, const NotesFolder*> by_id;
  for (const NotesFolder& f : *folders) by_id.emplace(f.identifier, &f);
  for (const std::string& id : folder_set) {
    auto it = by_id.find(id);
    // A mapped folder may be gone from the database; it then gets no manifest item.
    if (it == by_id.end()) continue;
    const NotesFolder& folder = *it->second;
    ManifestItem item;
    item.id = "folder:" + folder.identifier;
    // A folder whose parent lies outside the set hangs from "root": with only B and its child C in
    // the set, B gets "root" and C gets "folder:B", even if B has a parent A.
    item.parent_id = folder.parent_identifier && folder_set.contains(*folder.parent_identifier)
                         ? "folder:" + *folder.parent_identifier
                         : "root";
    item.filename = fit_utf8(sanitize_filename(folder.name), kMaxNameBytes);
    item.relative_path = join_segments(folder_path_segments(folder.identifier, *folders));
    item.is_directory = true;
    manifest.items.push_back(std::move(item));
  }

  PassOutcome outcome;
  UsedNames used;
  bool looked_up = false;
  const AttachmentLookup lookup = [&looked_up](const std::string& id, const std::optional<std::string>& name) {
    looked_up = true;
    return find_attachment_files(id, name);
  };
  std::unordered_map<std::string, KnownConversion> known;
  {
    std::lock_guard lock(conversions_lock);
    // Takes the table and leaves the shared one empty, so no lock is held while converting. A pass
    // that ends early does not put it back, and the next one converts every note again.
    known.swap(known_conversions);
  }
  std::unordered_map<std::string, KnownConversion> next_known;
  const auto after_note = hooks().after_note;
  std::unordered_map<std::string, std::vector<std::string>> segments_of;  // per folder, computed once
  for (std::size_t index = 0; index < notes->size(); ++index) {
    const NotesNote& note = (*notes)[index];
    auto known_segments = segments_of.find(note.folder_identifier);
    if (known_segments == segments_of.end()) {
      known_segments =
          segments_of.emplace(note.folder_identifier, folder_path_segments(note.folder_identifier, *folders)).first;
    }
    // This reference survives later insertions, since an unordered_map does not move its elements
    // when it grows.
    const std::vector<std::string>& segments = known_segments->second;
    // Runs for unchanged notes too, because `used` spans the whole pass and the path also goes
    // into the manifest and the sync state.
    const std::string output = note_output_path(paths.mirror_root, segments, note.title, note.identifier, used);
    const std::size_t input_hash = conversion_input_hash(note);
    const auto previous = previous_fingerprints.find(note.identifier);
    const auto cached = known.find(note.identifier);
    // Matching input is not enough: the cached fingerprint must also equal the stored one. That
    // makes `unchanged` below true as well, so the empty `converted` is never written to a file.
    const bool unchanged_input = !force && cached != known.end() && cached->second.input_hash == input_hash &&
                                 previous != previous_fingerprints.end() && previous->second == cached->second.fingerprint;
    ConvertedNote converted;
    std::string fingerprint;
    if (unchanged_input) {
      fingerprint = cached->second.fingerprint;
      // Carried over by hand because `next_known` replaces the whole table; notes that are gone
      // drop out this way.
      next_known.insert(*cached);
    } else {
      looked_up = false;
      converted = convert_note(note, lookup);
      fingerprint = note_content_fingerprint(converted.markdown);
      if (!looked_up) next_known[note.identifier] = KnownConversion{input_hash, fingerprint};
    }
    const bool unchanged = !force && !previous_fingerprints.empty() && previous != previous_fingerprints.end() &&
                           previous->second == fingerprint;
    if (!unchanged) {
      // Asked before each write, so a disable takes effect between two notes. The empty list means
      // no update event is sent, and the flag makes `run_sync` remove the mirror.
      if (disabled_since(snapshot)) return PassOutcome{{}, true};
      if (auto written = write_note_file(paths.mirror_root, output, converted.markdown); !written) {
        return std::move(written).take_error();
      }
      // Resolved after the write, since realpath needs the file to exist.
      outcome.written.push_back(normalize_emit_path(output));
      const std::string folder = parent_path(output);
      for (const NoteAttachment& attachment : converted.attachments) {
        (void)copy_attachment(paths.mirror_root, attachment.source, folder, attachment.stem, attachment.file);
      }
    }
    new_fingerprints[note.identifier] = fingerprint;
    new_paths[note.identifier] = relative_from_cache(paths.mirror_root, output);
    ManifestItem item;
    item.relative_path = relative_from_cache(paths.mirror_root, output);
    item.id = "file:" + item.relative_path;
    // Matches the id given to folder items above, which ties the note to its folder in the
    // manifest.
    item.parent_id = "folder:" + note.folder_identifier;
    item.filename = last_component(output);
    if (item.filename.empty()) item.filename = "note.md";
    item.modified = note.modified;
    manifest.items.push_back(std::move(item));
    if (after_note) after_note(index);
  }

  // Last check before stale files are removed and the manifest and sync state are saved; a disable
  // seen here leaves all of them as they were.
  if (disabled_since(snapshot)) return PassOutcome{{}, true};
  if (auto removed = remove_stale_notes(paths.mirror_root, new_paths, previous_paths); !removed) {
    return std::move(removed).take_error();
  }
  manifest.anchor = now_millis();
  manifest.generated_at = now_rfc3339();
  if (auto saved = save_manifest(paths.manifest_file, manifest); !saved) return std::move(saved).take_error();
  SyncState next;
  next.last_sync_unix = static_cast<double>(std::time(nullptr));
  next.note_paths = std::move(new_paths);
  next.note_fingerprints = std::move(new_fingerprints);
  // The manifest and the sync state carry the same anchor, so both can be matched to one pass.
  next.anchor = manifest.anchor;
  if (auto saved = save_sync_state(paths.sync_state_file, next); !saved) return std::move(saved).take_error();
  // The configuration in force is what gets saved: a command may have changed it
  // during the pass (and saved it itself); the file is written outside the lock
  // and again whenever a command changed the configuration meanwhile.
  while (true) {
    BridgeConfig current;
    std::uint64_t generation = 0;
    {
      std::lock_guard lock(state.lock);
      current = state.runtime.config;
      generation = state.runtime.config_generation;
    }
    if (auto saved = save_config(paths.config_file, current); !saved) return std::move(saved).take_error();
    std::lock_guard lock(state.lock);
    // If the copy was taken at generation 4 and a command has since made it 5, the file may hold
    // the older settings, so the loop saves again. `next` is moved only once the numbers agree, so
    // a repeated round still has it.
    if (state.runtime.config_generation != generation) continue;
    state.runtime.sync_state = std::move(next);
    break;
  }
  {
    std::lock_guard lock(conversions_lock);
    // Published only after everything was saved.
    known_conversions = std::move(next_known);
  }
  return outcome;
}

void emit_written(const std::vector<std::string>& written) {
  if (written.empty()) return;
  shell::App* app = bridge_app();
  if (app == nullptr) return;
  Json paths = Json::array();
  for (const std::string& path : written) paths.push_back(normalize_emit_path(path));
  Json payload = {{"paths", std::move(paths)}};
  // The payload is moved into the closure because this function may return before the main thread
  // runs it.
  app->post_to_main([app, payload = std::move(payload)] { app->emit_all(kFilesUpdatedEvent, payload); });
}

bool watcher_current(std::uint64_t generation) {
  BridgeState& state = bridge_state();
  std::lock_guard lock(state.lock);
  return state.runtime.config.enabled && state.runtime.watcher_generation == generation;
}

void watcher_thread(std::uint64_t generation) {
  ++live_watchers;
  WatcherTiming timing;
  {
    std::lock_guard lock(settings_lock);
    // Copied once, so a later `set_watcher_timing` reaches only watchers started after it.
    timing = watcher_timing;
  }
  auto watch = create_change_watch();
  if (!watch) {
    std::fprintf(stderr, "failed to create notes watcher: %s\n", watch.error().c_str());
    --live_watchers;
    return;
  }
  const std::string database = notes_database_path();
  (*watch)->watch_tree(notes_group_folder());
  (*watch)->watch_file(database);
  (*watch)->watch_file(database + "-wal");
  // Set back two minutes so that the first wake-up can run a pass at once, provided the minimum
  // gap is no longer than that.
  auto last_pass = Clock::now() - std::chrono::seconds(120);
  auto window_start = Clock::now();
  while (watcher_current(generation)) {
    (void)(*watch)->wait(timing.wait);
    // A disable (or a newer watcher) that landed during the wait ends this one before its pass.
    if (!watcher_current(generation)) break;
    const auto now = Clock::now();
    bool run = false;
    // The wait's result is ignored, so a time-out counts like a change. With a gap of 5 s and a
    // window of 60 s, a wake-up 2 s after a pass is skipped and one after 6 s runs; once the
    // window is over, a pass runs even if the last was 3 s ago.
    if (now - window_start >= timing.window) {
      window_start = now;
      run = true;
    } else if (now - last_pass >= timing.min_gap) {
      run = true;
    }
    if (!run) continue;
    // Taken before the pass, so the time it needs counts towards the gap.
    last_pass = now;
    (void)run_sync(false);
  }
  {
    BridgeState& state = bridge_state();
    std::lock_guard lock(state.lock);
    // An outdated watcher must not clear the mark that now belongs to its successor.
    if (state.runtime.watcher_generation == generation) state.runtime.watcher_running = false;
  }
  --live_watchers;
}

}  // namespace

BridgeState& bridge_state() {
  static std::once_flag once;
  // Threads that arrive during the first call wait until the runtime is loaded. `load_runtime`
  // must not call `bridge_state` itself, as it would then wait on its own call.
  std::call_once(once, [] {
    state_instance = new BridgeState();  // lives for the whole process
    load_runtime(state_instance->runtime);
  });
  return *state_instance;
}

void reset_bridge_state() {
  BridgeState& state = bridge_state();
  std::lock_guard lock(state.lock);
  const std::uint64_t config_generation = state.runtime.config_generation + 1;
  // The count goes on across the reset. If it began again at 0, a watcher still running as 1 would
  // match the next one started, and both would go on; instead the reset makes it 2 and the next
  // start 3. The raised configuration number likewise makes a pass that is saving write again.
  const std::uint64_t watcher_generation = state.runtime.watcher_generation + 1;
  load_runtime(state.runtime);
  {
    std::lock_guard conversions(conversions_lock);
    known_conversions.clear();
  }
  state.runtime.config_generation = config_generation;
  state.runtime.watcher_generation = watcher_generation;
}

void bridge_attach_app(shell::App* app) {
  std::lock_guard lock(app_lock);
  attached_app = app;
}

shell::App* bridge_app() {
  std::lock_guard lock(app_lock);
  return attached_app;
}

Status run_sync(bool force) {
  BridgeState& state = bridge_state();
  {
    std::lock_guard lock(state.lock);
    if (state.runtime.syncing) {
      state.runtime.resync_pending = true;
      // A plain request that follows a forced one does not weaken it.
      state.runtime.resync_pending_forced = state.runtime.resync_pending_forced || force;
      // Success here means only that the request was noted, not that a pass has finished.
      return {};
    }
    state.runtime.syncing = true;
    state.runtime.resync_pending = false;
    state.runtime.resync_pending_forced = false;
    state.runtime.last_error.reset();
  }
  // Its destructor takes the state's lock. The lock in the failure branch sits in an inner scope
  // and is released first.
  SyncingGuard guard;
  auto outcome = pass(force);
  if (!outcome) {
    std::lock_guard lock(state.lock);
    state.runtime.last_error = outcome.error();
    return fail(outcome.error());
  }
  // Runs while `syncing` is still set, so requests arriving now wait until the mirror folder has
  // been removed.
  if (outcome->stopped_by_disable) honour_disable();
  emit_written(outcome->written);
  return {};
}

Status spawn_sync(bool force) {
  try {
    // The thread is detached and its result dropped; a failed pass shows only in the runtime's
    // `last_error`.
    std::thread([force] { (void)run_sync(force); }).detach();
  } catch (const std::system_error&) {
    return fail("failed to spawn thread");
  }
  return {};
}

Status start_watcher() {
  std::uint64_t generation = 0;
  {
    BridgeState& state = bridge_state();
    std::lock_guard lock(state.lock);
    if (state.runtime.watcher_running) return {};
    state.runtime.watcher_running = true;
    // Raised under the same lock that sets the mark, so the new thread starts with the current
    // number and any older watcher stops matching.
    generation = ++state.runtime.watcher_generation;
  }
  try {
    std::thread([generation] { watcher_thread(generation); }).detach();
  } catch (const std::system_error&) {
    return fail("failed to spawn thread");
  }
  return {};
}

void bridge_resume_if_enabled() {
  BridgeState& state = bridge_state();
  {
    std::lock_guard lock(state.lock);
    if (!state.runtime.config.enabled || !state.runtime.config.apple_notes_enabled) return;
    state.runtime.syncing = false;
  }
  // Ends here before a folder is made or a thread started.
  if (notes_database_access_error()) return;
  (void)ensure_mirror_dir();
  (void)start_watcher();
  (void)spawn_sync(false);
}

std::string normalize_emit_path(const std::string& path) {
  // c_str() ends at the first NUL for realpath, so "a\0b" would resolve as "a", another file.
  if (has_nul(path)) return lossy_utf8(path);
  char resolved[PATH_MAX];
  // A path that does not resolve, such as a missing file, is passed on as given.
  if (::realpath(path.c_str(), resolved) == nullptr) return lossy_utf8(path);
  return lossy_utf8(resolved);
}

void set_watcher_timing(WatcherTiming timing) {
  std::lock_guard lock(settings_lock);
  watcher_timing = timing;
}

int live_watcher_threads() { return live_watchers.load(); }

void set_sync_hooks(SyncHooks hooks) {
  std::lock_guard lock(settings_lock);
  sync_hooks = std::move(hooks);
}

std::string rfc3339_utc(std::int64_t seconds, std::uint32_t nanoseconds, bool fraction) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (::gmtime_r(&t, &tm) == nullptr) return {};
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::string out = buffer;
  if (fraction && nanoseconds != 0) {
    char digits[16];
    // Uses the shortest of three, six or nine digits that loses nothing: 250000000 gives ".250",
    // 1500000 gives ".001500" and 1 gives ".000000001".
    if (nanoseconds % 1000000 == 0) std::snprintf(digits, sizeof digits, ".%03u", nanoseconds / 1000000);
    else if (nanoseconds % 1000 == 0) std::snprintf(digits, sizeof digits, ".%06u", nanoseconds / 1000);
    else std::snprintf(digits, sizeof digits, ".%09u", nanoseconds);
    out += digits;
  }
  return out + "+00:00";
}

}  // namespace orvex::bridge
