/*
 * Opens an LMDB folder, checks its schema marker, and wraps reading and writing of its one table.
 * LmdbEnv::open runs try_open, and when that reports Unreadable it moves the folder away with
 * set_aside and tries once more on an empty one. Once open, for_each_record reads the table under
 * one snapshot, and a WriteTxn gathers puts and deletes that reach the store together at commit. A
 * transaction borrows the LmdbEnv, which therefore has to outlive it.
 */
#include "finder/lmdb_env.hpp"
#include "finder/lmdb_records.hpp"

#include <cstdio>
#include <ctime>
#include <filesystem>

#include "common/file_io.hpp"

namespace orvex::finder {
namespace {

constexpr std::size_t kMapSize = std::size_t{64} << 20;  // sparse on disk
// MDB_NOMETASYNC: one flush per commit instead of two; a system crash may undo the
// last recorded opening but never leaves the store inconsistent.

MDB_val as_val(std::string_view bytes) { return MDB_val{bytes.size(), const_cast<char*>(bytes.data())}; }

std::string schema_text(int schema) { return "{\"schema\":" + std::to_string(schema) + "}"; }

enum class OpenOutcome { Ok, Unreadable, Failed };

struct Attempt {
  OpenOutcome outcome = OpenOutcome::Failed;
  std::string error;
};

// Decides whether a folder is given up: the codes listed here lead to set_aside, while one such as
// EACCES or ENOSPC becomes Failed and leaves the data where it is.
bool unreadable_code(int rc) {
  return rc == MDB_INVALID || rc == MDB_VERSION_MISMATCH || rc == MDB_CORRUPTED || rc == MDB_PAGE_NOTFOUND ||
         rc == MDB_BAD_TXN || rc == MDB_INCOMPATIBLE;
}

// Opens the environment and checks (or writes) the schema marker.
Attempt try_open(const std::string& folder, int schema, MDB_env** env_out, MDB_dbi* dbi_out) {
  MDB_env* env = nullptr;
  int rc = mdb_env_create(&env);
  if (rc != 0) return {OpenOutcome::Failed, lmdb_error(rc)};
  // mdb_env_close needs every transaction finished first, so callers abort theirs before they come
  // here. The handle from mdb_env_create must be closed even when mdb_env_open failed.
  auto failed = [&](int code) {
    mdb_env_close(env);
    return Attempt{unreadable_code(code) ? OpenOutcome::Unreadable : OpenOutcome::Failed, lmdb_error(code)};
  };
  if ((rc = mdb_env_set_mapsize(env, kMapSize)) != 0) return failed(rc);
  if ((rc = mdb_env_open(env, folder.c_str(), MDB_NOTLS | MDB_NOMETASYNC, 0644)) != 0) return failed(rc);
  int dead = 0;
  // A reader slot left by a dead process would pin old pages and make the file grow. Opening goes
  // on whatever this returns.
  mdb_reader_check(env, &dead);

  MDB_txn* txn = nullptr;
  if ((rc = mdb_txn_begin(env, nullptr, 0, &txn)) != 0) return failed(rc);
  MDB_dbi dbi = 0;
  if ((rc = mdb_dbi_open(txn, nullptr, 0, &dbi)) != 0) {
    mdb_txn_abort(txn);
    return failed(rc);
  }
  MDB_val key = as_val(kMetaKey);
  MDB_val value{};
  rc = mdb_get(txn, dbi, &key, &value);
  const std::string expected = schema_text(schema);
  if (rc == 0) {
    // Compared byte for byte: schema 1 expects {"schema":1}, so the same text with a space added
    // already counts as unknown.
    if (std::string_view(static_cast<const char*>(value.mv_data), value.mv_size) != expected) {
      mdb_txn_abort(txn);
      mdb_env_close(env);
      return {OpenOutcome::Unreadable, "unknown schema"};
    }
    mdb_txn_abort(txn);
  } else if (rc == MDB_NOTFOUND) {
    // No marker: zero entries mean a new store, which gets its marker below, so that the next open
    // finds it.
    MDB_stat stat{};
    mdb_stat(txn, dbi, &stat);
    if (stat.ms_entries > 0) {  // data of some other program or version
      mdb_txn_abort(txn);
      mdb_env_close(env);
      return {OpenOutcome::Unreadable, "unknown schema"};
    }
    MDB_val marker = as_val(expected);
    if ((rc = mdb_put(txn, dbi, &key, &marker, 0)) != 0) {
      mdb_txn_abort(txn);
      return failed(rc);
    }
    if ((rc = mdb_txn_commit(txn)) != 0) return failed(rc);  // a failed commit frees the transaction
  } else {
    mdb_txn_abort(txn);
    return failed(rc);
  }
  *env_out = env;
  *dbi_out = dbi;
  return {OpenOutcome::Ok, {}};
}

// Moves the folder aside ("<folder>.reset-<seconds>") and makes an empty one.
Status set_aside(const std::string& folder) {
  std::error_code ec;
  std::string aside = folder + ".reset-" + std::to_string(std::time(nullptr));
  // A second reset within the same second takes the suffix "-2", then "-3", so an earlier copy is
  // kept.
  for (int n = 2; std::filesystem::exists(aside, ec); ++n) aside = folder + ".reset-" + std::to_string(std::time(nullptr)) + "-" + std::to_string(n);
  std::filesystem::rename(folder, aside, ec);
  if (ec) return fail(ec.message());
  std::fprintf(stderr, "finder: store %s could not be read and was moved to %s\n", folder.c_str(), aside.c_str());
  return create_directories(folder);
}

}  // namespace

std::string lmdb_error(int code) { return mdb_strerror(code); }

Status for_each_record(const LmdbEnv& env, const std::function<void(std::string_view key, std::string_view value)>& visit) {
  MDB_txn* txn = nullptr;
  if (const int rc = mdb_txn_begin(env.env(), nullptr, MDB_RDONLY, &txn); rc != 0) return fail(lmdb_error(rc));
  MDB_cursor* cursor = nullptr;
  if (const int rc = mdb_cursor_open(txn, env.dbi(), &cursor); rc != 0) {
    mdb_txn_abort(txn);
    return fail(lmdb_error(rc));
  }
  MDB_val key{};
  MDB_val value{};
  for (int rc = mdb_cursor_get(cursor, &key, &value, MDB_FIRST); rc == 0; rc = mdb_cursor_get(cursor, &key, &value, MDB_NEXT)) {
    // Both views point into LMDB's memory map and end with the read transaction, so `visit` must
    // copy what it keeps.
    const std::string_view k(static_cast<const char*>(key.mv_data), key.mv_size);
    if (k != kMetaKey) visit(k, {static_cast<const char*>(value.mv_data), value.mv_size});
  }
  mdb_cursor_close(cursor);
  mdb_txn_abort(txn);
  return {};
}

Result<std::unique_ptr<LmdbEnv>> LmdbEnv::open(const std::string& folder, int schema) {
  if (folder.empty() || has_nul(folder)) return fail("invalid store folder");
  if (auto made = create_directories(folder); !made) return std::move(made).take_error();
  if (!is_directory(folder)) return fail("not a directory");
  MDB_env* env = nullptr;
  MDB_dbi dbi = 0;
  Attempt attempt = try_open(folder, schema, &env, &dbi);
  if (attempt.outcome == OpenOutcome::Unreadable) {
    if (auto moved = set_aside(folder); !moved) return fail(attempt.error + " (" + moved.error() + ")");
    attempt = try_open(folder, schema, &env, &dbi);
  }
  // A second Unreadable ends here as an error, so one call resets the folder at most once.
  if (attempt.outcome != OpenOutcome::Ok) return fail(attempt.error);
  std::unique_ptr<LmdbEnv> out(new LmdbEnv());
  out->env_ = env;
  out->dbi_ = dbi;
  out->folder_ = folder;
  return out;
}

LmdbEnv::~LmdbEnv() {
  if (env_ != nullptr) mdb_env_close(env_);
}

// LMDB admits one writer at a time, so this waits while another write transaction is open. A
// failed begin does not throw: the error is kept, and put, del and commit return it.
WriteTxn::WriteTxn(const LmdbEnv& env) : env_(env) {
  if (const int rc = mdb_txn_begin(env.env(), nullptr, 0, &txn_); rc != 0) {
    txn_ = nullptr;
    error_ = lmdb_error(rc);
  }
}

WriteTxn::~WriteTxn() {
  if (txn_ != nullptr) mdb_txn_abort(txn_);
}

Status WriteTxn::put(std::string_view key, std::string_view value) {
  if (txn_ == nullptr) return fail(error_);
  MDB_val k = as_val(key);
  MDB_val v = as_val(value);
  if (const int rc = mdb_put(txn_, env_.dbi(), &k, &v, 0); rc != 0) return fail(lmdb_error(rc));
  return {};
}

Status WriteTxn::del(std::string_view key) {
  if (txn_ == nullptr) return fail(error_);
  MDB_val k = as_val(key);
  if (const int rc = mdb_del(txn_, env_.dbi(), &k, nullptr); rc != 0 && rc != MDB_NOTFOUND) return fail(lmdb_error(rc));
  return {};
}

Status WriteTxn::commit() {
  if (txn_ == nullptr) return fail(error_);
  const int rc = mdb_txn_commit(txn_);
  // mdb_txn_commit frees the transaction even when it fails; clearing the pointer before the check
  // keeps the destructor from aborting it again.
  txn_ = nullptr;
  if (rc != 0) return fail(lmdb_error(rc));
  return {};
}

}  // namespace orvex::finder
