#include "finder/query_history_store.hpp"

namespace orvex::finder {

Result<std::unique_ptr<QueryHistoryStore>> QueryHistoryStore::open(const std::string& folder) {
  auto env = LmdbEnv::open(folder, 1);
  if (!env) return std::move(env).take_error();
  return std::unique_ptr<QueryHistoryStore>(new QueryHistoryStore(std::move(*env)));
}

}  // namespace orvex::finder
