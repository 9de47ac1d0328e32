// The record of past queries, an LMDB store beside the frecency store. Searches
// receive it; ranking does not use it yet, so it is opened and kept, nothing more.
#pragma once

#include <memory>
#include <string>

#include "common/result.hpp"
#include "finder/lmdb_env.hpp"

namespace orvex::finder {

class QueryHistoryStore {
 public:
  static Result<std::unique_ptr<QueryHistoryStore>> open(const std::string& folder);
  const std::string& folder() const { return env_->folder(); }

 private:
  explicit QueryHistoryStore(std::unique_ptr<LmdbEnv> env) : env_(std::move(env)) {}
  std::unique_ptr<LmdbEnv> env_;
};

}  // namespace orvex::finder
