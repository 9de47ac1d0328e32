// Reading, saving and creating documents, storing attachments and reading
// files as data URLs. Plain functions that the commands of the same names call;
// each answers its record or the message string the front end shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"

namespace orvex::documents {

struct FileSnapshot {
  std::string path;
  std::string text;
  std::optional<std::uint64_t> modified;
  bool read_only = false;  // the owner-write bit is clear
};

// The start of a text document, for previews of a note that need only its beginning.
struct FileStart {
  std::string path;
  std::optional<std::string> text;  // none when the file was not read (its modified time was known)
  std::optional<std::uint64_t> modified;
  std::uint64_t size = 0;  // of the whole file, in bytes
  bool complete = false;   // `text` is the whole file
};

struct WriteMarkdownArgs {
  std::string path;
  std::string text;
  std::optional<std::uint64_t> expected_modified;
  bool overwrite = false;
};

struct WriteMarkdownResult {
  std::string path;
  std::optional<std::uint64_t> modified;
};

struct WriteAttachmentArgs {
  std::string directory;
  std::string file_name;
  std::vector<std::uint8_t> bytes;
};

struct WriteAttachmentResult {
  std::string path;
  std::string file_name;
};

struct FileDataUrlResult {
  std::string data_url;
  std::string mime_type;
};

// Files larger than this are not read as data URLs ("failed to read file: file too large").
inline constexpr std::size_t kMaxDataUrlBytes = 256u * 1024 * 1024;

Result<FileSnapshot> read_markdown_file(const std::string& path);

// At most the first `max_bytes` bytes of a text document, cut back to a whole character, with its
// modified time and size. Refuses what read_markdown_file refuses, with the same messages (the
// whole file must be UTF-8, so it is read through). When `known_modified` equals the file's
// modified time nothing is read and the answer has no text: the caller's copy is current.
Result<FileStart> read_markdown_file_start(const std::string& path, std::size_t max_bytes,
                                           std::optional<std::uint64_t> known_modified);

// Saves with the optimistic modified-time check: writes when `overwrite` is
// set, when no time is expected, or when the file's time still equals the
// expected one (checked again right before the new content replaces the old);
// otherwise succeeds without writing when the file already holds `text`, else
// fails with "file changed on disk". The new content replaces the old in one
// step, so a failed save leaves the note as it was.
Result<WriteMarkdownResult> write_markdown_file(const WriteMarkdownArgs& args);

// Creates a new file exclusively (never overwriting anything) with its missing parent folders.
Result<std::string> create_markdown_file(const std::string& path, const std::string& text);

// As create_markdown_file, for a note named by a link: fails with "path is outside the link
// folder" unless the note's parent folder, symbolic links resolved, lies inside `folder`'s.
Result<std::string> create_markdown_file_within(const std::string& path, const std::string& text, const std::string& folder);

Result<WriteAttachmentResult> write_attachment_file(const WriteAttachmentArgs& args);

// The attachment name that `file_name` is cleaned into, before numbering.
std::string sanitize_attachment_file_name(std::string_view file_name);
// Splits a cleaned name into its stem and its extension (with the dot).
std::pair<std::string, std::string> attachment_stem_and_extension(std::string_view name);

Result<FileDataUrlResult> read_file_data_url(const std::string& path);
std::string mime_type_for_path(std::string_view path);

// The records as JSON objects in field order.
OrderedJson to_json(const FileSnapshot& snapshot);
OrderedJson to_json(const FileStart& start);
OrderedJson to_json(const WriteMarkdownResult& result);
OrderedJson to_json(const WriteAttachmentResult& result);
OrderedJson to_json(const FileDataUrlResult& result);

}  // namespace orvex::documents
