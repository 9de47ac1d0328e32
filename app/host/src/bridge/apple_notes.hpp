// The only code that touches the Notes database, and it only reads: every
// operation opens its own query-only connection and closes it before returning.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "bridge/notes_types.hpp"
#include "common/result.hpp"

namespace orvex::bridge {

// An open connection to the Notes database, closed with the object.
class NotesDb {
 public:
  explicit NotesDb(sqlite3* db) : db_(db) {}
  NotesDb(NotesDb&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }
  NotesDb& operator=(NotesDb&&) = delete;
  NotesDb(const NotesDb&) = delete;
  ~NotesDb() { if (db_ != nullptr) sqlite3_close_v2(db_); }
  sqlite3* get() const { return db_; }

 private:
  sqlite3* db_;
};

Result<NotesDb> open_notes_db();
Result<std::int64_t> ic_folder_entity_id(const NotesDb& db);
Result<std::vector<NotesFolder>> list_folders();
std::vector<BridgeFolderNode> build_folder_tree(std::vector<NotesFolder> folders);
std::set<std::string> collect_folder_descendants(const std::vector<std::string>& selected,
                                                 const std::vector<NotesFolder>& folders);
Result<std::vector<NotesNote>> list_notes_in_folders(const std::set<std::string>& folder_ids);
// The file holding an attachment below the Notes container's "Accounts" folder, or none.
std::optional<std::string> find_attachment_files(const std::string& identifier,
                                                 const std::optional<std::string>& preferred_name);
// None when the database can be opened and read, else what failed.
std::optional<std::string> notes_database_access_error();

// "file:" + the percent-encoded path + "?immutable=1".
std::string immutable_uri(const std::string& path);

}  // namespace orvex::bridge
