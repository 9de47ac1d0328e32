/*
 * Reads folders, notes and attachment files from the Notes application's storage without writing
 * to it. A listing opens its own connection, looks up the number of the folder entity, maps folder
 * primary keys to identifiers and then reads the rows, because rows refer to folders by key while
 * the results use identifiers. The folder list feeds the tree and the descendant search, whose
 * identifier set is of the kind that selects notes. Rows pass through typed readers that record
 * the first mismatch, and one such error ends the whole listing.
 */
#include "bridge/apple_notes.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <unordered_map>

#include "bridge/paths.hpp"
#include "common/file_io.hpp"
#include "common/unicode.hpp"
#include "common/utf8.hpp"

namespace orvex::bridge {
namespace {

constexpr std::string_view kNotFound = "Apple Notes database was not found. Open Notes.app at least once.";
// Levels 0 to 64 are built, so folders nested deeper than 65 levels are left out of the tree.
constexpr int kMaxTreeDepth = 64;

constexpr const char* kEntityQuery = "SELECT Z_ENT FROM Z_PRIMARYKEY WHERE Z_NAME = 'ICFolder'";
// NULL identifiers are filtered out because the reader treats NULL as an error, which would fail
// the whole map.
constexpr const char* kKeyMapQuery =
    "SELECT Z_PK, ZIDENTIFIER FROM ZICCLOUDSYNCINGOBJECT WHERE Z_ENT = ?1 AND ZIDENTIFIER IS NOT NULL";
constexpr const char* kFolderQuery =
    "SELECT ZIDENTIFIER, COALESCE(ZTITLE2, ZTITLE1), ZPARENT, ZMARKEDFORDELETION, ZFOLDERTYPE FROM "
    "ZICCLOUDSYNCINGOBJECT WHERE Z_ENT = ?1 AND (ZTITLE2 IS NOT NULL OR ZTITLE1 IS NOT NULL)";
// The body is reached either through the note's ZNOTEDATA key or through a data row pointing back
// by ZNOTE, the first taking precedence. Left joins keep notes that have no data row; their body
// is NULL. Columns 0 to 7 are read by index in list_notes_in_folders, so the order matters.
constexpr const char* kNoteQuery =
    "SELECT c.ZIDENTIFIER, c.ZTITLE1, c.ZFOLDER, c.ZMODIFICATIONDATE1, c.ZMARKEDFORDELETION, "
    "c.ZCRYPTOITERATIONCOUNT, c.ZSNIPPET, COALESCE(d.ZDATA, d2.ZDATA) FROM ZICCLOUDSYNCINGOBJECT c LEFT JOIN "
    "ZICNOTEDATA d ON d.Z_PK = c.ZNOTEDATA LEFT JOIN ZICNOTEDATA d2 ON d2.ZNOTE = c.Z_PK WHERE c.ZTITLE1 IS NOT NULL";

// Error texts of one statement: when it cannot be prepared, bound, or a row read.
struct StatementTexts {
  std::string_view prepare, bind, row;
};
constexpr StatementTexts kFolderKeyTexts{"pk map query failed: ", "pk map read failed: ", "pk row failed: "};
constexpr StatementTexts kFolderTexts{"folder query failed: ", "folder query read failed: ", "folder row failed: "};
constexpr StatementTexts kNoteKeyTexts{"folder pk query failed: ", "folder pk read failed: ", "folder pk row failed: "};
constexpr StatementTexts kNoteTexts{"notes query failed: ", "notes query read failed: ", "note row failed: "};

// Owns one prepared statement. A move empties the source, so the statement is finalised once;
// finalising null does nothing. Statements are declared after their connection, so they are
// destroyed before it.
class Statement {
 public:
  Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
  Statement(Statement&& o) noexcept : stmt_(o.stmt_) { o.stmt_ = nullptr; }
  Statement(const Statement&) = delete;
  ~Statement() { sqlite3_finalize(stmt_); }
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_;
};

const char* type_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    case SQLITE_BLOB: return "Blob";
    default: return "Null";
  }
}

// Column readers that refuse what the column may not hold, instead of converting it.
class Row {
 public:
  explicit Row(sqlite3_stmt* stmt) : stmt_(stmt) {}

  // The first problem met in this row. The readers go on with default values after it, so a
  // callback has to test it before using what it read.
  std::optional<std::string> error;

  std::string text(int i) {
    auto value = optional_text(i);
    if (!value && !error) error = mismatch(i, "Text");
    return value.value_or(std::string());
  }
  std::optional<std::string> optional_text(int i) {
    // The type is asked before the value is fetched, because SQLite may convert a value on
    // fetching and its type is then no longer defined.
    const int type = sqlite3_column_type(stmt_, i);
    if (type == SQLITE_NULL) return std::nullopt;
    if (type != SQLITE_TEXT) return note_error(mismatch(i, "Text")), std::nullopt;
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
    // The length comes from SQLite, so text with embedded NUL bytes is kept whole; it is asked
    // after the text, when it refers to the UTF-8 form.
    std::string value(data == nullptr ? "" : data, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i)));
    if (!is_valid_utf8(value)) return note_error("Invalid UTF-8 text at index: " + std::to_string(i)), std::nullopt;
    return value;
  }
  std::optional<std::int64_t> optional_integer(int i) {
    const int type = sqlite3_column_type(stmt_, i);
    if (type == SQLITE_NULL) return std::nullopt;
    if (type != SQLITE_INTEGER) return note_error(mismatch(i, "Integer")), std::nullopt;
    return sqlite3_column_int64(stmt_, i);
  }
  std::int64_t integer(int i) {
    auto value = optional_integer(i);
    if (!value && !error) error = mismatch(i, "Integer");
    return value.value_or(0);
  }
  std::optional<double> optional_date(int i) {
    const int type = sqlite3_column_type(stmt_, i);
    if (type == SQLITE_NULL) return std::nullopt;
    if (type != SQLITE_INTEGER && type != SQLITE_FLOAT) return note_error(mismatch(i, "Real")), std::nullopt;
    return sqlite3_column_double(stmt_, i);
  }
  std::optional<std::string> optional_blob(int i) {
    const int type = sqlite3_column_type(stmt_, i);
    if (type == SQLITE_NULL) return std::nullopt;
    if (type != SQLITE_BLOB) return note_error(mismatch(i, "Blob")), std::nullopt;
    const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, i));
    // SQLite gives a null pointer for a zero-length blob, which becomes an empty string, distinct
    // from the nullopt of a NULL column.
    return std::string(data == nullptr ? "" : data, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i)));
  }

 private:
  std::string mismatch(int i, const char* wanted) const {
    const char* name = sqlite3_column_name(stmt_, i);
    return "Invalid column type " + std::string(type_name(sqlite3_column_type(stmt_, i))) + " at index: " +
           std::to_string(i) + ", name: " + (name ? name : "?") + " (expected " + wanted + ")";
  }
  void note_error(std::string text) {
    if (!error) error = std::move(text);
  }
  sqlite3_stmt* stmt_;
};

std::string db_message(sqlite3* db) { return sqlite3_errmsg(db); }

Result<Statement> prepare(const NotesDb& db, const char* sql, std::string_view failure) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db.get(), sql, -1, &stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return fail(std::string(failure) + db_message(db.get()));
  }
  return Statement(stmt);
}

// Runs `stmt`, calling `read(row)` for each row; the first failure ends it with `failure` + the reason.
template <class Read>
Status each_row(const NotesDb& db, const Statement& stmt, std::string_view failure, Read&& read) {
  while (true) {
    const int step = sqlite3_step(stmt.get());
    if (step == SQLITE_DONE) return {};
    if (step != SQLITE_ROW) return fail(std::string(failure) + db_message(db.get()));
    // A fresh Row per step keeps errors from carrying over. The readers return copies, so values
    // kept by `read` outlive the next step.
    Row row(stmt.get());
    read(row);
    if (row.error) return fail(std::string(failure) + *row.error);
  }
}

Result<sqlite3*> open_with(const std::string& target, int flags) {
  sqlite3* db = nullptr;
  const int status = sqlite3_open_v2(target.c_str(), &db, flags, nullptr);
  if (status == SQLITE_OK) return db;
  // SQLite usually hands back a handle even when opening fails; its message has to be read before
  // the handle is closed. Without a handle, the status code supplies the text.
  std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(status);
  sqlite3_close_v2(db);
  return fail(message);
}

// Primary key -> identifier of every folder row (`wanted` empty: all of them).
Result<std::unordered_map<std::int64_t, std::string>> folder_keys(const NotesDb& db, std::int64_t entity,
                                                                   const StatementTexts& texts,
                                                                   const std::set<std::string>* wanted) {
  auto stmt = prepare(db, kKeyMapQuery, texts.prepare);
  if (!stmt) return std::move(stmt).take_error();
  if (sqlite3_bind_int64(stmt->get(), 1, entity) != SQLITE_OK) {
    return fail(std::string(texts.bind) + db_message(db.get()));
  }
  std::unordered_map<std::int64_t, std::string> keys;
  auto read = each_row(db, *stmt, texts.row, [&](Row& row) {
    const std::int64_t key = row.integer(0);
    std::string id = row.text(1);
    if (row.error) return;
    // A null `wanted` keeps each row; otherwise the set filters, and an empty set would keep none.
    if (wanted == nullptr || wanted->contains(id)) keys.emplace(key, std::move(id));
  });
  if (!read) return std::move(read).take_error();
  return keys;
}

// Accepts a name that stays one path component: a slash or ".." would lead out of the folder it is
// joined to, and a NUL would cut the path short in system calls.
bool usable_single_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos && !has_nul(name);
}

// A folder that cannot be opened looks like an empty one. Names come in directory order, unsorted.
std::vector<std::string> list_dir(const std::string& path) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

// Builds the nodes under `parent`, nullopt standing for the top level, and recurses for their
// children. Names are lower-cased once before the sort; being stable, it keeps folders with equal
// keys in query order. `tree_parent` has an entry for each grouped folder, so at() finds one.
std::vector<BridgeFolderNode> walk_tree(const std::map<std::optional<std::string>, std::vector<const NotesFolder*>>& groups,
                                        const std::unordered_map<std::string, std::optional<std::string>>& tree_parent,
                                        const std::optional<std::string>& parent, int depth) {
  std::vector<BridgeFolderNode> nodes;
  if (depth > kMaxTreeDepth) return nodes;
  auto it = groups.find(parent);
  if (it == groups.end()) return nodes;
  std::vector<std::pair<std::string, const NotesFolder*>> ordered;
  for (const NotesFolder* folder : it->second) ordered.emplace_back(unicode_lower(folder->name), folder);
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [key, folder] : ordered) {
    BridgeFolderNode node;
    node.id = folder->identifier;
    node.name = folder->name;
    node.parent_id = tree_parent.at(folder->identifier);
    node.children = walk_tree(groups, tree_parent, folder->identifier, depth + 1);
    nodes.push_back(std::move(node));
  }
  return nodes;
}

bool is_ascii_alnum_char(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string error_kind(int error) {
  switch (error) {
    case EACCES: case EPERM: return "PermissionDenied";
    case ENOENT: return "NotFound";
    case EISDIR: return "IsADirectory";
    case ENOTDIR: return "NotADirectory";
    default: return "Other";
  }
}

}  // namespace

// Percent-encodes bytes outside the unreserved set and "/", since a "?" or "#" in the path would
// otherwise end it. "/a b" gives "file:/a%20b?immutable=1": the space is 0x20, digits 2 and 0. The
// parameter tells SQLite that the file will not change, so it uses neither locks nor the
// write-ahead log.
std::string immutable_uri(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (unsigned char c : lossy_utf8(path)) {
    if (is_ascii_alnum_char(c) || c == '-' || c == '.' || c == '/' || c == '_' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri + "?immutable=1";
}

// The Notes database is another application's: it is opened read-only (never
// read-write, which could checkpoint its journal) and every connection is query-only.
Result<NotesDb> open_notes_db() {
  const std::string path = notes_database_path();
  if (!stat_path(path)) return fail(std::string(kNotFound));
  auto db = open_with(path, SQLITE_OPEN_READONLY);
  if (!db) {
    // A second attempt for when the plain open fails. If this one fails too, the first error is
    // the one reported.
    auto immutable = open_with(immutable_uri(path), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
    if (!immutable) {
      return fail("failed to open NoteStore.sqlite (Full Disk Access may be required): " + db.error());
    }
    db = std::move(immutable);
  }
  NotesDb connection(*db);
  sqlite3_extended_result_codes(connection.get(), 1);
  // Waits up to five seconds for a lock held by another process, instead of failing at once.
  sqlite3_busy_timeout(connection.get(), 5000);
  sqlite3_exec(connection.get(), "PRAGMA query_only = 1", nullptr, nullptr, nullptr);
  return connection;
}

Result<std::int64_t> ic_folder_entity_id(const NotesDb& db) {
  constexpr std::string_view kFailed = "ICFolder entity lookup failed: ";
  auto stmt = prepare(db, kEntityQuery, kFailed);
  if (!stmt) return std::move(stmt).take_error();
  // One step is enough: the first row is taken, and no row is an error, since the folder queries
  // cannot be bound without the number.
  const int step = sqlite3_step(stmt->get());
  if (step == SQLITE_DONE) return fail(std::string(kFailed) + "Query returned no rows");
  if (step != SQLITE_ROW) return fail(std::string(kFailed) + db_message(db.get()));
  Row row(stmt->get());
  const std::int64_t entity = row.integer(0);
  if (row.error) return fail(std::string(kFailed) + *row.error);
  return entity;
}

Result<std::vector<NotesFolder>> list_folders() {
  auto db = open_notes_db();
  if (!db) return std::move(db).take_error();
  auto entity = ic_folder_entity_id(*db);
  if (!entity) return std::move(entity).take_error();
  // Covers folders that are filtered out below too, so a parent identifier may name a folder
  // absent from the result; build_folder_tree allows for that.
  auto keys = folder_keys(*db, *entity, kFolderKeyTexts, nullptr);
  if (!keys) return std::move(keys).take_error();

  auto stmt = prepare(*db, kFolderQuery, kFolderTexts.prepare);
  if (!stmt) return std::move(stmt).take_error();
  if (sqlite3_bind_int64(stmt->get(), 1, *entity) != SQLITE_OK) {
    return fail(std::string(kFolderTexts.bind) + db_message(db->get()));
  }
  std::vector<NotesFolder> folders;
  std::set<std::string> seen;
  auto read = each_row(*db, *stmt, kFolderTexts.row, [&](Row& row) {
    NotesFolder folder;
    folder.identifier = row.text(0);
    folder.name = row.text(1);
    const auto parent = row.optional_integer(2);
    const auto deleted = row.optional_integer(3);
    const auto type = row.optional_integer(4);
    if (row.error) return;
    if ((deleted && *deleted != 0) || (type && (*type == 1 || *type == 3))) return;
    if (parent) {
      if (auto it = keys->find(*parent); it != keys->end()) folder.parent_identifier = it->second;
    }
    // Comes after the filter, so a skipped row does not take the identifier from a later one;
    // among kept duplicates the first wins.
    if (!seen.insert(folder.identifier).second) return;
    folders.push_back(std::move(folder));
  });
  if (!read) return std::move(read).take_error();
  return folders;
}

// `groups` holds pointers into `folders`, so the vector must stay unchanged until the walk has
// copied names and identifiers.
std::vector<BridgeFolderNode> build_folder_tree(std::vector<NotesFolder> folders) {
  std::set<std::string> ids;
  for (const NotesFolder& f : folders) ids.insert(f.identifier);
  std::unordered_map<std::string, std::optional<std::string>> tree_parent;
  std::map<std::optional<std::string>, std::vector<const NotesFolder*>> groups;
  for (const NotesFolder& f : folders) {
    std::optional<std::string> parent;
    // A parent outside the list makes the folder a top-level one with an empty parent_id;
    // otherwise the walk from the top would not reach it.
    if (f.parent_identifier && ids.contains(*f.parent_identifier)) parent = f.parent_identifier;
    tree_parent.emplace(f.identifier, parent);
    groups[parent].push_back(&f);
  }
  return walk_tree(groups, tree_parent, std::nullopt, 0);
}

// The result contains the selected identifiers themselves, even ones with no folder behind them,
// plus what lies below.
std::set<std::string> collect_folder_descendants(const std::vector<std::string>& selected,
                                                 const std::vector<NotesFolder>& folders) {
  std::unordered_map<std::string, std::vector<const std::string*>> children;
  for (const NotesFolder& f : folders) {
    if (f.parent_identifier) children[*f.parent_identifier].push_back(&f.identifier);
  }
  std::vector<std::string> stack(selected.begin(), selected.end());
  std::set<std::string> result;
  while (!stack.empty()) {
    std::string id = std::move(stack.back());
    stack.pop_back();
    // An identifier is expanded once, so the walk ends even if folders name each other as parent:
    // after A and B, the second A is skipped.
    if (!result.insert(id).second) continue;
    if (auto it = children.find(id); it != children.end()) {
      for (const std::string* child : it->second) stack.push_back(*child);
    }
  }
  return result;
}

Result<std::vector<NotesNote>> list_notes_in_folders(const std::set<std::string>& folder_ids) {
  std::vector<NotesNote> notes;
  // Returns before the database is opened, so an empty selection cannot fail.
  if (folder_ids.empty()) return notes;
  auto db = open_notes_db();
  if (!db) return std::move(db).take_error();
  auto entity = ic_folder_entity_id(*db);
  if (!entity) return std::move(entity).take_error();
  auto keys = folder_keys(*db, *entity, kNoteKeyTexts, &folder_ids);
  if (!keys) return std::move(keys).take_error();
  if (keys->empty()) return notes;

  auto stmt = prepare(*db, kNoteQuery, kNoteTexts.prepare);
  if (!stmt) return std::move(stmt).take_error();
  if (sqlite3_bind_parameter_count(stmt->get()) != 0) {
    return fail(std::string(kNoteTexts.bind) + "the statement expects parameters");
  }
  auto read = each_row(*db, *stmt, kNoteTexts.row, [&](Row& row) {
    NotesNote note;
    note.identifier = row.text(0);
    auto title = row.optional_text(1);
    const auto folder = row.optional_integer(2);
    const auto date = row.optional_date(3);
    const auto deleted = row.optional_integer(4);
    const auto crypto = row.optional_integer(5);
    note.snippet = row.optional_text(6);
    note.body = row.optional_blob(7);
    // Notes without a folder are dropped here and those outside the wanted folders just below, as
    // the query itself does not filter by folder.
    if (row.error || !folder || (deleted && *deleted != 0)) return;
    auto it = keys->find(*folder);
    if (it == keys->end()) return;
    note.folder_identifier = it->second;
    note.title = title.value_or(std::string());
    // Gives Unix seconds. Values up to 1e9 count from 2001-01-01 UTC, which is 978307200 seconds
    // after 1970: 700000000 becomes 1678307200. A larger value, such as 1700000000, is kept as it
    // is; a missing date gives 0.
    note.modified = !date ? 0 : *date > 1e9 ? *date : *date + 978307200.0;
    note.locked = crypto && *crypto > 0;
    notes.push_back(std::move(note));
  });
  if (!read) return std::move(read).take_error();
  return notes;
}

// Searches the Media folder of one account after another for a folder named by the identifier,
// then its subfolders, and stops at the first hit. Within a subfolder the preferred name is tried
// before the other files.
std::optional<std::string> find_attachment_files(const std::string& identifier,
                                                 const std::optional<std::string>& preferred_name) {
  if (!usable_single_name(identifier)) return std::nullopt;
  const std::optional<std::string> preferred =
      preferred_name && usable_single_name(*preferred_name) ? preferred_name : std::nullopt;
  const std::string accounts = join_path(notes_group_folder(), "Accounts");
  for (const std::string& account : list_dir(accounts)) {
    const std::string media = join_path(join_path(accounts, account), "Media");
    const std::string folder = join_path(media, identifier);
    if (!is_directory(media) || !is_directory(folder)) continue;
    for (const std::string& sub : list_dir(folder)) {
      const std::string sub_path = join_path(folder, sub);
      if (!is_directory(sub_path)) continue;
      if (preferred) {
        const std::string candidate = join_path(sub_path, *preferred);
        if (is_regular_file(candidate)) return candidate;
      }
      for (const std::string& file : list_dir(sub_path)) {
        const std::string candidate = join_path(sub_path, file);
        if (is_regular_file(candidate)) return candidate;
      }
    }
  }
  return std::nullopt;
}

std::optional<std::string> notes_database_access_error() {
  const std::string path = notes_database_path();
  if (!stat_path(path)) return "NoteStore.sqlite not found at " + path;
  // A plain open comes first because it yields an errno, which tells denied access from other
  // causes. O_NONBLOCK keeps it from hanging if the path is not an ordinary file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // Saved at once, before another call can change errno.
    const int error = errno;
    return "open(NoteStore.sqlite) denied: " + errno_message(error) + " (kind: " + error_kind(error) + ")";
  }
  ::close(fd);
  auto db = open_notes_db();
  if (!db) return db.error();
  sqlite3_stmt* stmt = nullptr;
  std::optional<std::string> problem;
  // Opening a connection may not touch the file's content, so a real read is made; an empty schema
  // table is reported as a failure as well.
  if (sqlite3_prepare_v2(db->get(), "SELECT 1 FROM sqlite_master LIMIT 1", -1, &stmt, nullptr) != SQLITE_OK) {
    problem = "sqlite read failed: " + db_message(db->get());
  } else {
    const int step = sqlite3_step(stmt);
    if (step == SQLITE_DONE) problem = "sqlite read failed: Query returned no rows";
    else if (step != SQLITE_ROW) problem = "sqlite read failed: " + db_message(db->get());
  }
  sqlite3_finalize(stmt);
  return problem;
}

}  // namespace orvex::bridge
