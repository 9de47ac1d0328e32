// Test fixtures for the notes bridge: note bodies in the stored wire format,
// and Notes databases with their attachment folders, written deterministically
// (the same scenario twice gives the same bytes). Test support only; not shipped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace orvex::notes_fixture {

// ---- wire-format builders ----
namespace pb {
std::string varint(std::uint64_t value);
std::string key(std::uint32_t field, std::uint32_t wire_type);
std::string vint(std::uint32_t field, std::uint64_t value);
std::string len(std::uint32_t field, std::string_view payload);
}  // namespace pb

struct AttachmentSpec {
  std::string identifier;
  std::optional<std::string> uti;
  std::optional<std::string> name;
};

struct RunSpec {
  std::uint32_t length = 0;
  std::optional<std::uint32_t> style;  // paragraph style
  bool done = false;                   // checklist ticked (with a style)
  std::optional<std::uint32_t> style_bits;
  std::optional<std::string> font;
  bool underline = false;
  bool strikethrough = false;
  std::optional<std::string> link;
  std::optional<AttachmentSpec> attachment;
};

std::string run_message(const RunSpec& run);
// A Note message: the text as field 2, each run as field 5.
std::string note_message(std::string_view text, const std::vector<RunSpec>& runs);
// A Document message holding one or more Note messages (field 3).
std::string document_message(const std::vector<std::string>& notes);
// The common stored layout: a NoteStore message whose field 2 is the Document.
std::string note_store_message(std::string_view document);
// A modern container of entries, each with its Note as field 3.
std::string modern_message(const std::vector<std::string>& entries);

std::string gzip(std::string_view bytes);
// A gzip stream of `count` zero bytes, made without holding them in memory.
std::string gzip_zeros(std::size_t count);
std::string zlib(std::string_view bytes);

// A whole stored body: text and runs in the common layout, gzip-compressed.
std::string stored_body(std::string_view text, const std::vector<RunSpec>& runs);
// A note body of a heading line (the title) and plain text.
std::string simple_body(std::string_view title, std::string_view body_text);

// ---- databases ----
struct FolderRow {
  std::int64_t pk = 0;
  std::optional<std::string> identifier;
  std::optional<std::string> title1;
  std::optional<std::string> title2;
  std::optional<std::int64_t> parent;
  std::optional<std::int64_t> deleted;
  std::optional<std::int64_t> type;
};

struct NoteRow {
  std::int64_t pk = 0;
  std::optional<std::string> identifier;
  std::optional<std::string> title;
  std::optional<std::int64_t> folder;
  std::optional<double> modified;
  std::optional<std::int64_t> deleted;
  std::optional<std::int64_t> crypto_iterations;
  std::optional<std::string> snippet;
  std::optional<std::string> body;
  // The data row is found only through its back reference (ZNOTE), not ZNOTEDATA.
  bool body_by_back_reference = false;
};

// The Notes group folder below `home`.
std::string notes_folder(const std::string& home);
std::string database_path(const std::string& home);

// Writes a database with the given rows (replacing one that exists); `folder_entity` is ICFolder's number.
// Answers an error text, empty on success.
std::string write_database(const std::string& path, const std::vector<FolderRow>& folders,
                           const std::vector<NoteRow>& notes, std::int64_t folder_entity = 14);

// Scenario names: "full", "hostile", "bulk", and the error databases "no-icfolder",
// "folder-null-id", "note-bad-type", "no-notedata-table", "garbage", "empty".
// `version` 2 of "full" changes one note's body and removes another.
// Answers an error text, empty on success.
std::string write_scenario(const std::string& home, std::string_view scenario, int version = 1);

// Changes one note's body in an existing database, as the Notes application would.
std::string update_note_body(const std::string& home, std::string_view identifier, std::string_view body,
                             double modified);

// A second program holding the database open in WAL mode, as the Notes
// application does: while it stays open, commits (its own and others') stay in
// the WAL file, never checkpointed into the database. It never waits for a lock.
// (Another connection that closes while this one holds no transaction folds the
// WAL back, so commits meant to stay in the WAL go through this one.)
class WalWriter {
 public:
  explicit WalWriter(const std::string& home);
  ~WalWriter();
  WalWriter(const WalWriter&) = delete;
  WalWriter& operator=(const WalWriter&) = delete;
  // Each answers an error text, empty on success.
  const std::string& open_error() const { return open_error_; }
  std::string exec(const std::string& sql);
  // As the free function below, through this connection.
  std::string update_note_body(std::string_view identifier, std::string_view body, double modified);

 private:
  ::sqlite3* db_ = nullptr;
  std::string open_error_;
};

// Folder and note identifiers of the full scenario that tests refer to.
inline constexpr std::string_view kWorkFolder = "F-WORK";
inline constexpr std::string_view kProjectsFolder = "F-PROJ";
inline constexpr std::string_view kPersonalFolder = "F-PERS";
inline constexpr std::string_view kWelcomeNote = "N-WELCOME";

}  // namespace orvex::notes_fixture
