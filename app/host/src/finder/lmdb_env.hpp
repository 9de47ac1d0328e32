// One LMDB environment folder holding one key-value table, with a schema
// marker under the key "\0meta". A folder LMDB cannot read, or one written by
// another schema, is moved aside and started afresh: the stores hold rankings,
// never the user's notes, so losing them is better than failing quick open.
#pragma once

#include <lmdb.h>

#include <memory>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace orvex::finder {

class LmdbEnv {
 public:
  // Creates the folder when missing. Stale readers left by a crashed process are cleared.
  static Result<std::unique_ptr<LmdbEnv>> open(const std::string& folder, int schema);
  ~LmdbEnv();
  LmdbEnv(const LmdbEnv&) = delete;
  LmdbEnv& operator=(const LmdbEnv&) = delete;

  MDB_env* env() const { return env_; }
  MDB_dbi dbi() const { return dbi_; }
  const std::string& folder() const { return folder_; }

 private:
  LmdbEnv() = default;
  MDB_env* env_ = nullptr;
  MDB_dbi dbi_ = 0;
  std::string folder_;
};

// The key of the schema marker.
inline constexpr std::string_view kMetaKey{"\0meta", 5};

// A write transaction that aborts unless committed.
class WriteTxn {
 public:
  explicit WriteTxn(const LmdbEnv& env);
  ~WriteTxn();
  WriteTxn(const WriteTxn&) = delete;
  WriteTxn& operator=(const WriteTxn&) = delete;
  bool ok() const { return txn_ != nullptr; }
  const std::string& error() const { return error_; }
  Status put(std::string_view key, std::string_view value);
  Status del(std::string_view key);
  Status commit();

 private:
  const LmdbEnv& env_;
  MDB_txn* txn_ = nullptr;
  std::string error_;
};

std::string lmdb_error(int code);

}  // namespace orvex::finder
