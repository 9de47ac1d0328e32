/*
 * Builds throwaway note databases under a given home folder, so tests can read known content
 * without a real account. Note text and its style runs are encoded as nested protobuf messages,
 * compressed, and stored as blobs in a SQLite file beside folder and note rows. write_scenario
 * picks a data set by name, fills in row lists and passes them to write_database, which replaces
 * the old file in one transaction. Later edits go through update_note_body, or through WalWriter,
 * which keeps its connection open between changes. Functions that touch the disk answer an empty
 * string on success and an error text otherwise.
 */
#include "notes_fixture/notes_fixture.hpp"

#include <sqlite3.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace orvex::notes_fixture {
namespace fs = std::filesystem;

namespace pb {
// Emits seven bits at a time, lowest first, with the high bit set while more bytes follow. 300
// leaves 0x2C with 2 still to come, so the bytes are 0xAC 0x02. Testing at the end of the loop
// gives zero its one required byte.
std::string varint(std::uint64_t value) {
  std::string out;
  do {
    unsigned char byte = value & 0x7F;
    value >>= 7;
    if (value != 0) byte |= 0x80;
    out += static_cast<char>(byte);
  } while (value != 0);
  return out;
}
// The field number is widened to 64 bits before the shift so that its top three bits are not lost.
// Field 12 with wire type 2 gives 98, one byte; from field 16 on the key takes two.
std::string key(std::uint32_t field, std::uint32_t wire_type) { return varint((std::uint64_t{field} << 3) | wire_type); }
std::string vint(std::uint32_t field, std::uint64_t value) { return key(field, 0) + varint(value); }
// The prefix counts bytes, not characters, and the payload may be text or an already encoded
// message, which is how the messages below are nested.
std::string len(std::uint32_t field, std::string_view payload) {
  return key(field, 2) + varint(payload.size()) + std::string(payload);
}
}  // namespace pb

// Encodes one style run. Optional parts that are unset are left out entirely, so a reader can tell
// a missing field from one holding zero.
std::string run_message(const RunSpec& run) {
  std::string out = pb::vint(1, run.length);
  if (run.style) {
    std::string paragraph = pb::vint(1, *run.style);
    // Style 103 is the one style that carries a nested done flag. The flag is written as an
    // explicit 0 when not done, rather than omitted.
    if (*run.style == 103) paragraph += pb::len(5, pb::len(1, "uuid") + pb::vint(2, run.done ? 1 : 0));
    out += pb::len(2, paragraph);
  }
  if (run.font) out += pb::len(3, pb::len(1, *run.font));
  if (run.style_bits) out += pb::vint(5, *run.style_bits);
  if (run.underline) out += pb::vint(6, 1);
  if (run.strikethrough) out += pb::vint(7, 1);
  if (run.link) out += pb::len(9, *run.link);
  if (run.attachment) {
    std::string a = pb::len(1, run.attachment->identifier);
    if (run.attachment->uti) a += pb::len(2, *run.attachment->uti);
    if (run.attachment->name) a += pb::len(3, *run.attachment->name);
    out += pb::len(12, a);
  }
  return out;
}

// The text is stored once and the runs follow in text order. A run holds a length but no offset,
// so its position is the sum of the lengths before it; reordering runs or changing one length
// shifts the styling of everything after it.
std::string note_message(std::string_view text, const std::vector<RunSpec>& runs) {
  std::string out = pb::len(2, text);
  for (const RunSpec& run : runs) out += pb::len(5, run_message(run));
  return out;
}

// The two leading zero fields are written out explicitly, and each already encoded note becomes
// one repeated field 3.
std::string document_message(const std::vector<std::string>& notes) {
  std::string out = pb::vint(1, 0) + pb::vint(2, 0);
  for (const std::string& note : notes) out += pb::len(3, note);
  return out;
}

std::string note_store_message(std::string_view document) { return pb::vint(1, 0) + pb::len(2, document); }

// An alternative layout without the document level: each note sits in its own field 2 entry,
// behind a field 1 set to 1, instead of sharing one enclosing document.
std::string modern_message(const std::vector<std::string>& entries) {
  std::string out;
  for (const std::string& note : entries) out += pb::len(2, pb::vint(1, 1) + pb::len(3, note));
  return out;
}

namespace {

// The window bits choose the container: 15 gives a zlib header and trailer, and adding 16 to make
// 31 gives gzip. Everything is compressed in a single call, so the output must be large enough
// from the start.
std::string deflate_with(std::string_view bytes, int window_bits) {
  z_stream stream{};
  deflateInit2(&stream, 6, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY);
  // The bound depends on the level and container set by deflateInit2, so it has to be asked for
  // after that call. It is an upper limit, and the string is cut to the real size afterwards.
  std::string out(deflateBound(&stream, bytes.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

}  // namespace

std::string gzip(std::string_view bytes) { return deflate_with(bytes, 31); }

// Compresses `count` zero bytes by feeding the same 1 MiB block again and again, so the full
// uncompressed size is never held in memory.
std::string gzip_zeros(std::size_t count) {
  z_stream stream{};
  deflateInit2(&stream, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  static const std::string zeros(1u << 20, '\0');
  std::string out;
  char buffer[1 << 16];
  std::size_t left = count;
  int flush = Z_NO_FLUSH;
  // The body runs at least once, so a count of zero still produces a complete, empty gzip stream.
  // Z_FINISH goes with the last chunk, which is the one that brings `left` to zero.
  do {
    const std::size_t chunk = std::min(left, zeros.size());
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    stream.avail_in = static_cast<uInt>(chunk);
    left -= chunk;
    flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    // A completely filled buffer may mean that more output is waiting, so deflate is called again
    // until it leaves room. Moving on earlier would replace input that had not been consumed yet.
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer);
      stream.avail_out = sizeof buffer;
      deflate(&stream, flush);
      out.append(buffer, sizeof buffer - stream.avail_out);
    } while (stream.avail_out == 0);
  } while (flush != Z_FINISH);
  deflateEnd(&stream);
  return out;
}
std::string zlib(std::string_view bytes) { return deflate_with(bytes, 15); }

// Wraps from the inside out: note, document, store, then gzip. The result is what goes into the
// ZDATA column.
std::string stored_body(std::string_view text, const std::vector<RunSpec>& runs) {
  return gzip(note_store_message(document_message({note_message(text, runs)})));
}

std::string notes_folder(const std::string& home) {
  return (fs::path(home) / "Library/Group Containers/group.com.apple.notes").string();
}
std::string database_path(const std::string& home) { return notes_folder(home) + "/NoteStore.sqlite"; }

namespace {

// Folders and notes share ZICCLOUDSYNCINGOBJECT and are told apart by Z_ENT, so their Z_PK values
// must not overlap. The scenarios keep them in separate ranges, for example folders 1 to 16 and
// notes from 100 in the full one.
constexpr const char* kSchema = R"(
CREATE TABLE Z_PRIMARYKEY (Z_ENT INTEGER PRIMARY KEY, Z_NAME VARCHAR, Z_SUPER INTEGER, Z_MAX INTEGER);
CREATE TABLE ZICCLOUDSYNCINGOBJECT (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER,
  ZIDENTIFIER VARCHAR, ZTITLE1 VARCHAR, ZTITLE2 VARCHAR, ZPARENT INTEGER, ZMARKEDFORDELETION INTEGER,
  ZFOLDERTYPE INTEGER, ZFOLDER INTEGER, ZMODIFICATIONDATE1 TIMESTAMP, ZCRYPTOITERATIONCOUNT INTEGER,
  ZSNIPPET VARCHAR, ZNOTEDATA INTEGER);
CREATE TABLE ZICNOTEDATA (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZNOTE INTEGER, ZDATA BLOB);
)";

// Owns one connection for its scope. Opening does not throw: a failure is left in `error`, which
// callers can check before using the connection.
class Db {
 public:
  // The default flags create a missing file. Callers that change an existing database pass
  // SQLITE_OPEN_READWRITE alone, so a missing file is an error and not a new empty database.
  explicit Db(const std::string& path, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) {
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) error = sqlite3_errmsg(db_);
    // The program may be reading the database (a pass under way): wait for its read to end.
    sqlite3_busy_timeout(db_, 10000);
  }
  ~Db() { sqlite3_close_v2(db_); }
  bool exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      // The message belongs to SQLite and is copied into the string before it is freed.
      error = message ? message : "exec failed";
      sqlite3_free(message);
      return false;
    }
    return true;
  }
  sqlite3* get() { return db_; }
  std::string error;

 private:
  sqlite3* db_ = nullptr;
};

// An absent value becomes NULL, which is distinct from an empty string. Passing the length keeps
// embedded zero bytes, such as the eight-byte folder title in the hostile scenario, and
// SQLITE_TRANSIENT makes SQLite take its own copy.
void bind_text(sqlite3_stmt* s, int i, const std::optional<std::string>& v) {
  if (v) sqlite3_bind_text(s, i, v->data(), static_cast<int>(v->size()), SQLITE_TRANSIENT);
  else sqlite3_bind_null(s, i);
}
void bind_int(sqlite3_stmt* s, int i, const std::optional<std::int64_t>& v) {
  if (v) sqlite3_bind_int64(s, i, *v);
  else sqlite3_bind_null(s, i);
}

// A failure to create the parent folders is not reported separately; it shows up when the file
// cannot be opened. Existing content is replaced, and empty `bytes` leaves an empty file.
std::string write_file(const fs::path& path, std::string_view bytes) {
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return out ? "" : "cannot write " + path.string();
}

// Padding to four digits, as in BULK-F-0007, makes text order match number order up to 9999.
std::string folder_id(int i) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "BULK-F-%04d", i);
  return buffer;
}

// Deterministic prose for the bulk scenario.
std::string prose(std::uint32_t seed, std::size_t bytes) {
  static constexpr const char* kWords[] = {"notes", "mirror", "folder", "quick", "brown", "fox", "garden",
                                           "plan",  "meeting", "idea",  "draft", "river", "light", "stone"};
  std::string out;
  // The unsigned arithmetic wraps by definition, so a seed gives the same text on every platform
  // and run.
  std::uint32_t state = seed * 2654435761u + 1;
  while (out.size() < bytes) {
    state = state * 1664525u + 1013904223u;
    // The 14 is the number of entries in kWords and has to change with it. The index comes from
    // higher bits because the low bits of this kind of generator repeat quickly.
    out += kWords[(state >> 16) % 14];
    out += ((state >> 8) % 11 == 0) ? ".\n" : " ";
  }
  // Whole words are appended, so the text can exceed `bytes` by up to eight: the longest word plus
  // a full stop and newline, added one byte short of the target.
  return out;
}

// Gives the title line style 1 and leaves the rest unstyled. The extra one covers the newline, so
// "Plan" and "first" give runs of 5 and 5 over ten characters. Sizes are bytes, so both parts must
// be ASCII for the runs to line up.
std::vector<RunSpec> heading_runs(std::string_view title_line, std::string_view rest) {
  return {RunSpec{static_cast<std::uint32_t>(title_line.size() + 1), 1},
          RunSpec{static_cast<std::uint32_t>(rest.size())}};
}

}  // namespace

std::string simple_body(std::string_view title, std::string_view body_text) {
  const std::string text = std::string(title) + "\n" + std::string(body_text);
  return stored_body(text, heading_runs(title, body_text));
}

namespace {

std::string write_full(const std::string& home) {
  // Besides ordinary nesting, the rows cover a repeated identifier (keys 1 and 10), a folder
  // without a title, a child of a deleted folder, siblings whose names differ in case alone, a
  // two-folder cycle (14 and 15) and a folder that is its own parent.
  std::vector<FolderRow> folders = {
      {1, "F-WORK", "Old", "Work"},
      {2, "F-PROJ", "Projects", std::nullopt, 1},
      {3, "F-PERS", "Personal"},
      {4, "F-NONAME"},
      {5, "F-DEL", "Trash me", std::nullopt, std::nullopt, 1},
      {6, "F-ORPHAN", "Orphan", std::nullopt, 5},
      {7, "F-SMART", "Smart", std::nullopt, std::nullopt, std::nullopt, 1},
      {8, "F-T3", "Type three", std::nullopt, std::nullopt, std::nullopt, 3},
      {9, "F-T2", "Type two", std::nullopt, std::nullopt, std::nullopt, 2},
      {10, "F-WORK", "Work again"},
      {11, "F-BETA", "beta", std::nullopt, 3},
      {12, "F-ALPHA1", "Alpha", std::nullopt, 3},
      {13, "F-ALPHA2", "alpha", std::nullopt, 3},
      {14, "F-CYC-A", "Cycle A", std::nullopt, 15},
      {15, "F-CYC-B", "Cycle B", std::nullopt, 14},
      {16, "F-SELF", "Self", std::nullopt, 16},
  };
  // The attachment's place is held by U+FFFC, three bytes in UTF-8 but one unit of run length. The
  // runs of 17, 1 and 1 in note 106 therefore add up to 19 while the string has 21 bytes.
  const std::string att_text = "Trip: Rome/Paris\n\xEF\xBF\xBC\n";
  // Three notes titled Plan share folder 1 so that their names collide. Others cover a missing
  // date, a body that is not compressed data, a body reachable through ZNOTE alone, and a row with
  // neither folder nor body. write_scenario later edits the welcome and groceries notes by
  // identifier, so those two must stay.
  std::vector<NoteRow> notes = {
      {100, std::string(kWelcomeNote), "Welcome", 1, 700000000.0, std::nullopt, std::nullopt, "Welcome",
       simple_body("Welcome", "This is the body.\n")},
      {101, "N-GROCERIES", "Groceries", 1, 1700000000.0, std::nullopt, std::nullopt, std::nullopt,
       stored_body("Groceries\nMilk\nEggs\nFirst\nSecond\n",
                   {RunSpec{10, 1}, RunSpec{5, 103, true}, RunSpec{5, 103}, RunSpec{6, 102}, RunSpec{7, 102}})},
      {102, "ABCDEFGH-1111", "Plan", 1, 1000000000.0, std::nullopt, 0, std::nullopt, simple_body("Plan", "first")},
      {103, "12345678-2222", "Plan", 1, 1000000001.0, std::nullopt, std::nullopt, std::nullopt,
       simple_body("Plan", "second")},
      {104, "ZZZZZZZZ-3333", "Plan", 1, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
       simple_body("Plan", "third")},
      {105, "N-STYLES", "Styles", 2, 1700000000.0, std::nullopt, std::nullopt, std::nullopt,
       stored_body("Bold and italic\n", {RunSpec{4, std::nullopt, false, 1}, RunSpec{5},
                                         RunSpec{6, std::nullopt, false, 2}, RunSpec{1}})},
      {106, "N-TRIP", "Trip: Rome/Paris", 2, 1700000000.0, std::nullopt, std::nullopt, std::nullopt,
       stored_body(att_text, {RunSpec{17, 1},
                              RunSpec{.length = 1, .attachment = AttachmentSpec{"ATT-IMG", "public.image", "photo one.jpg"}},
                              RunSpec{1}})},
      {107, "N-LOCKED", "Secret", 3, 1700000000.0, std::nullopt, 20000, "secret snippet",
       simple_body("Secret", "hidden")},
      {108, "N-SCRAP", "Scrap", 3, 1700000000.0, std::nullopt, std::nullopt, "Saved snippet",
       std::string("\x78junk-not-zlib", 14)},
      {109, "N-DELETED", "Deleted", 3, 1700000000.0, 1, std::nullopt, std::nullopt, simple_body("Deleted", "x")},
      {110, "N-UNMAPPED", "Elsewhere", 9, 1700000000.0, std::nullopt, std::nullopt, std::nullopt,
       simple_body("Elsewhere", "x")},
      {111, "N-BACKREF", "Back reference", 3, 1700000000.0, std::nullopt, std::nullopt, std::nullopt,
       simple_body("Back reference", "found through ZNOTE"), true},
      {112, "N-NOFOLDER", "Attachment row", std::nullopt, 1700000000.0},
  };
  if (auto error = write_database(database_path(home), folders, notes); !error.empty()) return error;
  const fs::path media = fs::path(notes_folder(home)) / "Accounts/ACC1/Media";
  // The folder ATT-IMG and the file name repeat the identifier and name of the attachment in note
  // 106; change them together.
  if (auto error = write_file(media / "ATT-IMG/1_A/photo one.jpg", "IMG1"); !error.empty()) return error;
  std::error_code ignored;
  fs::create_directories(fs::path(notes_folder(home)) / "Accounts/ACC2", ignored);  // an account without media
  return "";
}

std::string write_hostile(const std::string& home) {
  // Titles that cannot be used directly as file names: a slash, a parent reference, an embedded
  // zero byte and 300 characters. Folders 6 and 7 are each other's parent.
  std::vector<FolderRow> folders = {
      {1, "H-ROOT", "Hostile"},
      {2, "H-SLASH", "a/b", std::nullopt, 1},
      {3, "H-DOTS", "..", std::nullopt, 1},
      {4, "H-NUL", std::string("nul\0name", 8), std::nullopt, 1},
      {5, "H-LONG", std::string(300, 'L'), std::nullopt, 1},
      {6, "H-CYC-A", "Loop A", std::nullopt, 7},
      {7, "H-CYC-B", "Loop B", std::nullopt, 6},
  };
  // Builds a chain 70 levels deep below folder 1. Level 0 has key 200 and parent 1, level 5 has
  // key 205 and parent 204, and the last has key 269, which the note H-N-DEEP names as its folder.
  for (int i = 0; i < 70; ++i) {
    folders.push_back({200 + i, "H-DEEP-" + std::to_string(i), "Level " + std::to_string(i), std::nullopt,
                       i == 0 ? 1 : 199 + i});
  }
  // Ends at exactly 300 bytes but 150 characters, so shortening it at an odd byte count would
  // split a character.
  std::string accent_title;
  while (accent_title.size() < 300) accent_title += "\xC3\xA9";  // é, two bytes each
  // The blob is small in the database and grows to 65 MiB when inflated.
  const std::string bomb = gzip_zeros(65u << 20);
  std::string truncated = simple_body("Truncated", "this body is cut short");
  // Half the stream keeps a valid gzip header but loses the trailer, so decompression starts
  // normally and then runs out of input.
  truncated.resize(truncated.size() / 2);
  // Identifiers as well as titles contain parent references here, and the first two notes share a
  // title, so a name made unique with the identifier would pick up path separators. Attachment
  // identifiers and names do the same.
  std::vector<NoteRow> notes = {
      {300, "/../../escape", "Plan", 1, 1e9, std::nullopt, std::nullopt, std::nullopt, simple_body("Plan", "one")},
      {301, "../../../../x", "Plan", 1, 1e9, std::nullopt, std::nullopt, std::nullopt, simple_body("Plan", "two")},
      {302, "H-N-DOTS", "..", 1, 1e9, std::nullopt, std::nullopt, std::nullopt, simple_body("Dots", "x")},
      {303, "H-N-PATH", "a/b/../c", 2, 1e9, std::nullopt, std::nullopt, std::nullopt, simple_body("Path", "x")},
      {304, "H-N-LONG", accent_title, 5, 1e9, std::nullopt, std::nullopt, std::nullopt, simple_body("Long", "x")},
      {305, "H-N-NUL", std::string("a\0b", 3), 4, 1e9, std::nullopt, std::nullopt, std::nullopt, simple_body("Nul", "x")},
      {306, "H-N-TRUNC", "Truncated", 3, 1e9, std::nullopt, std::nullopt, "truncated snippet", truncated},
      {307, "H-N-CORRUPT", "Corrupt", 3, 1e9, std::nullopt, std::nullopt, std::nullopt, std::string("\x78\x9C garbage")},
      {308, "H-N-BOMB", "Bomb", 1, 1e9, std::nullopt, std::nullopt, "too big", bomb},
      {309, "H-N-DEEP", "Deep", 269, 1e9, std::nullopt, std::nullopt, std::nullopt, simple_body("Deep", "bottom")},
      {310, "H-N-ATT", "Attachments", 1, 1e9, std::nullopt, std::nullopt, std::nullopt,
       stored_body("x\xEF\xBF\xBC\xEF\xBF\xBC\n",
                   {RunSpec{1}, RunSpec{.length = 1, .attachment = AttachmentSpec{"../../etc", "public.image", "passwd"}},
                    RunSpec{.length = 1, .attachment = AttachmentSpec{"H-ATT", std::nullopt, "../x"}}, RunSpec{1}})},
      {311, "H-N-LOOP", "In a loop", 6, 1e9, std::nullopt, std::nullopt, std::nullopt, simple_body("Loop", "x")},
  };
  if (auto error = write_database(database_path(home), folders, notes); !error.empty()) return error;
  // The file on disk is inner.txt, while the note calls attachment H-ATT "../x", so the stored
  // name does not match the file found under the identifier.
  return write_file(fs::path(notes_folder(home)) / "Accounts/ACC1/Media/H-ATT/A/inner.txt", "inner");
}

std::string write_bulk(const std::string& home) {
  constexpr int kFolders = 500, kNotes = 10000;
  std::vector<FolderRow> folders;
  for (int i = 0; i < kFolders; ++i) {
    // Twenty top-level folders, each with a chain of up to 24 levels below it.
    const std::optional<std::int64_t> parent = i % 25 == 0 ? std::nullopt : std::optional<std::int64_t>(i);
    // Keys are one above the index, so parent `i` is the folder added just before. Index 26 has
    // key 27 and parent 26, which is the top-level folder at index 25.
    folders.push_back({i + 1, folder_id(i), "Folder " + std::to_string(i), std::nullopt, parent});
  }
  std::vector<NoteRow> notes;
  for (int i = 0; i < kNotes; ++i) {
    const std::string title = "Note " + std::to_string(i);
    const std::string text = prose(static_cast<std::uint32_t>(i), 8000);
    // Notes are dealt out to the folders in turn, 20 to each, and index 500 comes back to folder
    // 1. Dates rise by one per note, so no two are equal.
    notes.push_back({100000 + i, "BULK-N-" + std::to_string(i), title, 1 + i % kFolders, 1.7e9 + i, std::nullopt,
                     std::nullopt, std::nullopt, simple_body(title, text)});
  }
  return write_database(database_path(home), folders, notes);
}

// The first two scenarios write a plain file in place of a database. The others start from a small
// valid database and spoil one thing, so a reader's error can be traced to that single defect.
std::string write_error_database(const std::string& home, std::string_view scenario) {
  const std::string path = database_path(home);
  if (scenario == "garbage") return write_file(path, "this is not a database at all, just text");
  if (scenario == "empty") return write_file(path, "");
  std::vector<FolderRow> folders = {{1, "F-A", "A"}};
  std::vector<NoteRow> notes = {{10, "N-A", "A note", 1, 1e9}};
  if (scenario == "folder-null-id") folders.push_back({2, std::nullopt, "No id"});
  if (auto error = write_database(path, folders, notes); !error.empty()) return error;
  Db db(path, SQLITE_OPEN_READWRITE);
  if (scenario == "no-icfolder") return db.exec("DELETE FROM Z_PRIMARYKEY WHERE Z_NAME = 'ICFolder'") ? "" : db.error;
  // SQLite keeps text that cannot be converted even in an INTEGER column, so the folder reference
  // really becomes the string 'abc'.
  if (scenario == "note-bad-type") {
    return db.exec("UPDATE ZICCLOUDSYNCINGOBJECT SET ZFOLDER = 'abc' WHERE Z_PK = 10") ? "" : db.error;
  }
  if (scenario == "no-notedata-table") return db.exec("DROP TABLE ZICNOTEDATA") ? "" : db.error;
  return scenario == "folder-null-id" ? "" : "unknown scenario";
}

}  // namespace

std::string write_database(const std::string& path, const std::vector<FolderRow>& folders,
                           const std::vector<NoteRow>& notes, std::int64_t folder_entity) {
  std::error_code ignored;
  fs::create_directories(fs::path(path).parent_path(), ignored);
  // The side files must go along with the database: a journal or write-ahead log left from the
  // previous one could be applied to the new file.
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) fs::remove(path + suffix, ignored);
  Db db(path);
  if (!db.error.empty()) return db.error;
  // The folder entity number is up to the caller, while 11, 12 and 5 are taken. Z_ENT is the
  // primary key, so passing one of those makes this insert fail.
  const std::string entities = "INSERT INTO Z_PRIMARYKEY(Z_ENT, Z_NAME) VALUES (" + std::to_string(folder_entity) +
                               ", 'ICFolder'), (11, 'ICNote'), (12, 'ICNoteData'), (5, 'ICAttachment');";
  // One transaction spans every row. Otherwise each insert would commit separately, which is very
  // slow for the 10,000 notes of the bulk scenario.
  if (!db.exec(kSchema) || !db.exec(entities) || !db.exec("BEGIN")) return db.error;
  sqlite3_stmt* folder = nullptr;
  sqlite3_prepare_v2(db.get(),
                     "INSERT INTO ZICCLOUDSYNCINGOBJECT(Z_PK, Z_ENT, ZIDENTIFIER, ZTITLE1, ZTITLE2, ZPARENT, "
                     "ZMARKEDFORDELETION, ZFOLDERTYPE) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                     -1, &folder, nullptr);
  for (const FolderRow& f : folders) {
    // A statement must be reset before it can be bound again. Resetting keeps old bindings, so
    // each column is bound for every row, NULL included, or values would carry over from the
    // previous folder.
    sqlite3_reset(folder);
    sqlite3_bind_int64(folder, 1, f.pk);
    sqlite3_bind_int64(folder, 2, folder_entity);
    bind_text(folder, 3, f.identifier);
    bind_text(folder, 4, f.title1);
    bind_text(folder, 5, f.title2);
    bind_int(folder, 6, f.parent);
    bind_int(folder, 7, f.deleted);
    bind_int(folder, 8, f.type);
    if (sqlite3_step(folder) != SQLITE_DONE) return sqlite3_errmsg(db.get());
  }
  sqlite3_finalize(folder);
  sqlite3_stmt* note = nullptr;
  sqlite3_stmt* data = nullptr;
  sqlite3_prepare_v2(db.get(),
                     "INSERT INTO ZICCLOUDSYNCINGOBJECT(Z_PK, Z_ENT, ZIDENTIFIER, ZTITLE1, ZFOLDER, ZMODIFICATIONDATE1, "
                     "ZMARKEDFORDELETION, ZCRYPTOITERATIONCOUNT, ZSNIPPET, ZNOTEDATA) VALUES (?1, 11, ?2, ?3, ?4, ?5, "
                     "?6, ?7, ?8, ?9)",
                     -1, &note, nullptr);
  sqlite3_prepare_v2(db.get(), "INSERT INTO ZICNOTEDATA(Z_PK, Z_ENT, ZNOTE, ZDATA) VALUES (?1, 12, ?2, ?3)", -1, &data,
                     nullptr);
  for (const NoteRow& n : notes) {
    // The offset keeps a body row's key different from its note's key: note 111 has body row
    // 1000111.
    const std::int64_t data_pk = n.pk + 1000000;
    sqlite3_reset(note);
    sqlite3_bind_int64(note, 1, n.pk);
    bind_text(note, 2, n.identifier);
    bind_text(note, 3, n.title);
    bind_int(note, 4, n.folder);
    if (n.modified) sqlite3_bind_double(note, 5, *n.modified);
    else sqlite3_bind_null(note, 5);
    bind_int(note, 6, n.deleted);
    bind_int(note, 7, n.crypto_iterations);
    bind_text(note, 8, n.snippet);
    // ZNOTEDATA is filled in for a normal body and left NULL when there is none or when it is to
    // be found by back reference. In that last case the body row is still written below, with
    // ZNOTE pointing to the note.
    bind_int(note, 9, n.body && !n.body_by_back_reference ? std::optional<std::int64_t>(data_pk) : std::nullopt);
    if (sqlite3_step(note) != SQLITE_DONE) return sqlite3_errmsg(db.get());
    if (!n.body) continue;
    sqlite3_reset(data);
    sqlite3_bind_int64(data, 1, data_pk);
    sqlite3_bind_int64(data, 2, n.pk);
    sqlite3_bind_blob64(data, 3, n.body->data(), n.body->size(), SQLITE_TRANSIENT);
    if (sqlite3_step(data) != SQLITE_DONE) return sqlite3_errmsg(db.get());
  }
  sqlite3_finalize(note);
  sqlite3_finalize(data);
  return db.exec("COMMIT") ? "" : db.error;
}

namespace {

// Replaces a stored body and then the note's date. `body` must already be compressed, as from
// simple_body. The row is found through ZNOTE, so this also works for notes without ZNOTEDATA. An
// unknown identifier changes no rows and still answers an empty string.
std::string update_note_body_with(sqlite3* db, std::string_view identifier, std::string_view body, double modified) {
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db,
                     "UPDATE ZICNOTEDATA SET ZDATA = ?1 WHERE ZNOTE = (SELECT Z_PK FROM ZICCLOUDSYNCINGOBJECT WHERE "
                     "ZIDENTIFIER = ?2 AND Z_ENT = 11)",
                     -1, &stmt, nullptr);
  sqlite3_bind_blob64(stmt, 1, body.data(), body.size(), SQLITE_TRANSIENT);
  sqlite3_bind_text(stmt, 2, identifier.data(), static_cast<int>(identifier.size()), SQLITE_TRANSIENT);
  const int step = sqlite3_step(stmt);
  sqlite3_finalize(stmt);
  if (step != SQLITE_DONE) return sqlite3_errmsg(db);
  // This is a separate statement. Unless the connection is already inside a transaction, the body
  // is committed first, and a reader can briefly see it with the old date.
  sqlite3_prepare_v2(db, "UPDATE ZICCLOUDSYNCINGOBJECT SET ZMODIFICATIONDATE1 = ?1 WHERE ZIDENTIFIER = ?2", -1,
                     &stmt, nullptr);
  sqlite3_bind_double(stmt, 1, modified);
  sqlite3_bind_text(stmt, 2, identifier.data(), static_cast<int>(identifier.size()), SQLITE_TRANSIENT);
  sqlite3_step(stmt);
  sqlite3_finalize(stmt);
  return "";
}

}  // namespace

std::string update_note_body(const std::string& home, std::string_view identifier, std::string_view body,
                             double modified) {
  Db db(database_path(home), SQLITE_OPEN_READWRITE);
  if (!db.error.empty()) return db.error;
  // A connection has a single busy timeout, so this replaces the ten seconds set by the
  // constructor.
  sqlite3_busy_timeout(db.get(), 5000);
  return update_note_body_with(db.get(), identifier, body, modified);
}

std::string WalWriter::update_note_body(std::string_view identifier, std::string_view body, double modified) {
  return update_note_body_with(db_, identifier, body, modified);
}

WalWriter::WalWriter(const std::string& home) {
  if (sqlite3_open_v2(database_path(home).c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    open_error_ = sqlite3_errmsg(db_);
    return;
  }
  // No waiting: a lock held by another connection gives an immediate error instead of a pause.
  sqlite3_busy_timeout(db_, 0);
  // WAL mode is recorded in the database file and outlasts this connection. With automatic
  // checkpoints off, commits collect in the -wal file, so a reader has to take that file into
  // account to see them.
  if (auto error = exec("PRAGMA journal_mode = WAL"); !error.empty()) open_error_ = error;
  else if (auto off = exec("PRAGMA wal_autocheckpoint = 0"); !off.empty()) open_error_ = off;
}

// Closing the last connection normally checkpoints the log and removes it, so the writer must stay
// alive for as long as a test needs changes to sit in the -wal file.
WalWriter::~WalWriter() { sqlite3_close_v2(db_); }

std::string WalWriter::exec(const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return "";
  // SQLite may fail without supplying a message, in which case the connection's own error text is
  // used. Freeing a null message does nothing.
  std::string error = message != nullptr ? message : sqlite3_errmsg(db_);
  sqlite3_free(message);
  return error;
}

// `version` matters for "full" alone. Up to 1 it writes a fresh database; from 2 on it edits the
// existing one in place, creating it first if missing. Applying version 2 again leaves the same
// content.
std::string write_scenario(const std::string& home, std::string_view scenario, int version) {
  if (scenario == "full") {
    if (version <= 1 || !fs::exists(database_path(home))) {
      if (auto error = write_full(home); !error.empty() || version <= 1) return error;
    }
    // Version 2: the welcome note is edited and the groceries note is deleted.
    if (auto error = update_note_body(home, kWelcomeNote, simple_body("Welcome", "The body changed.\n"), 1.8e9);
        !error.empty()) {
      return error;
    }
    // Deletion sets a flag, so the note's row and body remain in the database for the reader to
    // skip.
    Db db(database_path(home), SQLITE_OPEN_READWRITE);
    return db.exec("UPDATE ZICCLOUDSYNCINGOBJECT SET ZMARKEDFORDELETION = 1 WHERE ZIDENTIFIER = 'N-GROCERIES'")
               ? ""
               : db.error;
  }
  if (scenario == "hostile") return write_hostile(home);
  if (scenario == "bulk") return write_bulk(home);
  return write_error_database(home, scenario);
}

}  // namespace orvex::notes_fixture
