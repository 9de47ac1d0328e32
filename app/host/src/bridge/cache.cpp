/*
 * Loads and saves the bridge's JSON files and writes, copies and removes the files of the mirror.
 * Loading never fails outward: a file that is missing or does not parse gives default values. For
 * a note, folder_path_segments and note_output_path choose the path, and write_note_file puts the
 * text there. Writing, attachment copying and stale removal all pass lies_inside_mirror before
 * touching anything, and new content arrives through a temporary file and a rename.
 * relative_from_cache produces the root-relative form that remove_stale_notes later joins to the
 * root again.
 */
#include "bridge/cache.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <random>

#include "bridge/paths.hpp"
#include "common/atomic_write.hpp"
#include "common/file_io.hpp"
#include "common/json.hpp"
#include "common/unicode.hpp"
#include "common/utf8.hpp"

namespace orvex::bridge {
namespace {

// Bounds the walk up the parent links in folder_path_segments, so folders that name each other as
// parents cannot loop forever.
constexpr std::size_t kMaxFolderLevels = 32;

// ---- the three JSON files ----

std::optional<OrderedJson> read_object(const std::string& path) {
  auto bytes = read_file_bytes(path, 256u << 20);
  // A leading byte order mark is valid UTF-8, so it needs its own test to be refused.
  if (!bytes || !is_valid_utf8(*bytes) || bytes->starts_with("\xEF\xBB\xBF")) return std::nullopt;
  auto parsed = parse_ordered_json_strict(*bytes);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return std::move(*parsed);
}

// One item of another type rejects the whole list. By then out may hold the earlier items, so
// callers discard it on false.
bool read_string_list(const OrderedJson& value, std::vector<std::string>& out) {
  if (!value.is_array()) return false;
  for (const auto& item : value) {
    if (!item.is_string()) return false;
    out.push_back(item.get<std::string>());
  }
  return true;
}

bool read_string_map(const OrderedJson& value, NoteMap& out) {
  if (!value.is_object()) return false;
  for (const auto& [key, item] : value.items()) {
    if (!item.is_string()) return false;
    out[key] = item.get<std::string>();
  }
  return true;
}

// All or nothing: one missing or mistyped required key rejects the whole configuration. Only
// appleNotesEnabled may be absent, in which case the default of BridgeConfig stands.
std::optional<BridgeConfig> parse_config(const OrderedJson& o) {
  BridgeConfig c;
  if (!o.contains("enabled") || !o["enabled"].is_boolean()) return std::nullopt;
  c.enabled = o["enabled"].get<bool>();
  if (o.contains("appleNotesEnabled")) {
    if (!o["appleNotesEnabled"].is_boolean()) return std::nullopt;
    c.apple_notes_enabled = o["appleNotesEnabled"].get<bool>();
  }
  if (!o.contains("mappedFolderIds") || !read_string_list(o["mappedFolderIds"], c.mapped_folder_ids)) {
    return std::nullopt;
  }
  if (!o.contains("domainIdentifier") || !o["domainIdentifier"].is_string()) return std::nullopt;
  c.domain_identifier = o["domainIdentifier"].get<std::string>();
  // Keeps the rule that an enabled mirror has its source on: a file with enabled true and
  // appleNotesEnabled false or absent loads with both true.
  if (c.enabled) c.apple_notes_enabled = true;
  return c;
}

std::optional<SyncState> parse_sync_state(const OrderedJson& o) {
  SyncState s;
  if (!o.contains("lastSyncUnix") || !o["lastSyncUnix"].is_number()) return std::nullopt;
  s.last_sync_unix = o["lastSyncUnix"].get<double>();
  if (!o.contains("notePaths") || !read_string_map(o["notePaths"], s.note_paths)) return std::nullopt;
  // A negative or fractional anchor rejects the whole state, not just this field.
  if (!o.contains("anchor") || !o["anchor"].is_number_unsigned()) return std::nullopt;
  s.anchor = o["anchor"].get<std::uint64_t>();
  // Optional, so a state file without fingerprints still loads, with an empty map; a malformed map
  // rejects the file.
  if (o.contains("noteFingerprints") && !read_string_map(o["noteFingerprints"], s.note_fingerprints)) {
    return std::nullopt;
  }
  return s;
}

OrderedJson string_map_json(const NoteMap& map) {
  OrderedJson out = OrderedJson::object();
  // The keys are unique already: append without the ordered map's linear search per key.
  auto& entries = static_cast<std::vector<std::pair<const std::string, OrderedJson>>&>(out.get_ref<OrderedJson::object_t&>());
  entries.reserve(map.size());
  for (const auto& [key, value] : map) entries.emplace_back(key, value);
  return out;
}

Status save_text(const std::string& path, const std::string& text, std::string_view what) {
  if (auto written = replace_file_contents(path, text); !written) {
    return fail("failed to write " + std::string(what) + ": " + written.error());
  }
  return {};
}

// ---- mirror files ----

std::string temporary_sibling(const std::string& folder) {
  // One generator per thread, so concurrent writers need no lock around it.
  static thread_local std::mt19937_64 random{std::random_device{}()};
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = ".orvex-mirror-";
  // The array size includes the terminating NUL, hence the minus one, which leaves 36 characters
  // to choose from.
  for (int i = 0; i < 10; ++i) name += kAlphabet[random() % (sizeof kAlphabet - 1)];
  return join_path(folder, name);
}

// Streams `fill` into a new temporary file beside `target`, then renames it
// over `target` (a link there is replaced, never followed) and marks it read-only.
// Readers see the old file or the new one, never a part. The mirror is derived
// from the Notes database, so its files are not flushed to the disk one by one
// (a forced pass writes them all again); the bridge's own JSON files are.
template <class Fill>
Status replace_mirror_file(const std::string& target, Fill&& fill) {
  // The temporary file shares the target's folder because rename works only within one file
  // system.
  const std::string folder = parent_path(target);
  int fd = -1;
  std::string temporary;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temporary = temporary_sibling(folder);
    // O_EXCL makes the call fail if the name is taken, a link included, and then another name is
    // tried, up to 16 in all. Any other error ends the loop at once.
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return fail(errno_message(errno));
  Status filled = fill(fd);
  // Set before the rename, so the file is already read-only when it appears at its final name. The
  // open descriptor stays usable, and a failure here does not fail the write.
  if (filled) (void)::fchmod(fd, 0444);
  // close can be the first call to report a failed write. An earlier error from fill is kept.
  if (::close(fd) != 0 && filled) filled = fail(errno_message(errno));
  if (filled && ::rename(temporary.c_str(), target.c_str()) != 0) filled = fail(errno_message(errno));
  // Whichever step failed, the temporary file is removed and the old target is still in place.
  if (!filled) ::unlink(temporary.c_str());
  return filled;
}

std::string outside_mirror() { return "path leaves the mirror folder"; }

// The first eight characters of a note identifier, made safe as part of a file name.
std::string identifier_prefix(std::string_view identifier) {
  std::size_t i = 0;
  // Steps by code points rather than bytes, so a multi-byte character is not cut in half.
  // "ABCDEFGH-1234" gives "ABCDEFGH"; a shorter identifier is used whole.
  for (int n = 0; n < 8 && i < identifier.size(); ++n) next_code_point(identifier, i);
  std::string prefix(identifier.substr(0, i));
  return prefix.empty() ? prefix : sanitize_filename(prefix);
}

bool ends_with_md(std::string_view name) {
  if (name.size() < 3) return false;
  const std::string_view tail = name.substr(name.size() - 3);
  return tail[0] == '.' && (tail[1] == 'm' || tail[1] == 'M') && (tail[2] == 'd' || tail[2] == 'D');
}

// Keeps empty parts: "a//b" gives "a", "", "b" and "a/" gives "a", "". lies_inside_mirror depends
// on this to refuse such paths.
std::vector<std::string_view> split_components(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t at = 0;
  while (at <= path.size()) {
    const std::size_t slash = path.find('/', at);
    const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
    parts.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  return parts;
}

// b must lie between 1 and 63, because shifting a 64-bit value by 64 is undefined.
std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

void sip_round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
  v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
  v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
  v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
  v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
}

// SipHash with one round per 8-byte word and three at the end, over the bytes of a followed by
// tail_byte. For a 10-byte text the length is 11: the loop takes bytes 0 to 7, and the last block
// holds bytes 8 and 9, the tail byte in bits 16 to 23 and 11 in its top byte.
std::uint64_t siphash13_zero_key(std::string_view a, unsigned char tail_byte) {
  std::uint64_t v0 = 0x736f6d6570736575ULL, v1 = 0x646f72616e646f6dULL, v2 = 0x6c7967656e657261ULL,
                v3 = 0x7465646279746573ULL;
  const std::size_t length = a.size() + 1;
  // Presents the tail byte as if it were appended, without copying the text.
  auto byte_at = [&](std::size_t i) -> std::uint64_t {
    return i < a.size() ? static_cast<unsigned char>(a[i]) : tail_byte;
  };
  const std::size_t whole = length / 8 * 8;
  for (std::size_t i = 0; i < whole; i += 8) {
    std::uint64_t m = 0;
    // Assembled by shifts, lowest byte first, so the result does not depend on the machine's byte
    // order.
    for (int j = 0; j < 8; ++j) m |= byte_at(i + j) << (8 * j);
    v3 ^= m;
    sip_round(v0, v1, v2, v3);
    v0 ^= m;
  }
  // Only the low eight bits of the length survive the shift. At most seven bytes are left over, so
  // they never reach the top byte.
  std::uint64_t b = static_cast<std::uint64_t>(length) << 56;
  for (std::size_t j = 0; whole + j < length; ++j) b |= byte_at(whole + j) << (8 * j);
  v3 ^= b;
  sip_round(v0, v1, v2, v3);
  v0 ^= b;
  v2 ^= 0xff;
  for (int i = 0; i < 3; ++i) sip_round(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

}  // namespace

BridgePaths default_paths() {
  const std::string container = app_group_container();
  // Filled by position, so the order here has to follow the fields of BridgePaths.
  return {join_path(container, "config.json"), join_path(container, "sync-state.json"),
          join_path(container, "manifest.json"), mirror_dir()};
}

BridgeConfig load_config(const std::string& path) {
  auto object = read_object(path);
  if (!object) return {};
  return parse_config(*object).value_or(BridgeConfig{});
}

// After a failed load there are no previous paths, so remove_stale_notes has nothing to delete on
// the strength of a damaged file.
SyncState load_sync_state(const std::string& path) {
  auto object = read_object(path);
  if (!object) return {};
  return parse_sync_state(*object).value_or(SyncState{});
}

// The key names must match those parse_config reads, or the next load falls back to defaults.
std::string config_text(const BridgeConfig& c) {
  OrderedJson o = OrderedJson::object();
  o["enabled"] = c.enabled;
  o["appleNotesEnabled"] = c.apple_notes_enabled;
  o["mappedFolderIds"] = c.mapped_folder_ids;
  o["domainIdentifier"] = c.domain_identifier;
  return json_pretty(o, 2);
}

std::string sync_state_text(const SyncState& s) {
  OrderedJson o = OrderedJson::object();
  o["lastSyncUnix"] = s.last_sync_unix;
  o["notePaths"] = string_map_json(s.note_paths);
  o["anchor"] = s.anchor;
  o["noteFingerprints"] = string_map_json(s.note_fingerprints);
  return json_pretty(o, 2);
}

std::string manifest_text(const Manifest& m) {
  OrderedJson items = OrderedJson::array();
  for (const ManifestItem& item : m.items) {
    OrderedJson i = OrderedJson::object();
    i["id"] = item.id;
    i["parentId"] = item.parent_id;
    i["filename"] = item.filename;
    i["relativePath"] = item.relative_path;
    i["isDirectory"] = item.is_directory;
    i["modified"] = item.modified;
    items.push_back(std::move(i));
  }
  OrderedJson o = OrderedJson::object();
  o["version"] = m.version;
  o["generatedAt"] = m.generated_at;
  o["anchor"] = m.anchor;
  o["items"] = std::move(items);
  return json_pretty(o, 2);
}

Status save_config(const std::string& path, const BridgeConfig& config) {
  // The container folder may not exist at the first save. The two save functions below do not make
  // this call themselves.
  if (auto dirs = ensure_app_group_dirs(); !dirs) return dirs;
  return save_text(path, config_text(config), "bridge config");
}

Status save_sync_state(const std::string& path, const SyncState& state) {
  return save_text(path, sync_state_text(state), "sync state");
}

Status save_manifest(const std::string& path, const Manifest& manifest) {
  return save_text(path, manifest_text(manifest), "manifest");
}

// Climbs from the folder to its topmost parent and then reverses: "Projects" inside "Work" gives
// Work, Projects. An unknown identifier gives no segments, which places the note directly in the
// mirror root.
std::vector<std::string> folder_path_segments(const std::string& folder_id, const std::vector<NotesFolder>& folders) {
  std::unordered_map<std::string_view, const NotesFolder*> by_id;
  // The map holds views and pointers into folders, which must stay unchanged while it is in use.
  // For a repeated identifier, emplace keeps the first folder.
  for (const NotesFolder& f : folders) by_id.emplace(f.identifier, &f);
  std::vector<std::string> segments;
  std::string_view current = folder_id;
  while (true) {
    auto it = by_id.find(current);
    if (it == by_id.end()) break;
    segments.push_back(fit_utf8(sanitize_filename(it->second->name), kMaxNameBytes));
    // At the limit, the 32 levels nearest the note are kept and those above are dropped.
    if (!it->second->parent_identifier || segments.size() >= kMaxFolderLevels) break;
    current = *it->second->parent_identifier;
  }
  std::reverse(segments.begin(), segments.end());
  return segments;
}

// used must be shared by all notes of a pass, since it counts the requests for each folder and
// name. Three notes titled "Plan" in Work, the later two with identifiers starting ABCDEFGH, get
// Plan.md, Plan-ABCDEFGH-1.md and Plan-ABCDEFGH-2.md.
std::string note_output_path(const std::string& mirror_root, const std::vector<std::string>& segments,
                             std::string_view title, std::string_view identifier, UsedNames& used) {
  std::string stem = sanitize_filename(title);
  const bool has_extension = ends_with_md(stem);
  // Three bytes are held back for the added ".md". A title that already ends in it, in either
  // case, gets no second one.
  std::string name = has_extension ? fit_utf8(stem, kMaxNameBytes) : fit_utf8(stem, kMaxNameBytes - 3) + ".md";
  std::string key;
  for (const std::string& segment : segments) key += segment + "/";
  if (key.empty()) key = "/";
  key += name;
  std::uint32_t& count = used[key];
  if (count > 0) {
    std::string base = name;
    while (base.ends_with(".md")) base.resize(base.size() - 3);
    const std::string suffix = "-" + identifier_prefix(identifier) + "-" + std::to_string(count) + ".md";
    // Only the base is shortened, so the part that tells the notes apart always survives the
    // length limit.
    name = fit_utf8(base, kMaxNameBytes - suffix.size()) + suffix;
  }
  ++count;
  std::string path = mirror_root;
  for (const std::string& segment : segments) path = join_path(path, segment);
  return join_path(path, name);
}

// First compares text, then checks what is on disk. root must have no trailing slash: with root
// "/m", the path "/mx/a" fails because the character after the root is not a slash, and the root
// itself is refused too.
bool lies_inside_mirror(const std::string& root, const std::string& path) {
  if (root.empty() || has_nul(path) || !path.starts_with(root) || path.size() <= root.size() + 1 ||
      path[root.size()] != '/') {
    return false;
  }
  const auto parts = split_components(std::string_view(path).substr(root.size() + 1));
  std::string current = root;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].empty() || parts[i] == "." || parts[i] == "..") return false;
    current = join_path(current, parts[i]);
    struct stat info{};
    if (::lstat(current.c_str(), &info) != 0) return true;  // nothing below exists yet
    // A link at any level below the root, the last one included, could lead writes or deletions
    // elsewhere, so the path is refused.
    if (S_ISLNK(info.st_mode)) return false;
    if (i + 1 < parts.size() && !S_ISDIR(info.st_mode)) return true;  // the write itself will fail
  }
  return true;
}

Status write_note_file(const std::string& mirror_root, const std::string& path, std::string_view text) {
  // Must come before create_directories, which could otherwise create folders through a link.
  if (!lies_inside_mirror(mirror_root, path)) return fail("failed to write note file: " + outside_mirror());
  if (auto made = create_directories(parent_path(path)); !made) {
    return fail("failed to create note parent dir: " + made.error());
  }
  auto written = replace_mirror_file(path, [&](int fd) { return write_all(fd, text); });
  if (!written) return fail("failed to write note file: " + written.error());
  return {};
}

// Places the file at folder/_attachments/stem/name, with the last two made safe and cut to length,
// and returns that full path.
Result<std::string> copy_attachment(const std::string& mirror_root, const std::string& source,
                                    const std::string& folder, std::string_view stem, std::string_view name) {
  const std::string target_dir = join_path(join_path(folder, "_attachments"), fit_utf8(sanitize_filename(stem), kMaxNameBytes));
  const std::string target = join_path(target_dir, fit_utf8(sanitize_filename(name), kMaxNameBytes));
  if (!lies_inside_mirror(mirror_root, target)) return fail("failed to copy attachment: " + outside_mirror());
  if (auto made = create_directories(target_dir); !made) return fail("failed to create attachments dir: " + made.error());
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return fail("failed to copy attachment: " + errno_message(errno));
  auto copied = replace_mirror_file(target, [&](int out) -> Status {
    char buffer[1 << 16];
    while (true) {
      const ssize_t n = ::read(in, buffer, sizeof buffer);
      // A read interrupted by a signal is simply repeated. Any other error makes
      // replace_mirror_file drop the partial copy.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail(errno_message(errno));
      if (n == 0) return {};
      if (auto ok = write_all(out, std::string_view(buffer, static_cast<std::size_t>(n))); !ok) return ok;
    }
  });
  ::close(in);
  if (!copied) return fail("failed to copy attachment: " + copied.error());
  return target;
}

// Staleness is judged by identifier alone: an entry whose identifier is still in current is kept
// without comparing its path. The first failed deletion ends the loop, leaving later entries in
// place.
Status remove_stale_notes(const std::string& mirror_root, const NoteMap& current, const NoteMap& previous) {
  for (const auto& [id, relative] : previous) {
    if (current.contains(id)) continue;
    // An empty entry would stand for the mirror root itself, and entries are meant to be relative.
    if (relative.empty() || relative.front() == '/') continue;
    const std::string path = join_path(mirror_root, relative);
    if (!lies_inside_mirror(mirror_root, path)) continue;
    struct stat info{};
    // An entry that is already gone is not an error.
    if (::lstat(path.c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      // Emptying a folder needs write permission on that folder. A single read-only file needs no
      // such step, because unlink depends on the permissions of its parent.
      make_tree_writable(path);
      std::error_code error;
      std::filesystem::remove_all(path, error);
      if (error) return fail("failed to remove stale dir: " + error.message());
    } else if (::unlink(path.c_str()) != 0) {
      return fail("failed to remove stale note: " + errno_message(errno));
    }
  }
  return {};
}

// With root "/m", "/m/Work/Plan.md" becomes "Work/Plan.md". A path outside the root keeps its
// leading slash, which remove_stale_notes skips.
std::string relative_from_cache(const std::string& mirror_root, const std::string& path) {
  std::string relative = path;
  if (path.size() > mirror_root.size() && path.starts_with(mirror_root) && path[mirror_root.size()] == '/') {
    relative = path.substr(mirror_root.size() + 1);
  }
  relative = lossy_utf8(relative);
  for (char& c : relative) {
    if (c == '\\') c = '/';
  }
  return relative;
}

std::string note_content_fingerprint(std::string_view text) {
  // Kept as decimal text because the state file accepts only string values in its maps. Changing
  // the hash or the tail byte gives other values for the same text, so they would no longer match
  // those computed earlier.
  return std::to_string(siphash13_zero_key(text, 0xFF));
}

}  // namespace orvex::bridge
