// Reading, saving and creating documents.
#include <sys/stat.h>

#include <cerrno>

#include "common/atomic_write.hpp"
#include "common/file_io.hpp"
#include "common/utf8.hpp"
#include "lib/documents/documents.hpp"
#include "path_utils/document_kinds.hpp"

namespace orvex::documents {
namespace {

constexpr const char* kChangedOnDisk = "file changed on disk";

// A missing time is written as JSON null, so the "modified" key is present in the object either
// way.
OrderedJson optional_number(const std::optional<std::uint64_t>& value) {
  return value ? OrderedJson(*value) : OrderedJson(nullptr);
}

// Reads the whole file into memory and refuses invalid UTF-8 instead of repairing it as lossy_utf8
// does for paths: text with replaced characters, once saved back, would destroy the original
// bytes.
Result<std::string> read_text(const std::string& path) {
  auto bytes = read_file_bytes(path);
  if (!bytes) return fail("failed to read file: " + bytes.error());
  if (!is_valid_utf8(*bytes)) return fail("failed to read file: stream did not contain valid UTF-8");
  return std::move(*bytes);
}

}  // namespace

OrderedJson to_json(const FileSnapshot& s) {
  OrderedJson out;
  out["path"] = s.path;
  out["text"] = s.text;
  out["modified"] = optional_number(s.modified);
  out["readOnly"] = s.read_only;
  return out;
}

OrderedJson to_json(const WriteMarkdownResult& r) {
  OrderedJson out;
  out["path"] = r.path;
  out["modified"] = optional_number(r.modified);
  return out;
}

Result<FileSnapshot> read_markdown_file(const std::string& path) {
  if (!is_regular_file(path)) return fail("path is not a file");
  if (!path_utils::is_readable_text_document_path(path)) return fail("file is not a supported text document");
  auto text = read_text(path);
  if (!text) return std::move(text).take_error();
  auto modified = path_utils::modified_ms(path);
  if (!modified) return std::move(modified).take_error();
  const auto info = stat_path(path);
  if (!info) return fail("failed to stat file: " + errno_message(errno));
  // Read-only is judged by the owner-write bit alone, not by whether this process could write:
  // mode 0444 gives true, 0644 gives false.
  return FileSnapshot{lossy_utf8(path), std::move(*text), *modified, (info->st_mode & S_IWUSR) == 0};
}

OrderedJson to_json(const FileStart& s) {
  OrderedJson out;
  out["path"] = s.path;
  // Null says the file was not read; an empty string says it was read and there was nothing to
  // show, so the two must stay distinct.
  out["text"] = s.text ? OrderedJson(*s.text) : OrderedJson(nullptr);
  out["modified"] = optional_number(s.modified);
  out["size"] = s.size;
  out["complete"] = s.complete;
  return out;
}

Result<FileStart> read_markdown_file_start(const std::string& path, std::size_t max_bytes,
                                           std::optional<std::uint64_t> known_modified) {
  if (!is_regular_file(path)) return fail("path is not a file");
  if (!path_utils::is_readable_text_document_path(path)) return fail("file is not a supported text document");
  // The time is taken before the text. If the file changes in between, newer text is paired with
  // an older time, so the caller's next request with that time fails to match and reads again.
  auto modified = path_utils::modified_ms(path);
  if (!modified) return std::move(modified).take_error();
  const auto info = stat_path(path);
  if (!info) return fail("failed to stat file: " + errno_message(errno));
  FileStart start{lossy_utf8(path), std::nullopt, *modified, static_cast<std::uint64_t>(info->st_size), false};
  // Both sides are optionals, and two empty ones compare equal. Without the first test, an unknown
  // disk time and no known time would count as a match and the text would never be read.
  if (known_modified && *modified == known_modified) return start;
  auto text = read_text(path);
  if (!text) return std::move(text).take_error();
  // The stat size may be out of date by now, so the count of bytes actually read replaces it and
  // `complete` is judged by the same number.
  start.size = text->size();
  start.complete = text->size() <= max_bytes;
  // Here the text is longer than max_bytes, so indexing at max_bytes is in range. With "aé" (61 C3
  // A9) and a limit of 2, byte 2 is a continuation byte, so the cut moves back to 1 and "a"
  // remains.
  if (!start.complete) {
    // Back to the first byte of the character the limit falls in (the text is valid UTF-8).
    std::size_t cut = max_bytes;
    while (cut > 0 && (static_cast<unsigned char>((*text)[cut]) & 0xC0) == 0x80) --cut;
    text->resize(cut);
  }
  start.text = std::move(*text);
  return start;
}

Result<WriteMarkdownResult> write_markdown_file(const WriteMarkdownArgs& args) {
  const std::string& path = args.path;
  if (!is_regular_file(path)) return fail("path is not a file");
  if (!path_utils::is_editable_document_path(path)) return fail("file is not a supported editable document");
  auto current = path_utils::modified_ms(path);
  if (!current) return std::move(current).take_error();

  // The caller's baseline is stale (or the disk time unknown): identical text is
  // a save that already happened, anything else is a conflict.
  auto unchanged_or_conflict = [&]() -> Result<WriteMarkdownResult> {
    auto disk = read_text(path);
    if (!disk) return std::move(disk).take_error();
    if (*disk != args.text) return fail(kChangedOnDisk);
    // Success without a write still answers the current disk time, which gives the caller a fresh
    // baseline for its next save.
    auto now = path_utils::modified_ms(path);
    if (!now) return std::move(now).take_error();
    return WriteMarkdownResult{lossy_utf8(path), *now};
  };

  const bool checked = !args.overwrite && args.expected_modified.has_value();
  // An unknown disk time is an empty optional and never equals the expected value, so it takes
  // this path as well. With 1000 expected and 1500 on disk, the texts decide the outcome.
  if (checked && *current != args.expected_modified) return unchanged_or_conflict();

  // The check runs again once the new content is on disk, right before it
  // replaces the note, to narrow the window in which another writer's change
  // would be lost.
  bool changed_meanwhile = false;
  ReplaceOptions options;
  options.allow_in_place = true;
  if (checked) {
    options.before_replace = [&]() -> Status {
      // A time that can't be read counts as a change: the save stops unless the baseline is
      // positively confirmed.
      auto again = path_utils::modified_ms(path);
      if (again && *again == args.expected_modified) return {};
      changed_meanwhile = true;
      return fail(kChangedOnDisk);
    };
  }
  if (auto written = replace_file_contents(path, args.text, options); !written) {
    // The flag tells a conflict from an ordinary write error. The texts are compared again,
    // because the other writer may have stored exactly this text, which is then a success.
    if (changed_meanwhile) return unchanged_or_conflict();
    return fail("failed to write file: " + written.error());
  }
  auto after = path_utils::modified_ms(path);
  if (!after) return std::move(after).take_error();
  return WriteMarkdownResult{lossy_utf8(path), *after};
}

Result<std::string> create_markdown_file(const std::string& path, const std::string& text) {
  // A path containing NUL skips these probes, since lstat takes a C string and would examine only
  // the part before the NUL.
  const bool exists = !has_nul(path) && (stat_path(path).has_value() || [&] {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;  // a dangling link is not followed, nor written through
  }());
  if (exists) return fail("file already exists");
  if (const std::string parent = parent_path(path); !parent.empty()) {
    if (auto made = create_directories(parent); !made) return fail("failed to create parent directory: " + made.error());
  }
  // Another process can create the file after the probe above. The exclusive create catches that,
  // and `existed` lets the late collision give the same message as the early one.
  bool existed = false;
  if (auto created = create_file_exclusive(path, text, &existed); !created) {
    if (existed) return fail("file already exists");
    return fail("failed to write file: " + created.error());
  }
  return lossy_utf8(path);
}

}  // namespace orvex::documents
